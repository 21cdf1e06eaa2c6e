// The keepfire-service program: its command line, the seed file, the
// operator's commands, its log of refused batches, the default database in
// the user's data directory, a taken address and a clean stop.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "tests/support/service/ServiceProcess.h"

using kfstest::runCommand;
using kfstest::ServiceProcess;

namespace {

// Runs the built program as a separate process, with a fresh directory and database for each test.
// ServiceProcess is for a service that keeps running, run() for a command that should end by
// itself.
class ServiceProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kfs-program-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir_ = tmpl;
        db_ = "sqlite:" + dir_ + "/k.db";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Without an answer the body is empty and the status 0, so a caller that must tell this from
    // an empty reply has to pass status.
    static std::string get(int port, const std::string& target, int* status = nullptr)
    {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(5, 0);
        c.set_read_timeout(15, 0);
        auto r = c.Get(target.c_str());
        if (status) *status = r ? r->status : 0;
        return r ? r->body : "";
    }

    // Returns the exit code the tests compare: 0 for success, 1 for a failed start, 2 for a bad
    // command line or value, 3 for a taken address.
    int run(const std::vector<std::string>& args, std::string& output)
    {
        std::vector<std::string> argv{KFS_SERVICE_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return runCommand(argv, output, 30);
    }

    std::string dir_;
    std::string db_;
};

// The rest of the identity; each request puts its own userid in front.
const std::string kIdentity = "&uuid=d&gametype=0&channel=c";

}  // namespace

// Follows one database through three routes: the seed at start, reports over HTTP, and operator
// commands run as second processes while the service has the same file open.
TEST_F(ServiceProgram, SeedFileNicknameCommandAndReportsCommand)
{
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the service reads it.
    std::ofstream(dir_ + "/seed.txt")
        << "# a demo ranking\nseed-a,Anna,2,40\nseed-b,Bo,1,35\n\nseed-c,Cleo,0,12\n";
    ServiceProcess s(KFS_SERVICE_BINARY);
    std::string error;
    ASSERT_TRUE(s.start({"--listen", "127.0.0.1:0", "--db", db_, "--seed", dir_ + "/seed.txt"}, error))
        << error;
    EXPECT_EQ(get(s.port(), "/rank.ashx?userid=me" + kIdentity),
              "1,seed-a,Anna,2,40|2,seed-b,Bo,1,35|3,seed-c,Cleo,0,12");
    // Two battle starts, at stages 41 and 7. The best one counts, so this player passes the seeded
    // leader at 40.
    EXPECT_EQ(get(s.port(),
                  "/info.ashx?i=2%2C41%2C20260101120000%7C2%2C7%2C20260101120500&userid=0a1b2c3d4e5f6a7b" +
                      kIdentity),
              "ok");

    // The operator names the new player while the service runs.
    std::string out;
    EXPECT_EQ(run({"nickname", "0a1b2c3d4e5f6a7b", "Kit", "--db", db_}, out), 0) << out;
    // The first 26 characters end after the first digit of stage 41, which is why the expected
    // text stops at "4".
    EXPECT_EQ(get(s.port(), "/rank.ashx?userid=me" + kIdentity).substr(0, 26), "1,0a1b2c3d4e5f6a7b,Kit,0,4");
    EXPECT_EQ(run({"reports", "0a1b2c3d4e5f6a7b", "--db", db_}, out), 0);
    // Stage 41 comes before 7: the entries are listed as they were sent, not by stage.
    EXPECT_EQ(out, "2,41,20260101120000\n2,7,20260101120500\n");

    // A refused batch is logged with its reason.
    int status = 0;
    EXPECT_NE(get(s.port(), "/info.ashx?i=2%2Cx%2C20260101120000&userid=u9" + kIdentity, &status), "ok");
    EXPECT_EQ(status, 400);
    // The service has ended before its error output is searched, so lines written during shutdown
    // are there too.
    EXPECT_EQ(s.stop(), 0);  // SIGTERM ends it cleanly
    EXPECT_NE(s.errors().find("refused a batch from userid 'u9': entry 1: bad stage: '2,x,20260101120000'"),
              std::string::npos)
        << s.errors();
    EXPECT_NE(s.errors().find("seeded 3 players"), std::string::npos);
}

