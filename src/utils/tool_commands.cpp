/*
 * Builds the uv, poetry and cargo command lines for each project type and runs them through a
 * replaceable CommandRunner. Every builder goes through make, which pairs a proc::Command with a
 * label made of the program and its subcommand; run and failed put that label into their messages.
 * Package names starting with '-' are either placed after a "--" separator or, for tools that take
 * names as option values, refused before any command is built. system_runner supplies one static
 * runner that runs commands with empty input and captured output.
 */
#include "utils/tool_commands.h"

#include <fmt/format.h>

#include "term/sanitize.h"

namespace kx::tools {

namespace {

ToolCommand make(std::string program, std::vector<std::string> args, std::string subcommand) {
    // The label is built before program is moved into the Command; e.g. make("uv", {"pip","list"},
    // "pip list") is labelled "uv pip list".
    std::string label = program + " " + subcommand;
    return ToolCommand{proc::Command(std::move(program), std::move(args)), std::move(label)};
}

// Only a leading '-' counts, so an empty name is not an option.
bool looks_like_option(const std::string& name) { return name.starts_with('-'); }

// Whether any of the names would be read as an option.
bool any_option(const std::vector<std::string>& names) {
    for (const auto& name : names)
        if (looks_like_option(name)) return true;
    return false;
}

// The refusal for a tool that takes names only as option values.
Status refuse_options(const char* tool, const std::vector<std::string>& names) {
    // Only the first offending name is reported, passed through sanitize_line before it enters the
    // message.
    for (const auto& name : names)
        if (looks_like_option(name))
            return fail(fmt::format("Refusing package name \"{}\": {} would take it for an option",
                                    term::sanitize_line(name), tool));
    // An empty list, or one with no dash names, yields success.
    return {};
}

class SystemRunner final : public CommandRunner {
public:
    Result<proc::Output> run(const proc::Command& command) override {
        return proc::run_captured(command, proc::Input::Empty);
    }
};

}  // namespace

ToolCommand list_names(ProjectType type) {
    // For cargo the listing adds --depth 1 and --format "{p}" to tree; the other types reuse
    // list_for_show unchanged.
    if (type == ProjectType::Cargo) return make("cargo", {"tree", "--depth", "1", "--format", "{p}"}, "tree");
    return list_for_show(type);
}

ToolCommand list_for_show(ProjectType type) {
    switch (type) {
        case ProjectType::Uv: return make("uv", {"pip", "list"}, "pip list");
        case ProjectType::Poetry: return make("poetry", {"show"}, "show");
        case ProjectType::Cargo: return make("cargo", {"tree"}, "tree");
    }
    panic("unknown project type");
}

Result<ToolCommand> installed_version(ProjectType type, const std::string& name) {
    std::vector<std::string> operands;
    // A name starting with '-' gets "--" ahead of it, so uv and poetry read it as an operand; e.g.
    // "-x" becomes show -- -x.
    if (looks_like_option(name)) operands.push_back("--");
    operands.push_back(name);
    switch (type) {
        case ProjectType::Uv: {
            std::vector<std::string> args{"pip", "show"};
            args.insert(args.end(), operands.begin(), operands.end());
            return make("uv", std::move(args), "pip show");
        }
        case ProjectType::Poetry: {
            std::vector<std::string> args{"show"};
            args.insert(args.end(), operands.begin(), operands.end());
            return make("poetry", std::move(args), "show");
        }
        case ProjectType::Cargo:
            // For cargo the name is the value of -p, where "--" cannot help, so such a name is
            // refused instead.
            if (auto refused = refuse_options("cargo", {name}); !refused) return fail(std::move(refused.error()));
            return make("cargo", {"tree", "-p", name, "--depth", "0"}, "tree");
    }
    panic("unknown project type");
}

ToolCommand update_all(ProjectType type) {
    switch (type) {
        case ProjectType::Uv: return make("uv", {"lock", "--upgrade"}, "lock");
        case ProjectType::Poetry: return make("poetry", {"update"}, "update");
        case ProjectType::Cargo: return make("cargo", {"update"}, "update");
    }
    panic("unknown project type");
}

Result<ToolCommand> update_named(ProjectType type, const std::vector<std::string>& names) {
    // With an empty names vector each branch builds its bare subcommand; for cargo that equals the
    // update_all command line.
    std::vector<std::string> args;
    switch (type) {
        case ProjectType::Uv:
            // uv takes each name as the value of --upgrade-package, so a dash name is refused;
            // e.g. {"a","b"} gives lock --upgrade-package a --upgrade-package b.
            if (auto refused = refuse_options("uv", names); !refused) return fail(std::move(refused.error()));
            args.push_back("lock");
            for (const auto& name : names) args.insert(args.end(), {"--upgrade-package", name});
            return make("uv", std::move(args), "lock");
        case ProjectType::Poetry:
            args.push_back("update");
            // Poetry takes names as operands, so one "--" ahead of all of them covers any name
            // that starts with '-'.
            if (any_option(names)) args.push_back("--");
            args.insert(args.end(), names.begin(), names.end());
            return make("poetry", std::move(args), "update");
        case ProjectType::Cargo:
            if (auto refused = refuse_options("cargo", names); !refused) return fail(std::move(refused.error()));
            args.push_back("update");
            // e.g. {"a","b"} gives update -p a -p b.
            for (const auto& name : names) args.insert(args.end(), {"-p", name});
            return make("cargo", std::move(args), "update");
    }
    panic("unknown project type");
}

ToolCommand uv_sync_after_lock() { return make("uv", {"sync", "--all-extras"}, "sync"); }

ToolCommand install(ProjectType type, bool frozen, bool no_cache) {
    switch (type) {
        case ProjectType::Uv: {
            std::vector<std::string> args{"sync", "--all-extras"};
            // frozen maps to a different flag per tool: --frozen for uv and cargo, --sync for
            // poetry; cargo build ignores no_cache.
            if (frozen) args.push_back("--frozen");
            if (no_cache) args.push_back("--no-cache");
            return make("uv", std::move(args), "sync");
        }
        case ProjectType::Poetry: {
            std::vector<std::string> args{"install", "--all-extras"};
            if (frozen) args.push_back("--sync");
            if (no_cache) args.push_back("--no-cache");
            return make("poetry", std::move(args), "install");
        }
        case ProjectType::Cargo: {
            std::vector<std::string> args{"build"};
            if (frozen) args.push_back("--frozen");
            return make("cargo", std::move(args), "build");
        }
    }
    panic("unknown project type");
}

CommandRunner& system_runner() {
    // A function-local static, built on the first call and shared by every caller afterwards.
    static SystemRunner runner;
    return runner;
}

Result<proc::Output> run(CommandRunner& runner, const ToolCommand& tool) {
    // A start failure gets "Failed to run <label>" as context; a command that ran is returned as
    // its output whatever its status, and failed() builds a separate "<label> failed" error.
    return runner.run(tool.command).context(fmt::format("Failed to run {}", tool.label));
}

Error failed(const ToolCommand& tool) { return Error(fmt::format("{} failed", tool.label)); }

}  // namespace kx::tools
