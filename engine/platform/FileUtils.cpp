/*
 * Finds, reads and replaces whole files through POSIX calls and stdio. The shared instance holds
 * the search folders and the writable directory, both stored with a trailing slash so that
 * appending a name gives a path. The static members take paths literally and use no instance
 * state. writeFileAtomic and removeStaleTemporaries depend on the same temporary name pattern, so
 * the two must change together. preserveFile falls back on the bounded read followed by the atomic
 * write.
 */
#include "engine/platform/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/Log.h"

namespace kf {

namespace {

// An empty folder stays empty: turning it into "/" would move names from the working directory to
// the root.
std::string withSlash(std::string dir)
{
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string defaultWritablePath()
{
    // The *p test makes a variable that is set but empty count as unset.
    if (const char* p = std::getenv("KF_WRITABLE_PATH"); p && *p) return withSlash(p);
    if (const char* p = std::getenv("XDG_DATA_HOME"); p && *p) return withSlash(p) + "keepfire/";
    if (const char* p = std::getenv("HOME"); p && *p) return withSlash(p) + ".local/share/keepfire/";
    return "/tmp/keepfire/";
}

// Writes all of data to fd; false on a write error.
bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        // write may accept fewer bytes than asked, so each round continues after the done bytes
        // already written.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path)
{
    // "a/b" gives "a", "/b" gives "/" (the slash is kept, or the root would become an empty name),
    // and "b" gives ".".
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// writeFileAtomic's temporary files: the path followed by this and six
// characters of mkstemp.
constexpr const char* kTemporarySuffix = ".tmp";
// Must equal the number of X characters mkstemp replaces; removeStaleTemporaries also uses it to
// check name lengths.
constexpr size_t kTemporaryRandom = 6;

// Reads up to `limit` bytes from fd at its current offset; false on an error.
bool readUpTo(int fd, size_t limit, std::string& out)
{
    char buf[65536];
    while (out.size() < limit) {
        // The limit counts what out already holds, so callers pass an empty string. With a limit
        // of 70000 the first request is for 65536 bytes, and after a full read the next is for
        // 4464.
        size_t want = std::min(sizeof buf, limit - out.size());
        ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

FileUtils* FileUtils::getInstance()
{
    static FileUtils* instance = new FileUtils();
    return instance;
}

void FileUtils::setSearchPaths(std::vector<std::string> paths)
{
    searchPaths_.clear();
    for (auto& p : paths) searchPaths_.push_back(withSlash(std::move(p)));
}

void FileUtils::addSearchPath(std::string path, bool front)
{
    path = withSlash(std::move(path));
    if (front)
        searchPaths_.insert(searchPaths_.begin(), std::move(path));
    else
        searchPaths_.push_back(std::move(path));
}

bool FileUtils::isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string FileUtils::fullPathForFilename(const std::string& name) const
{
    if (name.empty()) return {};
    if (isAbsolutePath(name)) return isRegularFile(name) ? name : std::string();
    // The working directory is used only when the list is empty; otherwise a name found in no
    // folder gives an empty result.
    if (searchPaths_.empty()) return isRegularFile(name) ? name : std::string();
    for (const auto& dir : searchPaths_) {
        std::string full = dir + name;
        if (isRegularFile(full)) return full;
    }
    return {};
}

bool FileUtils::isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }

std::string FileUtils::getWritablePath()
{
    if (writablePath_.empty()) writablePath_ = defaultWritablePath();
    // Runs on every call, so a folder deleted while the program runs is made again.
    if (!createDirectories(writablePath_) && reportedWritable_ != writablePath_) {
        kf::log("cannot create writable directory %s", writablePath_.c_str());
        reportedWritable_ = writablePath_;  // once per folder: every save asks
    }
    return writablePath_;
}

// An empty dir stays empty, which makes the next getWritablePath() choose the default again.
void FileUtils::setWritablePath(std::string dir) { writablePath_ = withSlash(std::move(dir)); }

bool FileUtils::createDirectories(const std::string& dir)
{
    if (dir.empty()) return false;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over a leading slash. "/a/b" makes "/a", then "/a/b", where
        // next is npos and the loop ends.
        size_t next = dir.find('/', pos + 1);
        partial = dir.substr(0, next);
        pos = next;
        if (partial.empty() || partial == "/") continue;
        // EEXIST also comes back when a plain file has that name, so the stat at the end decides
        // whether dir really is a folder.
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> FileUtils::readFile(const std::string& name, bool binary) const
{
    if (name.empty()) return std::nullopt;
    std::string path = fullPathForFilename(name);
    // The search accepts regular files only, so this also lets a pipe or device be opened by its
    // name.
    if (path.empty()) path = name;
    FILE* f = std::fopen(path.c_str(), binary ? "rb" : "r");
    if (!f) return std::nullopt;
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart, so a partial read
    // is not passed off as the whole file.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return out;
}

std::string FileUtils::getFileData(const std::string& name, bool binary, bool* ok) const
{
    auto data = readFile(name, binary);
    if (ok) *ok = data.has_value();
    return data ? std::move(*data) : std::string();
}

std::string FileUtils::getStringFromFile(const std::string& name) const { return getFileData(name, false); }

bool FileUtils::writeStringToFile(const std::string& data, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        kf::log("cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    bool good = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose flushes stdio's buffer, so a full disk may show up only here. It stands first in the
    // expression so that the file is closed even after a failed fwrite.
    good = (std::fclose(f) == 0) && good;
    if (!good) kf::log("cannot write %s: %s", path.c_str(), std::strerror(errno));
    return good;
}

FileRead FileUtils::readFileLimited(const std::string& path, size_t maxBytes, Keep keep)
{
    FileRead r;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        r.status = errno == ENOENT ? FileRead::Status::Missing : FileRead::Status::Unreadable;
        r.error = std::strerror(errno);
        return r;
    }
    // Clears the data too, so bytes read before an error never reach the caller.
    auto unreadable = [&r](int err) {
        r.status = FileRead::Status::Unreadable;
        r.error = std::strerror(err);
        r.data.clear();
    };
    struct stat st {};
    // Asks the open descriptor rather than the path, so the size belongs to the file being read
    // even if a rename replaces the path meanwhile.
    if (::fstat(fd, &st) != 0) {
        unreadable(errno);
    } else if (S_ISDIR(st.st_mode)) {
        unreadable(EISDIR);
    } else if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > maxBytes) {
        r.status = FileRead::Status::TooLarge;
        // For a 10-byte file with maxBytes 4, Tail starts at offset 6 and reads the last 4 bytes;
        // Head starts at 0.
        off_t from = keep == Keep::Tail ? st.st_size - static_cast<off_t>(maxBytes) : 0;
        if (keep != Keep::Nothing && (::lseek(fd, from, SEEK_SET) != from || !readUpTo(fd, maxBytes, r.data)))
            unreadable(errno);
    } else if (!readUpTo(fd, maxBytes + 1, r.data)) {
        // One byte past the bound tells a file that grew (or a pipe) apart.
        unreadable(errno);
    } else if (r.data.size() > maxBytes) {
        r.status = FileRead::Status::TooLarge;
        // Not a regular file (its end is unknown): only a head can be kept.
        if (keep == Keep::Head)
            r.data.pop_back();
        else
            r.data.clear();
    } else {
        r.status = FileRead::Status::Ok;
    }
    ::close(fd);
    return r;
}

bool FileUtils::writeFileAtomic(const std::string& path, const std::string& data, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = "cannot write " + path + ": " + why;
        else
            kf::log("cannot write %s: %s", path.c_str(), why);
        return false;
    };
    std::string dir = folderOf(path);
    std::string tmpl = path + kTemporarySuffix + std::string(kTemporaryRandom, 'X');
    // mkstemp writes the chosen characters into its argument, so it needs a writable,
    // null-terminated buffer; the later calls use the real name from it.
    std::vector<char> tmp(tmpl.begin(), tmpl.end());
    tmp.push_back('\0');
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return fail(std::strerror(errno));
    // The data must be on disk before the rename, or a crash could leave the new name pointing at
    // incomplete content.
    bool good = writeAll(fd, data) && ::fsync(fd) == 0;
    good = (::close(fd) == 0) && good;
    // mkstemp creates 0600; the file it replaces is an ordinary data file.
    if (good) ::chmod(tmp.data(), 0644);
    if (!good || ::rename(tmp.data(), path.c_str()) != 0) {
        // Taken before unlink, which may change errno.
        const char* why = std::strerror(errno);
        ::unlink(tmp.data());
        return fail(why);
    }
    // The rename changes the folder, not the file, so the folder needs its own fsync for the new
    // name to survive a crash.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

int FileUtils::removeStaleTemporaries(const std::string& path)
{
    std::string dir = folderOf(path);
    size_t slash = path.rfind('/');
    std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + kTemporarySuffix;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    int removed = 0;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        // For "save" the prefix is "save.tmp", so only 14-character names starting with it match.
        // "save" itself and temporaries of "save2" are left alone.
        if (name.size() != prefix.size() + kTemporaryRandom || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (::unlink((dir + "/" + name).c_str()) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

bool FileUtils::preserveFile(const std::string& from, const std::string& to, size_t maxCopyBytes)
{
    ::unlink(to.c_str());
    // link refuses an existing target, hence the unlink before it. Both names then share one file:
    // writeFileAtomic on `from` leaves `to` with the old content, but writeStringToFile truncates
    // in place and would change both.
    if (::link(from.c_str(), to.c_str()) == 0) return true;
    // A file over the bound comes back as TooLarge, which is not ok(), so no shortened copy is
    // written.
    FileRead r = readFileLimited(from, maxCopyBytes);
    return r.ok() && writeFileAtomic(to, r.data);
}

}  // namespace kf
