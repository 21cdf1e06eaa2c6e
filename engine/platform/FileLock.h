#pragma once
// An advisory lock on a file (flock), for "one process at a time" on a
// folder. Held from a successful tryLock until the object is destroyed or the
// process ends (the kernel drops it then, also after a crash). Another
// process, or another open of the same file in this one, cannot take it
// meanwhile.
#include <memory>
#include <string>

namespace kf {

class FileLock {
public:
    enum class Result {
        Locked,  // the lock is ours
        Busy,    // someone else holds it
        Failed,  // the lock file cannot be opened (the reason is in `error`)
    };

    // Creates the lock file when missing. Null unless the result is Locked.
    static std::unique_ptr<FileLock> tryLock(const std::string& path, Result& result,
                                             std::string* error = nullptr);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    const std::string& path() const { return path_; }

private:
    FileLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

}  // namespace kf