TEST_F(ServiceProgram, BadCommandLinesAndBadValuesExitWithTwo)
{
    // The rows with /nonexistent name a database that cannot be opened. Exit code 2 with the usage
    // text shows that the nickname or userid is checked before the database is tried.
    const std::vector<std::vector<std::string>> bad{
        {"--bogus"},
        {"--listen"},
        {"--listen", "8088"},
        {"--listen", "127.0.0.1:70000"},
        {"--listen", "127.0.0.1:x"},
        {"--threads", "0"},
        {"--db", ""},
        {"frobnicate"},
        {"nickname", "u1"},
        {"nickname", "u1", "a,b", "--db", "sqlite:/nonexistent/x.db"},
        {"nickname", "u1", std::string(49, 'n'), "--db", "sqlite:/nonexistent/x.db"},
        {"nickname", "u\x01", "Ann", "--db", "sqlite:/nonexistent/x.db"},
        {"reports"},
    };
    for (const auto& args : bad) {
        std::string out;
        // Some rows have a single argument, so the second is printed only if there is one.
        EXPECT_EQ(run(args, out), 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_NE(out.find("usage: keepfire-service"), std::string::npos);
    }
    std::string out;
    EXPECT_EQ(run({"--help"}, out), 0);
    EXPECT_NE(out.find("--db URL"), std::string::npos);
    // A database that cannot be opened, and a seed file with a bad line.
    EXPECT_EQ(run({"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir_ + "/no/such/dir/k.db"}, out), 1);
    EXPECT_NE(out.find("cannot open"), std::string::npos) << out;
    EXPECT_EQ(run({"--listen", "127.0.0.1:0", "--db", "mysql://x"}, out), 1);
    EXPECT_NE(out.find("unknown database URL"), std::string::npos) << out;
    std::ofstream(dir_ + "/seed.txt") << "u1,Ann,2,40\nu2,Bo,x,3\n";
    // The database itself is usable here, so the seed file is the only cause. A bad line ends the
    // start instead of being skipped.
    EXPECT_EQ(run({"--listen", "127.0.0.1:0", "--db", db_, "--seed", dir_ + "/seed.txt"}, out), 1);
    EXPECT_NE(out.find("line 2: bad hero"), std::string::npos) << out;
}

TEST_F(ServiceProgram, TakenAddressExitsWithThreeAndTheDefaultDatabaseIsInTheDataDirectory)
{
    // No --db: the default file under XDG_DATA_HOME.
    std::string out;
    // Going through env sets the variable for the child process alone and leaves the test's own
    // environment as it was.
    std::vector<std::string> env{
        "/usr/bin/env", "XDG_DATA_HOME=" + dir_ + "/xdg", KFS_SERVICE_BINARY, "nickname", "u1", "Ann"};
    EXPECT_EQ(runCommand(env, out, 30), 0) << out;
    // The test never made the xdg directory, so the command must have created the whole path.
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/xdg/keepfire-service/keepfire.db"));

    ServiceProcess a(KFS_SERVICE_BINARY);
    std::string error;
    ASSERT_TRUE(a.start({"--listen", "127.0.0.1:0", "--db", db_}, error)) << error;
    // Both processes use the same database, which they may share, so the port is the only thing in
    // conflict and the exit code is 3, not 1.
    EXPECT_EQ(run({"--listen", "127.0.0.1:" + std::to_string(a.port()), "--db", db_}, out), 3);
    EXPECT_NE(out.find("the address is in use"), std::string::npos) << out;
    // The first one still answers.
    int status = 0;
    get(a.port(), "/healthz", &status);
    EXPECT_EQ(status, 200);
}
