/*
 * Answers HTTP requests for /rank.ashx on the loopback address with a text fixed at the start. The
 * port is bound before the thread begins to listen, so url() is right as soon as start() returns.
 * The calling thread and the server thread share the Impl, which the destructor keeps alive until
 * the listen loop has ended and the thread is joined.
 */
#include "desktop/dev/LocalRankService.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace dev {

struct LocalRankService::Impl {
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> ended{false};
    int port = 0;
};

std::unique_ptr<LocalRankService> LocalRankService::start(std::string body)
{
    auto impl = std::make_unique<Impl>();
    impl->server.Get("/rank.ashx", [body = std::move(body)](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "text/plain");
    });
    // One request per connection: stopping never waits for an idle client.
    impl->server.set_keep_alive_max_count(1);
    impl->port = impl->server.bind_to_any_port("127.0.0.1");
    // No thread runs yet, so the Impl can simply be dropped here.
    if (impl->port <= 0) return nullptr;
    // `impl` is moved into the service below, but the Impl itself stays at the same address, so
    // the thread's pointer remains good until the destructor has joined it.
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] {
        raw->server.listen_after_bind();
        raw->ended = true;
    });
    return std::unique_ptr<LocalRankService>(new LocalRankService(std::move(impl)));
}

LocalRankService::LocalRankService(std::unique_ptr<Impl> impl) : impl_(std::move(impl))
{
}

LocalRankService::~LocalRankService()
{
    // httplib's stop() is lost on a listen loop that has not begun yet: ask
    // until the loop has ended (for up to 20 s).
    for (int i = 0; i < 20000 && !impl_->ended; ++i) {
        impl_->server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Destroying a std::thread that is still joinable would end the program.
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string LocalRankService::url() const
{
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/";
}

std::string LocalRankService::sampleAnswer()
{
    struct Row {
        const char* rank;
        const char* name;
        int hero;
        int stage;
    };
    static const std::vector<Row> rows = {
        {"1", "Aurelia", 0, 96}, {"2", "Brannoc", 3, 91},
        {"3", "Cyrene", 1, 88},  {"4", "Sir Reginald the Unbreakable of Westmarch", 4, 85},
        {"5", "Dorrin", 2, 81},  {"6", "Elspeth", 0, 77},
        {"7", "Fenwick", 3, 74}, {"8", "Gwendolyn", 1, 70},
        {"9", "Hollis", 4, 66},  {"10", "Isolde", 2, 63},
        {"11", "Jory", 0, 60},   {"12", "Kestrel", 1, 57},
        {"13", "Lioren", 3, 55}, {"14", "Maelis", 2, 52},
        {"15", "Nerys", 4, 50},  {"16", "Osric", 0, 47},
        {"17", "Perrin", 1, 45}, {"18", "Quenby", 3, 42},
        {"19", "Rowena", 2, 40}, {"20", "Sable", 4, 38},
        {"50", "ref", 0, 30},    {"120", "ref", 0, 20},
        {"300", "ref", 0, 12},   {"800", "ref", 0, 6},
        {"2000", "ref", 0, 2},
    };
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (i > 0) out += "|";
        // Fields are joined by commas and rows by "|", with a number counted up from 9000 as
        // second field: the text begins "1,9000,Aurelia,0,96|2,9001,Brannoc,3,91". Nothing is
        // escaped, so a name must contain neither separator.
        out += std::string(r.rank) + "," + std::to_string(9000 + i) + "," + r.name + "," +
               std::to_string(r.hero) + "," + std::to_string(r.stage);
    }
    return out;
}

}  // namespace dev
