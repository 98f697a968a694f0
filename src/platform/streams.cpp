#include "platform/streams.h"

#include <unistd.h>

#include <cerrno>

namespace kx::streams {

Result<bool> write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n >= 0) {
            data.remove_prefix(static_cast<size_t>(n));
        } else if (errno == EPIPE) {
            return false;
        } else if (errno != EINTR) {
            return fail(Error::from_errno(errno));
        }
    }
    return true;
}

}  // namespace kx::streams
