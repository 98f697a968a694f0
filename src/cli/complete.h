// Shell completion for the kestrix command line, read from the same command
// tree the parser uses (kestrix_app() with the parser's built-ins), so a new
// command, option or shorthand completes without a second list.
//
// The protocol: `KESTRIX_COMPLETE=bash|zsh|fish kestrix` prints a script the
// shell loads; on Tab that script runs `KESTRIX_COMPLETE=complete kestrix
// WORD…` with the words up to the cursor (the last one, possibly empty, is
// the word being completed) and reads one candidate a line: the word, a tab
// and a description.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/parser.h"
#include "platform/error.h"

namespace kx::cli {

// The value of KESTRIX_COMPLETE that asks for candidates.
inline constexpr std::string_view COMPLETE_MODE = "complete";

enum class Shell { Bash, Zsh, Fish };

// "bash", "zsh" or "fish"; nothing for any other name.
std::optional<Shell> shell_named(std::string_view name);

// The script that registers completion for `kestrix` in the shell.
std::string completion_script(Shell shell);

struct Candidate {
    std::string word;
    std::string help;  // may be empty

    bool operator==(const Candidate&) const = default;
};

// Names from the world for a positional argument: pod names (help: the
// namespace) or the project's package names. May return nothing.
using ValueLister = std::function<std::vector<Candidate>(ValueSource)>;
// The dispatcher's group shorthand applied to a whole argument vector.
using Rewrite = std::function<std::vector<std::string>(std::vector<std::string>)>;

// The candidates for the last of `words` (the words after the program name;
// an empty list completes an empty first word): subcommands (and, at the top,
// the shorthands `shorthand` accepts), options when the word starts with a
// dash, or the values `values` lists for the positional argument. Only
// candidates that start with the word, in grammar (or listing) order;
// nothing after an option that takes a value. `values` is called only when
// a positional value is being completed; values that are empty, start with
// a dash, hold a control character or are not UTF-8 are left out.
std::vector<Candidate> complete(const CommandDef& root, const std::vector<std::string>& words,
                                const Rewrite& shorthand, const ValueLister& values);

// The candidates as the scripts read them: "word\thelp\n" each.
std::string format_candidates(const std::vector<Candidate>& candidates);

// Runs one completion request from KESTRIX_COMPLETE's value `mode`: a shell
// name prints its script, COMPLETE_MODE prints the candidates for argv[1…]
// (argv[0] is the program). Errors: an unknown mode ("KESTRIX_COMPLETE must
// be bash, zsh or fish"), or a failed write to standard output.
Status run_completion(std::string_view mode, const std::vector<std::string>& argv, const Rewrite& shorthand,
                      const ValueLister& values);

}  // namespace kx::cli
