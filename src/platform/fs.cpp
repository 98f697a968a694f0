#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/process.h"

namespace kx::fs {

namespace {

// Closes a directory stream (and its descriptor) on every way out.
struct DirCloser {
    DIR* dir;
    ~DirCloser() {
        if (dir) ::closedir(dir);
    }
};

// Empties the directory open at `fd` (which this call takes over) and
// removes nothing else. Entries are examined relative to the open
// descriptor and directories are opened with O_NOFOLLOW, so a link swapped
// in meanwhile is never followed out of the tree.
Status empty_directory(int fd) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        int err = errno;
        ::close(fd);
        return fail(Error::from_errno(err));
    }
    DirCloser closer{dir};
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) return fail(Error::from_errno(errno));
            return {};
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (::unlinkat(fd, entry->d_name, 0) == 0) continue;
        if (errno != EISDIR && errno != EPERM) return fail(Error::from_errno(errno));
        // A directory (Linux reports EISDIR, POSIX allows EPERM): empty it, then remove it.
        int child = ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) return fail(Error::from_errno(errno));
        if (auto s = empty_directory(child); !s) return s;
        if (::unlinkat(fd, entry->d_name, AT_REMOVEDIR) != 0) return fail(Error::from_errno(errno));
    }
}

}  // namespace

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

Result<std::string> read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(Error::from_errno(errno));
    auto data = proc::read_all(fd);
    ::close(fd);
    return data;
}

Result<bool> remove_tree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        return fail(Error::from_errno(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0) return fail(Error::from_errno(errno));
        return true;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(Error::from_errno(errno));
    if (auto s = empty_directory(fd); !s) return fail(s.error());
    if (::rmdir(path.c_str()) != 0) return fail(Error::from_errno(errno));
    return true;
}

Result<std::string> find_executable(const std::string& name) {
    const char* path_var = std::getenv("PATH");
    if (name.empty() || !path_var) return fail("cannot find binary path");
    std::string_view rest = path_var;
    for (;;) {
        auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        std::string candidate = dir.empty() ? name : std::string(dir) + "/" + name;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return fail("cannot find binary path");
}

}  // namespace kx::fs
