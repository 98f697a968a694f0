/*
 * Answers terminal and descriptor questions with system calls made afresh on every call, and reads
 * environment variables into owned strings.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kx::term_query {

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

bool reader_gone(int fd) {
    pollfd p{fd, POLLOUT, 0};
    // A zero time-out makes poll only look, never wait; the answer is true only when poll reports
    // this one descriptor with POLLERR set.
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

// Success, or any failure other than EBADF, counts as open.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace kx::term_query

namespace kx::env {

std::optional<std::string> get(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    // Copied, so a later change to the environment cannot alter the returned value.
    return std::string(value);
}

}  // namespace kx::env
