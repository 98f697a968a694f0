#include "cli/app.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/terminal.h"

namespace kx::cli {

namespace {

constexpr const char* DRY_RUN_HELP = "Print commands without executing";

CommandDef command(std::string name, std::string about, std::vector<ArgDef> args = {}) {
    return CommandDef{.name = std::move(name), .about = std::move(about), .subcommands = {}, .args = std::move(args)};
}

CommandDef group(std::string name, std::string about, std::vector<CommandDef> subcommands) {
    return CommandDef{.name = std::move(name),
                      .about = std::move(about),
                      .subcommands = std::move(subcommands),
                      .args = {},
                      .subcommand_required = true};
}

Commands to_commands(const Matches& m) {
    const std::string& top = m.path.at(0);
    const std::string sub = m.path.size() > 1 ? m.path[1] : "";
    if (top == "update")
        return Update{m.list("packages"), m.flag("dry_run"), m.flag("auto_select"), m.flag("verbose")};
    if (top == "setup") return Setup{m.flag("frozen"), m.flag("rm"), m.flag("dry_run")};
    if (top == "show") return Show{m.list("patterns")};
    if (top == "git" && sub == "sync") return Git{GitSync{m.flag("current"), m.flag("dry_run")}};
    if (top == "kube" && sub == "kmg") return Kube{KubeKmg{m.list("patterns")}};
    if (top == "kube" && sub == "track")
        return Kube{KubeTrack{m.list("patterns"), m.flag("err_only"), m.flag("simple")}};
    if (top == "docker" && sub == "build")
        return Docker{DockerBuild{m.value("dockerfile"), m.value("tag"), m.flag("no_cache"), m.value("context")}};
    if (top == "version") return Version{};
    if (top == "watch") {
        auto interval = m.number("interval");
        if (!interval) panic("watch parsed without an interval");
        return Watch{*interval, m.flag("no_diff"), m.list("command")};
    }
    if (top == "self" && sub == "update") return SelfCmd{SelfUpdate{}};
    panic("parsed command has no record: " + top + " " + sub);
}

// Colour only for a terminal, and not when the user turned it off.
bool color_for(int fd) {
    if (!term_query::is_terminal(fd)) return false;
    const auto no_color = env::get("NO_COLOR");
    if (no_color && !no_color->empty()) return false;
    return env::get("TERM").value_or("") != "dumb";
}

Status write_all(std::FILE* stream, const std::string& text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (!written || std::fflush(stream) != 0) return fail(Error::from_errno(errno ? errno : EIO));
    return {};
}

}  // namespace

CommandDef kestrix_app() {
    CommandDef app;
    app.name = "kestrix";
    app.about = "Bash command helpers";
    app.subcommands = {
        command("update", "Update Python dependencies",
                {
                    positional("packages", "PACKAGES", "Package names or patterns (fuzzy matching). Omit to update all")
                        .many(),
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
        command("show", "List installed packages", {positional("patterns", "PATTERNS", "Filter patterns").many()}),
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
                               .many()}),
                  command("track", "Follow logs from pods matching patterns (persists through restarts)",
                          {
                              positional("patterns", "PATTERNS", "Pod name patterns (regex)").many(),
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
    return app;
}

ParseOutcome parse(const std::vector<std::string>& argv, bool color) {
    auto result = parse_command_line(kestrix_app(), argv);
    if (auto* stop = std::get_if<Stop>(&result))
        return ParseExit{stop->status, stop->text.render(color), stop->to_stderr};
    const auto& matches = std::get<Matches>(result);
    if (matches.path.empty()) return std::optional<Commands>{};
    return std::optional<Commands>{to_commands(matches)};
}

std::optional<Commands> parse_or_exit(const std::vector<std::string>& argv) {
    auto result = parse_command_line(kestrix_app(), argv);
    if (auto* stop = std::get_if<Stop>(&result)) {
        const int fd = stop->to_stderr ? 2 : 1;
        std::FILE* stream = stop->to_stderr ? stderr : stdout;
        // Nothing useful can be done if the stream is gone; the status still tells.
        (void)write_all(stream, stop->text.render(color_for(fd)));
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(stop->status);
    }
    const auto& matches = std::get<Matches>(result);
    if (matches.path.empty()) return std::nullopt;
    return to_commands(matches);
}

Status print_top_help() {
    const std::string text = root_help(kestrix_app(), "kestrix").render(color_for(1));
    return write_all(stdout, text).context("Failed to print help");
}

}  // namespace kx::cli
