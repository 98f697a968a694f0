#include "platform/paths.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

namespace kx::paths {

Result<std::string> current_dir() {
    // glibc allocates a buffer of the right size when given none.
    std::unique_ptr<char, decltype(&::free)> buf(::getcwd(nullptr, 0), &::free);
    if (!buf) return fail(Error::from_errno(errno));
    return std::string(buf.get());
}

Result<std::string> canonicalize(const std::string& path) {
    std::unique_ptr<char, decltype(&::free)> buf(::realpath(path.c_str(), nullptr), &::free);
    if (!buf) return fail(Error::from_errno(errno));
    return std::string(buf.get());
}

Result<std::string> current_exe() {
    // The link's target can be longer than PATH_MAX on some file systems;
    // grow until readlink leaves room to spare, so truncation is detected.
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return fail(Error::from_errno(errno));
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

namespace {
std::mutex g_interpreter_mutex;
std::string g_interpreter;
}  // namespace

void set_interpreter(std::string path) {
    std::lock_guard lock(g_interpreter_mutex);
    g_interpreter = std::move(path);
}

std::optional<std::string> interpreter() {
    std::lock_guard lock(g_interpreter_mutex);
    if (g_interpreter.empty()) return std::nullopt;
    return g_interpreter;
}

}  // namespace kx::paths
