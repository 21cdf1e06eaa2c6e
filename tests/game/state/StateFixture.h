#pragma once
// A fresh game state over a private writable directory and configuration
// file, with the log captured. Shared by the state and report-queue tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"

class StateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kf-state-XXXXXX";
        dir_ = mkdtemp(tmpl);
        kf::FileUtils::getInstance()->setWritablePath(dir_ + "/data");
        iniHelper::setConfigFileName(dir_ + "/globalconfig.qel");
        Data::resetForTests();
        iniHelper::resetForTests();
        kf::WallClock::set(1767225600);  // 2026-01-01 00:00:00 UTC
        previousSink_ = kf::setLogSink([this](const std::string& line) { logLines_.push_back(line); });
    }

    void TearDown() override
    {
        kf::setLogSink(previousSink_);
        kf::WallClock::reset();
        Data::resetForTests();
        iniHelper::resetForTests();
        iniHelper::setConfigFileName("globalconfig.qel");
        std::filesystem::remove_all(dir_);
    }

    std::string dataPath(const std::string& name) const { return dir_ + "/data/" + name; }

    static void writeFile(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Waits for the background writer first, so what the game asked to be
    // written is there.
    static std::string readFile(const std::string& path)
    {
        iniHelper::flushWrites();
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    void writeConfig(const std::string& text) { writeFile(dir_ + "/globalconfig.qel", text); }

    // Loads the three files the way the game does.
    Data* load()
    {
        iniHelper::getInstance();
        return Data::getInstance();
    }

    // Forgets the game state and loads again, as a new process would; the
    // captured log starts empty.
    Data* reload()
    {
        Data::resetForTests();
        iniHelper::resetForTests();
        logLines_.clear();
        return load();
    }

    // Runs `body` in a child process with the log silenced; the child ends
    // when `body` returns. The parent gets the child's id.
    static pid_t forkChild(const std::function<void()>& body)
    {
        fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            kf::setLogSink([](const std::string&) {});
            body();
            _exit(0);
        }
        return child;
    }

    bool logged(const std::string& part) const
    {
        for (const auto& l : logLines_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    // A configuration of 19 small sections: each section's text is
    // "s<i>" unless given.
    static std::string configText(std::vector<std::string> sections)
    {
        while (sections.size() < 19) sections.push_back("s" + std::to_string(sections.size()));
        std::string out;
        for (auto& s : sections) out += s + ";";
        return out;
    }

    std::string dir_;
    std::vector<std::string> logLines_;
    kf::LogSink previousSink_;
};
