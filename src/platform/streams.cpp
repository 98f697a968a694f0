/*
 * Writes a whole buffer to a descriptor. write_raw keeps calling write until every byte is out and
 * returns a bare errno; write_all turns that into a result in which a broken pipe is false, not an
 * error.
 */
#include "platform/streams.h"

#include <unistd.h>

#include <cerrno>

namespace kx::streams {

int write_raw(int fd, std::string_view data) noexcept {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n >= 0) {
            data.remove_prefix(static_cast<size_t>(n));
        } else if (errno != EINTR) {
            // Only EINTR resumes the loop; any other error stops it with bytes possibly half
            // written.
            return errno;
        }
    }
    return 0;
}

Result<bool> write_all(int fd, std::string_view data) {
    const int err = write_raw(fd, data);
    if (err == 0) return true;
    if (err == EPIPE) return false;
    return fail(Error::from_errno(err));
}

}  // namespace kx::streams
