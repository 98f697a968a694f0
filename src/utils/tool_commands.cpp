#include "utils/tool_commands.h"

#include <fmt/format.h>

namespace kx::tools {

namespace {

ToolCommand make(std::string program, std::vector<std::string> args, std::string subcommand) {
    std::string label = program + " " + subcommand;
    return ToolCommand{proc::Command(std::move(program), std::move(args)), std::move(label)};
}

class SystemRunner final : public CommandRunner {
public:
    Result<proc::Output> run(const proc::Command& command) override {
        return proc::run_captured(command, proc::Input::Empty);
    }
};

}  // namespace

ToolCommand list_names(ProjectType type) {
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

ToolCommand installed_version(ProjectType type, const std::string& name) {
    switch (type) {
        case ProjectType::Uv: return make("uv", {"pip", "show", name}, "pip show");
        case ProjectType::Poetry: return make("poetry", {"show", name}, "show");
        case ProjectType::Cargo: return make("cargo", {"tree", "-p", name, "--depth", "0"}, "tree");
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

ToolCommand update_named(ProjectType type, const std::vector<std::string>& names) {
    std::vector<std::string> args;
    switch (type) {
        case ProjectType::Uv:
            args.push_back("lock");
            for (const auto& name : names) args.insert(args.end(), {"--upgrade-package", name});
            return make("uv", std::move(args), "lock");
        case ProjectType::Poetry:
            args.push_back("update");
            args.insert(args.end(), names.begin(), names.end());
            return make("poetry", std::move(args), "update");
        case ProjectType::Cargo:
            args.push_back("update");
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
    static SystemRunner runner;
    return runner;
}

Result<proc::Output> run(CommandRunner& runner, const ToolCommand& tool) {
    return runner.run(tool.command).context(fmt::format("Failed to run {}", tool.label));
}

Error failed(const ToolCommand& tool) { return Error(fmt::format("{} failed", tool.label)); }

}  // namespace kx::tools
