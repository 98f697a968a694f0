#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/process.h"

namespace kx::fs {

namespace {

// Closes a directory stream (and its descriptor) on every way out.
struct DirCloser {
    DIR* dir = nullptr;
    ~DirCloser() {
        if (dir) ::closedir(dir);
    }
};

// One directory on the way down: its name in its parent and its identity,
// checked when the walk climbs back through "..".
struct Level {
    std::string name;
    dev_t dev;
    ino_t ino;
};

// "path/of/the/entry" below the top, for messages.
std::string path_of(const std::string& top, const std::vector<Level>& levels, std::string_view entry = {}) {
    std::string path = top;
    for (const auto& level : levels) path += "/" + level.name;
    if (!entry.empty()) (path += "/") += entry;
    return path;
}

Error cause(int err, std::string_view what, const std::string& path) {
    return Error::from_errno(err).context(fmt::format("cannot {} {}: {}", what, path, Error::from_errno(err).message()));
}

// Empties the directory open at `fd` (which this call takes over), walking
// the tree with one descriptor open at a time, so any depth fits within
// the open-file limit. Entries are examined relative to the open
// descriptor, directories are entered with O_NOFOLLOW and the way back up
// through ".." is checked against the identity recorded on the way down,
// so a link or a directory moved in meanwhile never leads out of the tree.
Status empty_directory(int fd, const std::string& top) {
    std::vector<Level> levels;  // below the top; the top's own identity is `top_id`
    struct stat top_id;
    if (::fstat(fd, &top_id) != 0) {
        int err = errno;
        ::close(fd);
        return fail(cause(err, "read", top));
    }
    for (;;) {
        DirCloser closer{::fdopendir(fd)};
        if (!closer.dir) {
            int err = errno;
            ::close(fd);
            return fail(cause(err, "read", path_of(top, levels)));
        }
        int child = -1;
        for (;;) {
            errno = 0;
            dirent* entry = ::readdir(closer.dir);
            if (!entry) {
                if (errno != 0) return fail(cause(errno, "read", path_of(top, levels)));
                break;
            }
            std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (::unlinkat(fd, entry->d_name, 0) == 0) continue;
            // A directory (Linux reports EISDIR, POSIX allows EPERM): go down into it.
            const int unlink_err = errno;
            if (unlink_err != EISDIR && unlink_err != EPERM)
                return fail(cause(unlink_err, "remove", path_of(top, levels, name)));
            child = ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st;
            if (child < 0 || ::fstat(child, &st) != 0) {
                int err = errno;
                if (child >= 0) ::close(child);
                // Not a directory after all (ENOTDIR, or ELOOP for a link): the
                // refused unlink is the cause, an immutable file for one.
                if (child < 0 && (err == ENOTDIR || err == ELOOP))
                    return fail(cause(unlink_err, "remove", path_of(top, levels, name)));
                return fail(cause(err, "open", path_of(top, levels, name)));
            }
            levels.push_back({std::string(name), st.st_dev, st.st_ino});
            break;
        }
        if (child >= 0) {  // the parent's stream closes here; the walk goes on in the child
            fd = child;
            continue;
        }
        // This directory is empty.
        if (levels.empty()) return {};
        int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (parent < 0) return fail(cause(errno, "open", path_of(top, levels, "..")));
        struct stat st;
        const dev_t want_dev = levels.size() > 1 ? levels[levels.size() - 2].dev : top_id.st_dev;
        const ino_t want_ino = levels.size() > 1 ? levels[levels.size() - 2].ino : top_id.st_ino;
        if (::fstat(parent, &st) != 0 || st.st_dev != want_dev || st.st_ino != want_ino) {
            ::close(parent);
            return fail(Error(fmt::format("cannot remove {}: it was moved during the removal", path_of(top, levels))));
        }
        if (::unlinkat(parent, levels.back().name.c_str(), AT_REMOVEDIR) != 0) {
            int err = errno;
            ::close(parent);
            return fail(cause(err, "remove", path_of(top, levels)));
        }
        levels.pop_back();
        fd = parent;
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
        return fail(cause(errno, "read", path));
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0) return fail(cause(errno, "remove", path));
        return true;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(cause(errno, "open", path));
    if (auto s = empty_directory(fd, path); !s) return fail(s.error());
    if (::rmdir(path.c_str()) != 0) return fail(cause(errno, "remove", path));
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
