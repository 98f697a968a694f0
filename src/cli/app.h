// The kestrix command line: the command tree, parsing, help and usage errors.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/commands.h"
#include "cli/parser.h"
#include "platform/error.h"

namespace kx::cli {

// The complete command tree, built afresh on each call.
CommandDef kestrix_app();

// The parser stops: help was asked for (status 0, text for standard output)
// or the command line is wrong (status 2, text for standard error).
struct ParseExit {
    int status = 0;
    std::string text;
    bool to_stderr = false;
};

// No command given (nullopt), a command, or an exit with its text.
using ParseOutcome = std::variant<std::optional<Commands>, ParseExit>;

// Pure: parses argv (argv[0] is the program name, always "kestrix" here).
// `color` chooses whether help and error texts carry escapes.
ParseOutcome parse(const std::vector<std::string>& argv, bool color);

// Parses; on a ParseExit prints its text to its stream (coloured when that
// stream is a terminal) and ends the process with its status. Never returns
// a ParseExit. Help that cannot be written to standard output comes back as
// the error of print_stdout instead; a usage error ends with its status
// whether or not its text could be written.
Result<std::optional<Commands>> parse_or_exit(const std::vector<std::string>& argv);

// Writes text to standard output and flushes it. A reader that has gone
// (EPIPE) is success: nobody is left to tell. Any other failure is
// "<what>: <the operating system's message>".
Status print_stdout(const std::string& text, const char* what);

// Writes the top-level help (the text `kestrix --help` shows) to standard
// output, as print_stdout does.
Status print_top_help();

}  // namespace kx::cli
