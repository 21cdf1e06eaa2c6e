#pragma once
// File access: the asset search path, the writable directory and whole-file
// reads and writes. Used on the game thread.
//
// Search path: a list of folders. A relative name is looked for in each folder
// in order and the first folder that has it wins; with an empty list the name
// is taken relative to the working directory. An absolute name is used as it
// is. Folder entries get a trailing '/' when they lack one.
//
// Writable directory: where the save record and the report store live. It
// always ends with '/', so "writable directory followed directly by name" is
// a valid path. It is created (with its parents) when missing. The default is
// $KF_WRITABLE_PATH, else $XDG_DATA_HOME/keepfire/, else
// $HOME/.local/share/keepfire/, else /tmp/keepfire/.
//
// Reads never throw: a file that cannot be read yields an empty string and
// the `ok` flag (or an empty optional) says so, so the caller decides.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kf {

// The outcome of a bounded read (FileUtils::readFileLimited).
struct FileRead {
    enum class Status {
        Ok,          // `data` holds the whole file
        Missing,     // no such file
        TooLarge,    // larger than the bound; `data` holds what was asked
                     // for (nothing, the first or the last bytes)
        Unreadable,  // there is something, but it cannot be read (permissions,
                     // an I/O error, a directory in its place)
    };
    Status status = Status::Missing;
    std::string data;
    std::string error;  // why, for Unreadable (strerror text)
    bool ok() const { return status == Status::Ok; }
};

class FileUtils {
public:
    static FileUtils* getInstance();

    void setSearchPaths(std::vector<std::string> paths);
    // Appends (or, with front = true, prepends) one folder.
    void addSearchPath(std::string path, bool front = false);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }

    static bool isAbsolutePath(const std::string& path);
    // The path of `name` through the search path; absolute names come back
    // unchanged when the file exists. Empty when not found.
    std::string fullPathForFilename(const std::string& name) const;
    // True when fullPathForFilename finds a regular file.
    bool isFileExist(const std::string& name) const;

    // Ends with '/'; created when missing.
    std::string getWritablePath();
    // Replaces the writable directory (a '/' is added when missing); the
    // folder is created on the next getWritablePath().
    void setWritablePath(std::string dir);

    // Whole-file read of `name` (through the search path when relative; a
    // relative name not on the search path is tried as given). Binary and
    // text mode read the same bytes on this platform; the flag is kept so
    // callers state what they read. Empty with *ok = false when unreadable.
    std::string getFileData(const std::string& name, bool binary = true, bool* ok = nullptr) const;
    std::optional<std::string> readFile(const std::string& name, bool binary = true) const;
    // Text read; empty when unreadable.
    std::string getStringFromFile(const std::string& name) const;

    // Reads `path` (no search path) when it holds at most `maxBytes` bytes.
    // Of a larger file only `keep` is read: nothing, or its first or last
    // `maxBytes` bytes. Tells a missing file from one that exists but cannot
    // be read.
    enum class Keep { Nothing, Head, Tail };
    static FileRead readFileLimited(const std::string& path, size_t maxBytes, Keep keep = Keep::Nothing);

    // Plain write: truncates and writes `data` to `path` (no search path).
    // False (and logged) when the file cannot be written.
    static bool writeStringToFile(const std::string& data, const std::string& path);
    // Crash-safe replace: writes a temporary file in the same folder, fsyncs
    // it, renames it over `path` and fsyncs the folder, so a reader sees
    // either the old or the new content, never a torn file. False (and
    // logged) on any failure; the old file is then left as it was. With
    // `error` given, a failure is described there instead of logged (for
    // callers off the game thread).
    static bool writeFileAtomic(const std::string& path, const std::string& data,
                                std::string* error = nullptr);
    // Removes the temporary files that writeFileAtomic(path, ...) leaves when
    // the process dies in the middle of a write. Returns how many went. Only
    // call it while no other writer of `path` can be running.
    static int removeStaleTemporaries(const std::string& path);
    // Keeps what `from` holds under the name `to` (replacing it): a hard link
    // where the file system has them, else a copy of at most `maxCopyBytes`.
    // False when neither worked.
    static bool preserveFile(const std::string& from, const std::string& to, size_t maxCopyBytes);

    // Creates `dir` and its parents; true when it exists afterwards.
    static bool createDirectories(const std::string& dir);

private:
    FileUtils() = default;
    std::vector<std::string> searchPaths_;
    std::string writablePath_;
    std::string reportedWritable_;
};

}  // namespace kf
