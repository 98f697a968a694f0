#include "platform/terminal.h"

#include <unistd.h>

#include <cstdlib>

namespace kx::term_query {

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace kx::term_query

namespace kx::env {

std::optional<std::string> get(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace kx::env
