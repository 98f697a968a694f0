// Terminal queries. Each is asked afresh at every call: a stream can be
// redirected between two uses in one process.
#pragma once

#include <optional>
#include <string>

namespace kx::term_query {

// Whether descriptor fd (0, 1 or 2) refers to a terminal.
bool is_terminal(int fd);
inline bool stdin_is_terminal() { return is_terminal(0); }
inline bool stdout_is_terminal() { return is_terminal(1); }
inline bool stderr_is_terminal() { return is_terminal(2); }

// Whether fd is a pipe or socket whose reading end has gone away (the user
// piped us into `head`, which quit). Does not wait.
bool reader_gone(int fd);

// Whether descriptor fd is open at all (`>&-` in a shell closes it).
bool is_open(int fd);

}  // namespace kx::term_query

namespace kx::env {

// The variable's value, or nothing when it is unset.
std::optional<std::string> get(const char* name);
// Set (to anything, the empty string included).
inline bool is_set(const char* name) { return get(name).has_value(); }

}  // namespace kx::env
