/*
 * Turns an argument vector into a run command. Completion mode comes first if the environment asks
 * for it. Otherwise group shorthand is expanded, the words are parsed, and the parsed variant is
 * visited so that each alternative calls its command's run function.
 */
#include "dispatch.h"

#include <cstdio>

#include "cli/app.h"
#include "cli/complete.h"
#include "commands/docker/build.h"
#include "commands/git/sync.h"
#include "commands/kube/kmg.h"
#include "commands/kube/track/track.h"
#include "commands/self_cmd/update.h"
#include "commands/setup/setup.h"
#include "commands/show/show.h"
#include "commands/update/update.h"
#include "commands/watch/watch.h"
#include "complete_values.h"
#include "platform/terminal.h"

namespace kx {

namespace {

constexpr const char* VERSION_LINE = "v0.8.8\n";

// Merges several lambdas into one visitor, so std::visit picks the overload matching the
// alternative held.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

Status print_version() {
    std::fputs(VERSION_LINE, stdout);
    // Flushed at once, so the line is out even if the process ends soon after.
    std::fflush(stdout);
    return {};
}

// Group commands (git, kube, docker, self) hold their own variant and are visited a second time.
Status dispatch(const cli::Commands& command) {
    return std::visit(
        Overloaded{
            [](const cli::Update& c) { return update::run(c.packages, c.dry_run, c.auto_select, c.verbose); },
            [](const cli::Setup& c) { return setup::run(c.frozen, c.rm, c.dry_run); },
            [](const cli::Show& c) { return show::run(c.patterns); },
            [](const cli::Git& g) {
                // Git has a single subcommand, so one lambda serves as the whole visitor.
                return std::visit([](const cli::GitSync& c) { return git::sync::run(c.current, c.dry_run); },
                                  g.command);
            },
            [](const cli::Kube& k) {
                return std::visit(Overloaded{
                                      [](const cli::KubeKmg& c) { return kube::kmg::run(c.patterns); },
                                      [](const cli::KubeTrack& c) {
                                          return kube::track::run(c.patterns, c.err_only, c.simple);
                                      },
                                  },
                                  k.command);
            },
            [](const cli::Docker& d) {
                return std::visit(
                    [](const cli::DockerBuild& c) {
                        return docker::build::run(c.dockerfile, c.tag, c.no_cache, c.context);
                    },
                    d.command);
            },
            [](const cli::Version&) { return print_version(); },
            [](const cli::Watch& c) { return watch::run(c.command, c.interval, c.no_diff); },
            [](const cli::SelfCmd& s) {
                return std::visit([](const cli::SelfUpdate&) { return self_cmd::update::run(); }, s.command);
            },
        },
        command);
}

}  // namespace

std::vector<std::string> apply_group_shorthand(std::vector<std::string> argv) {
    // With no element 1 there is no word to examine.
    if (argv.size() < 2) return argv;
    const std::string& word = argv[1];
    const cli::CommandDef app = cli::kestrix_app();
    for (const auto& sub : app.subcommands)
        if (sub.name == word) return argv;
    for (const auto& group : app.subcommands) {
        // Only these groups are searched, in the app's order, and the first one with a matching
        // subcommand is used.
        if (group.name != "git" && group.name != "kube" && group.name != "docker") continue;
        for (const auto& sub : group.subcommands) {
            if (sub.name == word) {
                // For example, ["kestrix", "sync", "--dry-run"] becomes ["kestrix", "git", "sync",
                // "--dry-run"] when sync is a git subcommand.
                argv.insert(argv.begin() + 1, group.name);
                return argv;
            }
        }
    }
    return argv;
}

Status run_command_line(const std::vector<std::string>& argv) {
    // Set by the shell's completion script (or by the user asking for it):
    // the words are to be completed, not parsed.
    if (const auto mode = env::get("KESTRIX_COMPLETE"); mode && !mode->empty())
        return cli::run_completion(*mode, argv, apply_group_shorthand, completion_values);
    const auto command = cli::parse_or_exit(apply_group_shorthand(argv));
    // A parse that yields no command shows the top-level help instead.
    if (!command) return cli::print_top_help();
    return dispatch(*command);
}

}  // namespace kx
