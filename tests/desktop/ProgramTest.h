#pragma once
// Runs of the keepfire program for the desktop's tests: each in a data
// directory of its own, with a time-out, its output (standard output and
// error together) and its exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kftest {

struct GameRun {
    int code = -1;  // the exit code, -1 when it had to be killed
    std::string output;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh directory under this test's own folder.
    std::string dir(const std::string& name);
    // Writes `text` to `path`.
    static void write(const std::string& path, const std::string& text);
    static std::string read(const std::string& path);

    // keepfire with `args` (a window unless they say --headless). Window
    // runs do not look for leaks: the graphics driver that SDL loads for a
    // window leaves its own behind when it is unloaded.
    GameRun run(const std::vector<std::string>& args, double seconds = 300);

    std::string root_;
};

}  // namespace kftest
