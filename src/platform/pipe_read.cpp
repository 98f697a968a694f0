#include "platform/pipe_read.h"

#include <unistd.h>

#include <cerrno>

namespace kx::pipe_read {

Result<std::size_t> read_some(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return fail(Error::from_errno(errno));
    }
}

}  // namespace kx::pipe_read
