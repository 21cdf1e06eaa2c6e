#include "engine/platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kf {

std::unique_ptr<FileLock> FileLock::tryLock(const std::string& path, Result& result, std::string* error)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        result = Result::Failed;
        if (error) *error = std::strerror(errno);
        return nullptr;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int err = errno;
        ::close(fd);
        result = err == EWOULDBLOCK ? Result::Busy : Result::Failed;
        if (error) *error = std::strerror(err);
        return nullptr;
    }
    result = Result::Locked;
    return std::unique_ptr<FileLock>(new FileLock(fd, path));
}

FileLock::~FileLock()
{
    // Closing is enough to let go. An explicit unlock would drop the lock for
    // every process sharing the descriptor (a parent and its forked child).
    ::close(fd_);
}

}  // namespace kf
