// A small declarative command-line parser: a tree of commands with flags,
// options with values and positional arguments, help rendering and usage
// errors. Pure: it returns texts and never prints or exits by itself.
#pragma once

#include <string>
#include <vector>

namespace kx::cli {

struct CommandDef {
    std::string name;
    std::string about;
    std::vector<CommandDef> subcommands;
};

}  // namespace kx::cli
