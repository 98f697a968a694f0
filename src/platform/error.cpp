#include "platform/error.h"

#include <cstring>

#include <fmt/format.h>

namespace kx {

Error Error::from_errno(int err) {
    char buf[256];
    // The GNU strerror_r returns the message pointer, which may not be buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    return Error(fmt::format("{} (os error {})", text, err));
}

}  // namespace kx
