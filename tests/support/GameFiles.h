#pragma once
// The game's files for a test that plays real scenes: the generated asset set
// and the authored content on the search path, the shipped configuration, a
// fresh private writable directory (no save yet, as on a new install) and a
// game state that loads all of it anew on first use.
//
//   GameFiles files("kf-start");       // /tmp/kf-start-XXXXXX
//   iniHelper::getInstance();          // loads the shipped config, default record
//   ... files.dataPath("rec.qel") ...
//
// Destruction forgets the game state, puts the search path and the
// configuration's name back and removes the directory; end the scene first,
// while the game state still exists.
#include <string>
#include <vector>

namespace kf::test {

class GameFiles {
public:
    explicit GameFiles(const std::string& prefix);
    ~GameFiles();
    GameFiles(const GameFiles&) = delete;
    GameFiles& operator=(const GameFiles&) = delete;

    // The directory made for the test; the writable directory is its "data".
    const std::string& dir() const { return dir_; }
    // A file in the writable directory.
    std::string dataPath(const std::string& name) const { return dir_ + "/data/" + name; }

private:
    std::string dir_;
    std::vector<std::string> savedPaths_;
};

}  // namespace kf::test
