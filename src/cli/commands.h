// The typed record a successful parse yields: which command was given, with
// its fields. Flags not given are false, lists not given are empty, options
// without a default not given are absent; lists keep command-line order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kx::cli {

struct Update {
    std::vector<std::string> packages;
    bool dry_run = false;
    bool auto_select = false;
    bool verbose = false;
};

struct Setup {
    bool frozen = false;
    bool rm = false;
    bool dry_run = false;
};

struct Show {
    std::vector<std::string> patterns;
};

struct GitSync {
    bool current = false;
    bool dry_run = false;
};
using GitCommands = std::variant<GitSync>;
struct Git {
    GitCommands command;
};

struct KubeKmg {
    std::vector<std::string> patterns;
};
struct KubeTrack {
    std::vector<std::string> patterns;
    bool err_only = false;
    bool simple = false;
};
using KubeCommands = std::variant<KubeKmg, KubeTrack>;
struct Kube {
    KubeCommands command;
};

struct DockerBuild {
    std::optional<std::string> dockerfile;
    std::optional<std::string> tag;
    bool no_cache = false;
    std::optional<std::string> context;
};
using DockerCommands = std::variant<DockerBuild>;
struct Docker {
    DockerCommands command;
};

struct Version {};

struct Watch {
    std::uint64_t interval = 2;
    bool no_diff = false;
    std::vector<std::string> command;  // at least one word
};

struct SelfUpdate {};
using SelfCommands = std::variant<SelfUpdate>;
struct SelfCmd {
    SelfCommands command;
};

using Commands = std::variant<Update, Setup, Show, Git, Kube, Docker, Version, Watch, SelfCmd>;

}  // namespace kx::cli
