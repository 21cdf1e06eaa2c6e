#pragma once
// The text codec and file access of the game's three data files: the
// configuration "globalconfig.qel" (an asset), the save record "rec.qel" and
// the report store "query.qel" (both in the writable directory).
//
// Values are separated by one-character separators, nested by using another
// separator per level; line breaks carry no meaning. The first
// getInstance() loads the three files into the game state (initData).
#include <string>
#include <vector>

#include "engine/core/Object.h"

class Data;

// How the configuration file fared when it was loaded.
struct ConfigStatus {
    bool loaded = false;  // initData has run
    bool usable = false;  // the file was read and "--check-config" accepts it
    std::string file;     // the name or path it was read from
    std::string problem;  // what is wrong (the checker's first problem), empty when usable
};

class iniHelper : public kf::Object {
public:
    static iniHelper* getInstance();
    // The load sequence: default record, the data directory's lock (and the
    // removal of temporary files that interrupted writes left), "query.qel",
    // "globalconfig.qel", "rec.qel" (in this order, so the first-start query
    // joins the loaded queue).
    void initData();

    // Splitting: appends the pieces of text between separators to out (not
    // cleared first). Two separators in a row give an empty piece, a trailing
    // separator a final empty piece, the empty text one empty piece. The int
    // form converts each piece with string2int (empty pieces give 0).
    static void split(const std::string& text, const std::string& sep, std::vector<std::string>& out);
    static void split(const std::string& text, const std::string& sep, std::vector<int>& out);
    static std::string vector2string(const std::vector<int>& values, const std::string& sep);
    static std::string vector2string(const std::vector<std::string>& values, const std::string& sep);
    // Entries joined by ",", the values of an entry by "|".
    static std::string vector2string(const std::vector<std::vector<int>>& entries);
    // A copy without the pieces whose first character is "#".
    static std::vector<std::string> FixVectorData(const std::vector<std::string>& pieces);

    // C conversions: atoi, atol, strtod narrowed to float, "%d", "%ld".
    static int string2int(const std::string& s);
    static long string2long(const std::string& s);
    static float string2float(const std::string& s);
    static std::string int2string(int v);
    static std::string long2string(long v);
    static std::string char2string(const char* s);
    // Replaces every occurrence of from, left to right, continuing after the
    // inserted text (so a `to` that contains `from` does not loop).
    static void string_replace(std::string& text, const std::string& from, const std::string& to);
    // Drops every "\r" and "\n" and a leading UTF-8 byte-order mark.
    static std::string fixString(const std::string& text);

    // The cleaned contents of an asset ("" when missing or larger than the
    // configuration's bound, with a log line).
    std::string readDataFromFile(const std::string& name);
    // The cleaned contents of a file in the writable directory, "" when it is
    // missing, cannot be read or is larger than 8 MiB (logged). The loaders
    // of the save record and the report store read with their own fallbacks.
    std::string readSaveDataFromFile(const std::string& name);
    // Replaces the file in the writable directory with text: a temporary
    // file in the same folder, flushed to disk and renamed over it, so a crash
    // leaves the old or the new content. False when the write failed (the
    // write is then lost; nothing else happens).
    bool writeDataToFile(const std::string& name, const std::string& text);
    // The same on the background writer: returns at once, the file is
    // replaced soon after (used for the report store, which may be large).
    void writeDataToFileLater(const std::string& name, std::string text);
    // Waits until the writes handed to the background writer are done.
    static void flushWrites();

    // The queue's entries from the store's text; damaged entries are
    // dropped with one log line.
    void initQueryData(const std::string& text);
    // Fills the configuration tables (appending to them); reports 1.
    int initGlobalData(const std::string& text);
    // Reads a save record into the persistent members; reports 1. A damaged
    // record (too few sections, fields or values) never reads out of range:
    // what is missing takes the default record's value.
    int initSaveData(const std::string& text);

    // Where the configuration file is looked for ("globalconfig.qel" unless a
    // host or test sets another name or path before the first getInstance()).
    static void setConfigFileName(std::string name);
    static const std::string& configFileName();
    // Set by initData: whether the configuration can be used. The game builds
    // no scene while it is not usable.
    const ConfigStatus& configStatus() const { return configStatus_; }

    // The default save record (what a missing "rec.qel" reads as).
    static const std::string& defaultSaveRecord();
    // Problems that make a save record damaged (empty when it is whole):
    // more than 1 MiB, fewer than five sections, fewer than 23 fields in
    // section 0, a number that is not a whole number of its type, a vector
    // field or bag slot with fewer values than the default has, a list or a
    // kept text past its bound.
    static std::vector<std::string> saveRecordProblems(const std::string& cleanedText);
    // A file's text as the log shows it: at most a short excerpt.
    static std::string logExcerpt(const std::string& text);

    // The lock on the writable directory ("keepfire.lock"), which one process
    // at a time holds while it runs: the first call takes it, later calls
    // say whether this process has it. Busy: another process holds it (the
    // message says so); Unavailable: the lock file cannot be made (a
    // directory that cannot be written, where saving fails anyway).
    enum class DataLock { Held, Busy, Unavailable };
    static DataLock lockDataDirectory(std::string* message = nullptr);

    // Tests only: forgets the singleton (and lets go of the lock) so the next
    // getInstance() loads again.
    static void resetForTests();

private:
    iniHelper() = default;
    // Step 2 of the load: "query.qel", bounded, never replaced when it cannot
    // be read.
    void loadQueryStore();
    // Step 3: "globalconfig.qel", bounded, and its status.
    void loadConfiguration();
    // Step 4: "rec.qel" with the damaged-record fallbacks.
    void loadSaveRecord();
    static void readGlobalInto(Data& data, const std::string& text);
    static void readSaveInto(Data& data, const std::string& text);

    ConfigStatus configStatus_;
    static iniHelper* instance_;
};
