#pragma once
// Child processes for the service's tests and benchmark: started from an
// argument list (no shell), optionally as another user, always with a
// time-out on every wait, and ended when this process dies.
#include <sys/types.h>

#include <string>
#include <vector>

namespace kfstest {

struct RunAs {
    bool enabled = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Who runs a server that refuses root (PostgreSQL): "nobody" when this
// process is root, else this process's own user (enabled false).
RunAs unprivilegedUser();

class Subprocess {
public:
    Subprocess() = default;
    ~Subprocess();  // kills a child still running
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // Starts argv[0] with the arguments. The child's standard error (and its
    // output, unless pipeOutput) go to the file `logPath` (appended);
    // pipeOutput makes its output readable with readLine().
    bool start(const std::vector<std::string>& argv, const std::string& logPath, bool pipeOutput, RunAs as,
               std::string& error);

    // The next line of the child's output, waiting at most `seconds`.
    bool readLine(std::string& line, double seconds);

    bool running();
    pid_t pid() const { return pid_; }
    void signal(int sig);

    // Waits at most `seconds` for the child to end; its exit code (or
    // 128 + signal) in code.
    bool wait(double seconds, int& code);

    // Sends sig, waits `seconds`, then kills what is left.
    int stop(int sig, double seconds);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    bool reaped_ = false;
    int code_ = 0;
};

// Runs a command to its end (at most `seconds`), collecting its output and
// error output; the exit code, or -1 when it had to be killed.
int runCommand(const std::vector<std::string>& argv, std::string& output, double seconds);

// A port on 127.0.0.1 that nobody listens on right now.
int freePort();

std::string readFile(const std::string& path);

}  // namespace kfstest
