#pragma once
// A keepfire-service process started by a test: its arguments, the port it
// reports once it listens, its error output, and a stop that waits.
#include <string>
#include <vector>

#include "tests/support/service/Subprocess.h"

namespace kfstest {

class ServiceProcess {
public:
    explicit ServiceProcess(std::string binary) : binary_(std::move(binary)) {}
    ~ServiceProcess();

    // Starts the service with `args` (give it --listen 127.0.0.1:0 for an
    // ephemeral port) and waits at most `seconds` for its "listening on" line.
    bool start(const std::vector<std::string>& args, std::string& error, double seconds = 30);
    // SIGTERM, then waits; the exit code (-1 when it had to be killed).
    int stop(double seconds = 15);

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::string errors() const { return readFile(log_); }
    Subprocess& process() { return process_; }

private:
    std::string binary_;
    std::string log_;
    int port_ = 0;
    Subprocess process_;
};

}  // namespace kfstest
