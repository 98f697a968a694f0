// Help pages and usage lines of the declarative parser (internal to cli).
#pragma once

#include <string>

#include "cli/parser.h"
#include "cli/styled.h"

namespace kx::cli {

// Returns cmd with `-h, --help` appended to the arguments of it and of every
// command below, and a `help` subcommand appended to every command that has
// subcommands.
CommandDef with_builtins(CommandDef cmd);

// How errors name an argument: "--interval <INTERVAL>", "-y", "<COMMAND>...".
std::string arg_display(const ArgDef& arg);

// The usage line after "Usage: ", e.g. "kestrix watch [OPTIONS] <COMMAND>...".
// `path` is the program and the command names ("kestrix docker build").
StyledText usage_line(const CommandDef& cmd, const std::string& path);

// The whole help page of cmd (a command completed by with_builtins).
StyledText help_page(const CommandDef& cmd, const std::string& path);

}  // namespace kx::cli
