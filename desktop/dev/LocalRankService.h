#pragma once
// A stand-in for the game service, so that the ranking scene shows a list and
// long headless runs deliver their reports without a network: an HTTP server
// on 127.0.0.1 (on a free port) that answers "rank.ashx" with a fixed body
// and "info.ashx" with "ok", counting the report entries it took. It runs on
// a thread of its own from start() until it is destroyed, and touches
// nothing of the game.
#include <memory>
#include <string>

namespace dev {

class LocalRankService {
public:
    // Null when no port could be had.
    static std::unique_ptr<LocalRankService> start(std::string body);
    ~LocalRankService();
    LocalRankService(const LocalRankService&) = delete;
    LocalRankService& operator=(const LocalRankService&) = delete;

    // The service's address for httpHelper::setServiceUrl ("http://127.0.0.1:<port>/").
    std::string url() const;
    // Report entries taken by "info.ashx" so far (the "|"-separated parts of
    // its "i" values). Any thread.
    long reportsReceived() const;

    // 25 rows as the game service sends them: the top 20 (stages 96 down to
    // 38), then five reference rows below them (stages 30 down to 2).
    static std::string sampleAnswer();

private:
    struct Impl;
    explicit LocalRankService(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace dev
