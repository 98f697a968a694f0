// Helpers shared by the command-line tests: a parse outcome as one line of
// text, so a whole table row compares in one assertion.
#pragma once

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/app.h"

namespace kx::cli::testing {

// Puts "kestrix" in front as the program name, so the test tables list only the words typed after
// it.
inline std::vector<std::string> kestrix_argv(const std::vector<std::string>& words) {
    std::vector<std::string> argv{"kestrix"};
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
}

// A present value is shown in single quotes and an absent one as none, so an empty string shows as
// '' and never reads like a missing value.
inline std::string show(const std::optional<std::string>& value) {
    return value ? fmt::format("'{}'", *value) : "none";
}

// Each item is quoted and the items are joined with ", " inside brackets: {"a", "b"} becomes ['a',
// 'b'], and an empty list becomes [].
inline std::string show(const std::vector<std::string>& list) {
    std::vector<std::string> quoted;
    for (const auto& item : list) quoted.push_back(fmt::format("'{}'", item));
    return fmt::format("[{}]", fmt::join(quoted, ", "));
}

// Merges the lambdas into one visitor with every call operator visible, so std::visit picks the
// lambda that matches the alternative. C++20 aggregate deduction infers Fs from the lambdas.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

// std::visit needs a callable for every alternative of Commands, so a new command with no lambda
// here makes this fail to compile rather than go unchecked.
inline std::string describe(const Commands& command) {
    return std::visit(
        Overloaded{
            [](const Update& c) {
                // fmt prints the bool fields as true or false, so the expected rows spell them
                // that way.
                return fmt::format("update packages={} dry_run={} auto_select={} verbose={}", show(c.packages),
                                   c.dry_run, c.auto_select, c.verbose);
            },
            [](const Setup& c) {
                return fmt::format("setup frozen={} rm={} dry_run={}", c.frozen, c.rm, c.dry_run);
            },
            [](const Show& c) { return fmt::format("show patterns={}", show(c.patterns)); },
            [](const Git& g) {
                // std::get throws std::bad_variant_access if the git command holds anything but
                // GitSync, so an unhandled git subcommand fails the test loudly.
                const auto& c = std::get<GitSync>(g.command);
                return fmt::format("git sync current={} dry_run={}", c.current, c.dry_run);
            },
            [](const Kube& k) {
                // get_if checks for KubeKmg without throwing. Any other value is read as
                // KubeTrack, and that std::get throws if it is neither.
                if (const auto* c = std::get_if<KubeKmg>(&k.command))
                    return fmt::format("kube kmg patterns={}", show(c->patterns));
                const auto& c = std::get<KubeTrack>(k.command);
                return fmt::format("kube track patterns={} err_only={} simple={}", show(c.patterns), c.err_only,
                                   c.simple);
            },
            [](const Docker& d) {
                const auto& c = std::get<DockerBuild>(d.command);
                // The string fields go through show(), so they are quoted in the same way as in
                // the other commands.
                return fmt::format("docker build dockerfile={} tag={} no_cache={} context={}", show(c.dockerfile),
                                   show(c.tag), c.no_cache, show(c.context));
            },
            [](const Version&) { return std::string("version"); },
            [](const Watch& c) {
                return fmt::format("watch interval={} no_diff={} command={}", c.interval, c.no_diff, show(c.command));
            },
            [](const SelfCmd&) { return std::string("self update"); },
        },
        command);
}

// "no command", the command's description, or "exit <status> <stream>" and the text.
inline std::string describe(const ParseOutcome& outcome) {
    // The text starts on its own line after the status and stream name, so a whole help or error
    // message is compared byte for byte.
    if (const auto* exit = std::get_if<ParseExit>(&outcome))
        return fmt::format("exit {} {}\n{}", exit->status, exit->to_stderr ? "stderr" : "stdout", exit->text);
    // Any outcome that is not a ParseExit holds an optional command. An empty optional means
    // parsing succeeded with no command chosen.
    const auto& command = std::get<std::optional<Commands>>(outcome);
    return command ? describe(*command) : "no command";
}

// The outcome of `kestrix <words>` as describe() shows it.
inline std::string outcome_of(const std::vector<std::string>& words, bool color = false) {
    // color defaults to false, so the expected texts hold no escape sequences.
    return describe(parse(kestrix_argv(words), color));
}

}  // namespace kx::cli::testing
