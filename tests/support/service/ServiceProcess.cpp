/*
 * Starts a service binary with its output on a pipe and its error output in a temporary file,
 * takes the port from the line that announces it, and on destruction stops the process before
 * deleting the file.
 */
#include "tests/support/service/ServiceProcess.h"

#include <signal.h>
#include <unistd.h>

namespace kfstest {

ServiceProcess::~ServiceProcess()
{
    stop();
    if (!log_.empty()) unlink(log_.c_str());
}

bool ServiceProcess::start(const std::vector<std::string>& args, std::string& error, double seconds)
{
    char tmpl[] = "/tmp/kfs-service-log-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) {
        error = "cannot make a log file";
        return false;
    }
    close(fd);
    log_ = tmpl;
    std::vector<std::string> argv{binary_};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!process_.start(argv, log_, true, RunAs{}, error)) return false;
    std::string line;
    const std::string mark = "listening on http://";
    while (process_.readLine(line, seconds)) {
        size_t at = line.find(mark);
        if (at == std::string::npos) continue;
        size_t colon = line.find(':', at + mark.size());
        if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
        if (port_ > 0) return true;
    }
    error = "keepfire-service did not start: " + errors();
    return false;
}

int ServiceProcess::stop(double seconds)
{
    return process_.stop(SIGTERM, seconds);
}

}  // namespace kfstest
