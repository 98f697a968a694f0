// A small declarative command-line parser: a tree of commands with flags,
// options with values and positional arguments, help rendering and usage
// errors. Pure: it returns texts and never prints or exits by itself.
//
// Conventions it follows (the ones users of such tools expect):
// - options may come before or after positional words; a value follows its
//   option as the next word or attached (`--tag=x`, `-tx`, `-t=x`);
// - short flags combine (`-yv`); `-h`/`--help` is added to every command and
//   a `help` subcommand to every command that has subcommands;
// - the first "--" ends option parsing; a positional list with a terminator
//   ends at a later word equal to it;
// - an option given twice, an unknown option or word, a missing or invalid
//   value is a usage error (status 2); names match exactly, no abbreviation.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "cli/styled.h"

namespace kx::cli {

enum class ValueType { Text, U64 };

// Where shell completion finds the values of a positional argument; the
// parser itself ignores it.
enum class ValueSource { None, Pods, Packages };

struct ArgDef {
    enum class Kind { Flag, Option, Positional };

    Kind kind = Kind::Flag;
    std::string id;              // the key in Matches
    char short_name = 0;         // 0: no short form
    std::string long_name;       // empty: no long form
    std::string value_name;      // options and positionals, shown as <NAME>
    std::string help;
    bool multiple = false;       // positional taking several words
    bool required = false;
    std::optional<std::string> default_value;  // parsed like a given value
    ValueType type = ValueType::Text;
    std::optional<std::string> terminator;     // see the file comment
    ValueSource completes = ValueSource::None;

    ArgDef many() && { multiple = true; return std::move(*this); }
    ArgDef needed() && { required = true; return std::move(*this); }
    ArgDef typed(ValueType t) && { type = t; return std::move(*this); }
    ArgDef defaults_to(std::string v) && { default_value = std::move(v); return std::move(*this); }
    ArgDef ends_at(std::string word) && { terminator = std::move(word); return std::move(*this); }
    ArgDef completes_with(ValueSource source) && { completes = source; return std::move(*this); }
};

ArgDef flag(std::string id, char short_name, std::string long_name, std::string help);
ArgDef option(std::string id, char short_name, std::string long_name, std::string value_name, std::string help);
// One optional value; chain `.many()` and `.needed()` as wanted.
ArgDef positional(std::string id, std::string value_name, std::string help);

struct CommandDef {
    std::string name;
    std::string about;
    std::vector<CommandDef> subcommands;
    std::vector<ArgDef> args;           // in help order; the help flag is added after them
    bool subcommand_required = false;   // alone, the command shows its help as an error
    bool is_help_command = false;       // set on the `help` subcommand the parser adds
};

// What a successful parse found. Lookups of an id that was not given return
// false, nothing or an empty list.
struct Matches {
    std::vector<std::string> path;  // chosen subcommand names below the root
    std::set<std::string> flags;
    std::map<std::string, std::vector<std::string>> values;  // options and positionals, given or defaulted
    std::map<std::string, std::uint64_t> numbers;            // U64 options, given or defaulted

    bool flag(const std::string& id) const { return flags.contains(id); }
    std::optional<std::string> value(const std::string& id) const;
    std::vector<std::string> list(const std::string& id) const;
    std::optional<std::uint64_t> number(const std::string& id) const;
};

// The parser stops: help asked for (status 0, for standard output), a group
// given alone (status 2, its help for standard error) or a usage error
// (status 2, for standard error).
struct Stop {
    int status = 0;
    bool to_stderr = false;
    StyledText text;
};

using ParseResult = std::variant<Matches, Stop>;

// Parses argv against root. argv[0] names the program in usage lines (the
// root's name when argv is empty); the rest are the words to parse.
ParseResult parse_command_line(const CommandDef& root, const std::vector<std::string>& argv);

// The help page of the root as `--help` shows it, naming the program `program`.
StyledText root_help(const CommandDef& root, const std::string& program);

}  // namespace kx::cli
