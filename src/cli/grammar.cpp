/*
 * Builds the kestrix command tree as plain CommandDef values. Two local helpers make leaf
 * commands, which have arguments only, and groups, which have subcommands only and require one;
 * kestrix_app nests them into the top-level list. Arguments come from flag, option and positional
 * and are refined with chained calls such as many, completes_with, typed, defaults_to, needed and
 * ends_at. The tree has no -h flags and no help subcommands: callers pass it through with_builtins
 * before parsing or printing help.
 */
#include "cli/grammar.h"

#include <utility>

namespace kx::cli {

namespace {

// Shared by the dry_run flags of update, setup and git sync so the three help lines read alike.
constexpr const char* DRY_RUN_HELP = "Print commands without executing";

// A leaf: with no subcommands, the parser gives every non-option word to the positional arguments
// in args, in the order they are declared.
CommandDef command(std::string name, std::string about, std::vector<ArgDef> args = {}) {
    return CommandDef{.name = std::move(name), .about = std::move(about), .subcommands = {}, .args = std::move(args)};
}

// A group has no arguments of its own and sets subcommand_required. If a group ends without a
// subcommand, the parser's finish returns its help page with exit status 2 rather than succeeding.
CommandDef group(std::string name, std::string about, std::vector<CommandDef> subcommands) {
    return CommandDef{.name = std::move(name),
                      .about = std::move(about),
                      .subcommands = std::move(subcommands),
                      .args = {},
                      .subcommand_required = true};
}

}  // namespace

// The order of subcommands here is the order of the help page's Commands section. The order of
// each command's arguments decides its help listing and the order in which its positionals are
// filled. Names only need to be unique within one level: top-level update and self update do not
// clash, because the parser looks up subcommands among the current command's children only.
CommandDef kestrix_app() {
    CommandDef app;
    app.name = "kestrix";
    app.about = "Bash command helpers";
    // In watch, the interval is typed U64, so the parser checks it and records a number. Its
    // default "2" goes through the same check when -n is absent. The first -- ends option parsing,
    // so words such as -la after it go to the required command positional instead of being read as
    // watch's own options.
    app.subcommands = {
        command("update", "Update Python dependencies",
                {
                    positional("packages", "PACKAGES", "Package names or patterns (fuzzy matching). Omit to update all")
                        .many()
                        .completes_with(ValueSource::Packages),
                    flag("dry_run", 0, "dry-run", DRY_RUN_HELP),
                    flag("auto_select", 'y', "",
                         "Run command in non-interactive mode - will auto select the closest matching library"),
                    flag("verbose", 'v', "verbose",
                         "Show output from the underlying dependency manager (cargo/uv/poetry)"),
                }),
        command("setup", "Install project dependencies",
                {
                    flag("frozen", 0, "frozen", "Use frozen/locked install"),
                    flag("rm", 0, "rm", "Remove .venv before install (implies --no-cache)"),
                    flag("dry_run", 0, "dry-run", DRY_RUN_HELP),
                }),
        command("show", "List installed packages",
                {positional("patterns", "PATTERNS", "Filter patterns").many().completes_with(ValueSource::Packages)}),
        group("git", "Git helper commands",
              {command("sync",
                       "Sync repo: checkout default branch, pull, fetch (use --current to sync current branch only)",
                       {
                           flag("current", 0, "current", "Sync current branch only (pull + fetch, no checkout)"),
                           flag("dry_run", 0, "dry-run", DRY_RUN_HELP),
                       })}),
        group("kube", "Kubernetes helper commands",
              {
                  command("kmg", "Describe pod(s) and show Image lines (pod name regex-matched)",
                          {positional("patterns", "PATTERNS",
                                      "Pod name patterns (regex); pod matches if any pattern matches")
                               .many()
                               .completes_with(ValueSource::Pods)}),
                  command("track", "Follow logs from pods matching patterns (persists through restarts)",
                          {
                              positional("patterns", "PATTERNS", "Pod name patterns (regex)")
                                  .many()
                                  .completes_with(ValueSource::Pods),
                              flag("err_only", 0, "err-only", "Only show WARNING/ERROR/CRITICAL log lines and tracebacks"),
                              flag("simple", 0, "simple",
                                   "Use simple output mode with context-switch headers instead of TUI"),
                          }),
              }),
        group("docker", "Docker helper commands",
              {command("build", "Build an image from a Dockerfile",
                       {
                           option("dockerfile", 'f', "dockerfile", "PATH",
                                  "Path to the Dockerfile (default: Dockerfile in current directory)"),
                           option("tag", 't', "tag", "TAG", "Image name and optional tag (e.g. myapp:latest)"),
                           flag("no_cache", 0, "no-cache", "Do not use cache when building"),
                           option("context", 'c', "context", "PATH",
                                  "Build context path (default: directory of the Dockerfile)"),
                       })}),
        command("version", "Print version"),
        command("watch",
                "Run a command repeatedly and highlight output changes (use -- to separate options from command)",
                {
                    option("interval", 'n', "interval", "INTERVAL", "Seconds between runs")
                        .typed(ValueType::U64)
                        .defaults_to("2"),
                    flag("no_diff", 0, "no-diff", "Disable diff highlighting; show raw output only"),
                    positional("command", "COMMAND", "Command and arguments to run (e.g. watch -n 1 -- ls -la)")
                        .many()
                        .needed()
                        .ends_at("--"),
                }),
        group("self", "Self-management commands", {command("update", "Update kestrix to the latest version")}),
    };
    // Returned without built-ins; parse_command_line and root_help apply with_builtins to it
    // themselves.
    return app;
}

}  // namespace kx::cli
