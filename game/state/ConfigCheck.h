#pragma once
// Checks a configuration file the way the game reads it ("keepfire
// --check-config FILE"), and the start-up check of the desktop program.
#include <ostream>
#include <string>
#include <vector>

// Prints one line per section (number, shape, member, rows or entries), then
// "ok" or one line per problem: a file past its bounds (size, sections, rows,
// fields; then nothing else is looked at), fewer than 19 sections, fewer rows
// or entries than the game reads, a row shorter than the fields the game
// reads from it, a number field that is not a number, a text holding a
// separator. Returns 0 when there is no problem, else 1. `path` is used as
// given.
int runConfigCheck(const std::string& path, std::ostream& out);
// The same over the file's contents; `name` labels the section-count problem.
int checkConfigText(const std::string& contents, const std::string& name, std::ostream& out);
// The problems checkConfigText would print (empty: the file is accepted).
std::vector<std::string> configProblems(const std::string& contents, const std::string& name);

// Empty when the configuration the game will load (`name` through the asset
// search path, as the loader reads it) is one that "--check-config" accepts;
// otherwise a message that names the file and what is wrong. The game starts
// no scene then.
std::string configStartupProblem(const std::string& name);
