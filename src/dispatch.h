// From an argument vector to a finished command: group shorthand, parsing and
// the dispatch to each command's entry. No Python here; lib.cpp adapts it.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace kx {

// "kestrix sync …" → "kestrix git sync …" and the like: when element 1 is
// not a top-level command but names a subcommand of git, kube or docker, the
// group's name is put in front of it. Only element 1 is examined.
std::vector<std::string> apply_group_shorthand(std::vector<std::string> argv);

// Parses argv (element 0 is "kestrix") and runs the command. The arguments
// are bytes, not necessarily UTF-8; one holding a NUL byte is refused
// ("Argument N holds a NUL byte, …"). Help and usage errors end the process
// inside, except help that cannot be written, which is returned as the
// error. Throws InternalError for unrecoverable faults.
Status run_command_line(const std::vector<std::string>& argv);

}  // namespace kx
