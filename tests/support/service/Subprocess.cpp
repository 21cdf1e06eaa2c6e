/*
 * Gives each child process one owning object, from fork to the collected exit code. start()
 * prepares the descriptors and records the pid; running() is where the child is reaped, and wait()
 * and stop() rely on it. After that no signal is sent, because the system may give the pid to
 * another process. readLine() collects piped output in a buffer and hands it out by lines.
 */
#include "tests/support/service/Subprocess.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace kfstest {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137, as a shell reports it.
int exitCodeOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

RunAs unprivilegedUser()
{
    RunAs as;
    if (geteuid() != 0) return as;
    if (passwd* pw = getpwnam("nobody")) {
        as.enabled = true;
        as.uid = pw->pw_uid;
        as.gid = pw->pw_gid;
    }
    return as;
}

Subprocess::~Subprocess()
{
    if (pid_ > 0 && !reaped_) stop(SIGKILL, 5);
    if (out_ >= 0) close(out_);
}

bool Subprocess::start(const std::vector<std::string>& argv, const std::string& logPath, bool pipeOutput,
                       RunAs as, std::string& error)
{
    // The log is opened before the fork, with this process's rights, so the child can write to it
    // after changing user. O_CLOEXEC closes the original descriptor at exec; the copies made by
    // dup2 stay open.
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) {
        error = "cannot open " + logPath + ": " + std::strerror(errno);
        return false;
    }
    int pipeFds[2] = {-1, -1};
    if (pipeOutput && pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        close(log);
        return false;
    }
    // Built before the fork, because allocating memory in the child is not async-signal-safe.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t parent = getpid();

    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        close(log);
        if (pipeOutput) close(pipeFds[0]), close(pipeFds[1]);
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        dup2(pipeOutput ? pipeFds[1] : log, 1);
        dup2(log, 2);
        setpgid(0, 0);  // a ^C at the terminal is for the test, which stops the child itself
        if (as.enabled) {
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups.
            if (setgroups(0, nullptr) != 0 || setgid(as.gid) != 0 || setuid(as.uid) != 0) _exit(126);
        }
        // After the user change, which would clear it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after the prctl call. If it died before,
        // the child has a new parent by now and ends itself.
        if (getppid() != parent) _exit(125);
        execv(args[0], args.data());
        // start() has already returned true by then, so a program that can't be executed shows up
        // only as exit code 127 from wait().
        _exit(127);
    }
    close(log);
    if (pipeOutput) {
        // While this process held the write end, readLine() would never see the end of the output.
        close(pipeFds[1]);
        out_ = pipeFds[0];
    }
    pid_ = pid;
    reaped_ = false;
    buffer_.clear();
    return true;
}

bool Subprocess::readLine(std::string& line, double seconds)
{
    auto end = after(seconds);
    for (;;) {
        // Buffered lines come first, before the clock is looked at: one read may bring several
        // lines, and the later ones need no waiting.
        size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return true;
        }
        if (out_ < 0) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{out_, POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(left));
        // The deadline is fixed, so a retry after a signal waits only for the time left.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        char chunk[4096];
        ssize_t got = read(out_, chunk, sizeof chunk);
        if (got <= 0) {
            close(out_);
            out_ = -1;
            // The next pass finds no further line and a closed pipe, and returns false.
            continue;
        }
        buffer_.append(chunk, static_cast<size_t>(got));
    }
}

bool Subprocess::running()
{
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
        // waitpid reports an ended child just once, so the code is kept for later calls.
        code_ = exitCodeOf(status);
        return false;
    }
    return true;
}

void Subprocess::signal(int sig)
{
    if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

bool Subprocess::wait(double seconds, int& code)
{
    auto end = after(seconds);
    while (running()) {
        // code is left as it was on a time-out; callers set it to -1 beforehand to tell this case
        // apart.
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    code = code_;
    return pid_ > 0;
}

int Subprocess::stop(int sig, double seconds)
{
    int code = -1;
    if (pid_ <= 0) return code;
    if (reaped_) return code_;
    kill(pid_, SIGCONT);  // a stopped child could not act on the signal
    kill(pid_, sig);
    if (wait(seconds, code)) return code;
    kill(pid_, SIGKILL);
    wait(10, code);
    return code;
}

int runCommand(const std::vector<std::string>& argv, std::string& output, double seconds)
{
    output.clear();
    char tmpl[] = "/tmp/kfs-run-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return -1;
    close(fd);
    int code = -1;
    {
        // The block ends the life of p before the file is read and removed: a command that ran out
        // of time is killed by the destructor first.
        Subprocess p;
        std::string error;
        if (p.start(argv, tmpl, false, RunAs{}, error) && !p.wait(seconds, code)) code = -1;
        if (!error.empty()) output = error;
    }
    output += readFile(tmpl);
    unlink(tmpl);
    return code;
}

int freePort()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still 0, which asks the system to choose a free one; getsockname
    // then tells which. Failure gives 0.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) close(fd);
        return 0;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

std::string readFile(const std::string& path)
{
    // A file that can't be opened gives an empty string, so callers can add the result to an error
    // message without a check.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace kfstest
