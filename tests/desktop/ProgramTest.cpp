/*
 * Gives each test its own folder under /tmp and starts the built program as a child process. SetUp
 * makes the folder before the test body, dir hands out emptied subfolders of it, and TearDown
 * deletes the whole tree. run assembles the command line and returns the exit code and output.
 */
#include "tests/desktop/ProgramTest.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/service/Subprocess.h"

namespace fs = std::filesystem;

namespace kftest {

void ProgramTest::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // mkdtemp fills in the Xs in place, so this has to be a writable array.
    char tmpl[] = "/tmp/kf_program_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = std::string(tmpl) + "/" + info->name();
    fs::create_directories(root_);
}

void ProgramTest::TearDown()
{
    // Kept when the test failed, to look at.
    if (!HasFailure()) fs::remove_all(fs::path(root_).parent_path());
}

std::string ProgramTest::dir(const std::string& name)
{
    const std::string d = root_ + "/" + name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

void ProgramTest::write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ProgramTest::read(const std::string& path)
{
    return kfstest::readFile(path);
}

GameRun ProgramTest::run(const std::vector<std::string>& args, double seconds)
{
    bool headless = false;
    for (const std::string& a : args) headless = headless || a == "--headless";
    std::vector<std::string> argv;
    // env sets the variable for this child alone, then runs the program that follows.
    if (!headless) argv = {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    argv.push_back(KEEPFIRE_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    GameRun r;
    r.code = kfstest::runCommand(argv, r.output, seconds);
    return r;
}

}  // namespace kftest
