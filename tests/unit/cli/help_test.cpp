// Help pages, compared whole, and the many ways to reach them.
#include <gtest/gtest.h>

#include "support.h"

namespace kx::cli {
namespace {

using testing::outcome_of;

// Pages are compared byte for byte, so any change to a description, the order of entries or the
// column width in the grammar must be copied into these strings.
const std::string TOP_HELP =
    "Bash command helpers\n"
    "\n"
    "Usage: kestrix [COMMAND]\n"
    "\n"
    "Commands:\n"
    "  update   Update Python dependencies\n"
    "  setup    Install project dependencies\n"
    "  show     List installed packages\n"
    "  git      Git helper commands\n"
    "  kube     Kubernetes helper commands\n"
    "  docker   Docker helper commands\n"
    "  version  Print version\n"
    "  watch    Run a command repeatedly and highlight output changes (use -- to separate options from command)\n"
    "  self     Self-management commands\n"
    "  help     Print this message or the help of the given subcommand(s)\n"
    "\n"
    "Options:\n"
    "  -h, --help  Print help\n";

// Options with no short form are indented six spaces so that their names line up with the long
// names in "-v, --verbose" rows; -y has no long form and is padded so all descriptions start in
// one column.
const std::string UPDATE_HELP =
    "Update Python dependencies\n"
    "\n"
    "Usage: kestrix update [OPTIONS] [PACKAGES]...\n"
    "\n"
    "Arguments:\n"
    "  [PACKAGES]...  Package names or patterns (fuzzy matching). Omit to update all\n"
    "\n"
    "Options:\n"
    "      --dry-run  Print commands without executing\n"
    "  -y             Run command in non-interactive mode - will auto select the closest matching library\n"
    "  -v, --verbose  Show output from the underlying dependency manager (cargo/uv/poetry)\n"
    "  -h, --help     Print help\n";

// Required positionals show as <NAME>... and optional ones as [NAME]...; the interval row carries
// its default, 2, at the end.
const std::string WATCH_HELP =
    "Run a command repeatedly and highlight output changes (use -- to separate options from command)\n"
    "\n"
    "Usage: kestrix watch [OPTIONS] <COMMAND>...\n"
    "\n"
    "Arguments:\n"
    "  <COMMAND>...               Command and arguments to run (e.g. watch -n 1 -- ls -la)\n"
    "\n"
    "Options:\n"
    "  -n, --interval <INTERVAL>  Seconds between runs [default: 2]\n"
    "      --no-diff              Disable diff highlighting; show raw output only\n"
    "  -h, --help                 Print help\n";

// Value options show their placeholder after the names, and the description column widens to fit
// the longest such entry.
const std::string DOCKER_BUILD_HELP =
    "Build an image from a Dockerfile\n"
    "\n"
    "Usage: kestrix docker build [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  -f, --dockerfile <PATH>  Path to the Dockerfile (default: Dockerfile in current directory)\n"
    "  -t, --tag <TAG>          Image name and optional tag (e.g. myapp:latest)\n"
    "      --no-cache           Do not use cache when building\n"
    "  -c, --context <PATH>     Build context path (default: directory of the Dockerfile)\n"
    "  -h, --help               Print help\n";

// A group page lists its subcommands plus a generated help entry, and its usage ends in <COMMAND>.
const std::string GIT_HELP =
    "Git helper commands\n"
    "\n"
    "Usage: kestrix git <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  sync  Sync repo: checkout default branch, pull, fetch (use --current to sync current branch only)\n"
    "  help  Print this message or the help of the given subcommand(s)\n"
    "\n"
    "Options:\n"
    "  -h, --help  Print help\n";

const std::string GIT_SYNC_HELP =
    "Sync repo: checkout default branch, pull, fetch (use --current to sync current branch only)\n"
    "\n"
    "Usage: kestrix git sync [OPTIONS]\n"
    "\n"
    "Options:\n"
    "      --current  Sync current branch only (pull + fetch, no checkout)\n"
    "      --dry-run  Print commands without executing\n"
    "  -h, --help     Print help\n";

// The help subcommand has a page of its own, reached through "help help" and "help -h".
const std::string HELP_HELP =
    "Print this message or the help of the given subcommand(s)\n"
    "\n"
    "Usage: kestrix help [COMMAND]...\n"
    "\n"
    "Arguments:\n"
    "  [COMMAND]...  Print help for the subcommand(s)\n"
    "\n"
    "Options:\n"
    "  -h, --help    Print help\n";

// A command without positionals has no Arguments section.
const std::string VERSION_HELP =
    "Print version\n"
    "\n"
    "Usage: kestrix version\n"
    "\n"
    "Options:\n"
    "  -h, --help  Print help\n";

// page refers to one of the constants above, which live for the whole program, so the reference
// outlives every Case.
struct Case {
    std::vector<std::string> words;
    const std::string& page;
};

TEST(Help, PagesOnStandardOutputWithStatusZero) {
    // Each page is reached by -h or --help after the command path, by help before the path, or by
    // help inside a group before the subcommand, and every route must give the same bytes.
    const std::vector<Case> cases = {
        {{"--help"}, TOP_HELP},
        {{"-h"}, TOP_HELP},
        {{"help"}, TOP_HELP},
        // Help wins over the words after it, which are not even looked at.
        {{"-h", "sync"}, TOP_HELP},
        {{"--help", "nosuch"}, TOP_HELP},
        {{"update", "--help"}, UPDATE_HELP},
        {{"update", "-h"}, UPDATE_HELP},
        {{"help", "update"}, UPDATE_HELP},
        {{"update", "-yh"}, UPDATE_HELP},
        {{"update", "pkg", "--dry-run", "-h"}, UPDATE_HELP},
        {{"watch", "--help"}, WATCH_HELP},
        // The required command list is not asked for when help is.
        {{"watch", "-n", "5", "-h"}, WATCH_HELP},
        {{"help", "watch"}, WATCH_HELP},
        {{"docker", "build", "--help"}, DOCKER_BUILD_HELP},
        {{"help", "docker", "build"}, DOCKER_BUILD_HELP},
        {{"docker", "help", "build"}, DOCKER_BUILD_HELP},
        {{"git", "--help"}, GIT_HELP},
        {{"git", "help"}, GIT_HELP},
        {{"help", "git"}, GIT_HELP},
        {{"git", "sync", "-h"}, GIT_SYNC_HELP},
        {{"git", "help", "sync"}, GIT_SYNC_HELP},
        {{"help", "git", "sync"}, GIT_SYNC_HELP},
        {{"help", "help"}, HELP_HELP},
        {{"help", "-h"}, HELP_HELP},
        {{"version", "--help"}, VERSION_HELP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("kestrix {}", fmt::join(c.words, " ")));
        // outcome_of puts the status and stream on the first line, so the page must follow that
        // line exactly.
        EXPECT_EQ(outcome_of(c.words), "exit 0 stdout\n" + c.page);
    }
}

TEST(Help, GroupAloneShowsItsHelpAsAnError) {
    // A group named without a subcommand prints its help page as an error: status 2 on standard
    // error instead of 0 on standard output.
    EXPECT_EQ(outcome_of({"git"}), "exit 2 stderr\n" + GIT_HELP);
    for (const std::string group : {"kube", "docker", "self"}) {
        SCOPED_TRACE(group);
        const auto page = outcome_of({group, "--help"});
        ASSERT_TRUE(page.starts_with("exit 0 stdout\n"));
        // The expected page is the group's own --help output minus that first line, so this holds
        // for each group without writing out each page.
        EXPECT_EQ(outcome_of({group}), "exit 2 stderr\n" + page.substr(std::string("exit 0 stdout\n").size()));
        EXPECT_NE(page.find(fmt::format("Usage: kestrix {} <COMMAND>\n", group)), std::string::npos);
    }
}

TEST(Help, TopLevelHelpMatchesDashDashHelp) {
    // root_help builds the page directly, and its plain form must equal what --help prints.
    EXPECT_EQ(root_help(kestrix_app(), "kestrix").plain(), TOP_HELP);
}

TEST(Help, ColourMarksHeadingsLiteralsAndOffendingWords) {
    // With colour, headings are bold and underlined, and the command path and option names are
    // bold; placeholders and descriptions stay plain.
    EXPECT_EQ(outcome_of({"watch", "--help"}, true),
              "exit 0 stdout\n"
              "Run a command repeatedly and highlight output changes (use -- to separate options from command)\n"
              "\n"
              "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mkestrix watch\x1b[0m [OPTIONS] <COMMAND>...\n"
              "\n"
              "\x1b[1m\x1b[4mArguments:\x1b[0m\n"
              "  <COMMAND>...               Command and arguments to run (e.g. watch -n 1 -- ls -la)\n"
              "\n"
              "\x1b[1m\x1b[4mOptions:\x1b[0m\n"
              "  \x1b[1m-n\x1b[0m, \x1b[1m--interval\x1b[0m <INTERVAL>  Seconds between runs [default: 2]\n"
              "      \x1b[1m--no-diff\x1b[0m              Disable diff highlighting; show raw output only\n"
              "  \x1b[1m-h\x1b[0m, \x1b[1m--help\x1b[0m                 Print help\n");
    // An error colours its label bold red, the offending word yellow and the suggested '-- --x'
    // green, and ends by pointing to --help in bold.
    EXPECT_EQ(outcome_of({"update", "--x"}, true),
              "exit 2 stderr\n"
              "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[33m--x\x1b[0m' found\n"
              "\n"
              "  \x1b[32mtip:\x1b[0m to pass '\x1b[33m--x\x1b[0m' as a value, use '\x1b[32m-- --x\x1b[0m'\n"
              "\n"
              "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mkestrix update\x1b[0m [OPTIONS] [PACKAGES]...\n"
              "\n"
              "For more information, try '\x1b[1m--help\x1b[0m'.\n");
}

}  // namespace
}  // namespace kx::cli
