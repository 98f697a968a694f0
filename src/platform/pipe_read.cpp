/*
 * Wraps read() so interrupted calls are retried. read_ready does one read for each descriptor that
 * poll flagged.
 */
#include "platform/pipe_read.h"

#include <unistd.h>

#include <cerrno>

namespace kx::pipe_read {

RawRead read_raw(int fd, char* buffer, std::size_t size) noexcept {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        // A return of 0 is end of input and comes back as count 0 with error 0.
        if (n >= 0) return {static_cast<std::size_t>(n), 0};
        if (errno != EINTR) return {0, errno};
    }
}

Result<std::size_t> read_some(int fd, char* buffer, std::size_t size) {
    const RawRead r = read_raw(fd, buffer, size);
    if (r.error != 0) return fail(Error::from_errno(r.error));
    return r.count;
}

void read_ready(pollfd* fds, std::string* const* buffers, int count) {
    char buf[65536];
    for (int i = 0; i < count; ++i) {
        // Descriptors already set to -1, and those poll left unflagged, are skipped.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        const RawRead n = read_raw(fds[i].fd, buf, sizeof buf);
        // A failed read also yields count 0. So both end of input and error set the descriptor to
        // -1, which poll then ignores.
        if (n.count > 0)
            buffers[i]->append(buf, n.count);
        else
            fds[i].fd = -1;
    }
}

}  // namespace kx::pipe_read
