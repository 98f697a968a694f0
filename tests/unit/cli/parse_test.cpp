// Command lines that parse: each row is the words after "kestrix" and the
// record they must give, field by field.
#include <gtest/gtest.h>

#include "support.h"

namespace kx::cli {
namespace {

using testing::outcome_of;

// expected is the text outcome_of gives for a parsed command: its path, then each field as
// name=value, with strings quoted, unset values shown as none and lists in brackets.
struct Case {
    std::vector<std::string> words;
    std::string expected;
};

// Each row runs under a trace naming its command line, so a failure shows which words produced it.
// EXPECT_EQ lets the remaining rows still run after one fails.
void expect_parses(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("kestrix {}", fmt::join(c.words, " ")));
        EXPECT_EQ(outcome_of(c.words), c.expected);
    }
}

// No words at all give "no command". Every field is printed even when false or empty, so each row
// pins the whole record, defaults included.
TEST(Parse, NoCommandAndPackageCommands) {
    expect_parses({
        {{}, "no command"},
        {{"update"}, "update packages=[] dry_run=false auto_select=false verbose=false"},
        {{"update", "-y", "requests", "numpy"},
         "update packages=['requests', 'numpy'] dry_run=false auto_select=true verbose=false"},
        // Options stand anywhere among the positional words, which keep their order.
        {{"update", "b", "--dry-run", "a", "-v"}, "update packages=['b', 'a'] dry_run=true auto_select=false verbose=true"},
        {{"update", "-yv"}, "update packages=[] dry_run=false auto_select=true verbose=true"},
        {{"update", "-vy", "--dry-run"}, "update packages=[] dry_run=true auto_select=true verbose=true"},
        {{"update", "--verbose"}, "update packages=[] dry_run=false auto_select=false verbose=true"},
        // After "--" everything is a package, dashes and all.
        {{"update", "--", "-x", "--dry-run", "--"},
         "update packages=['-x', '--dry-run', '--'] dry_run=false auto_select=false verbose=false"},
        // Values are taken as given: no trimming, no case folding; "-" is a value.
        {{"update", " Req ", "", "-"}, "update packages=[' Req ', '', '-'] dry_run=false auto_select=false verbose=false"},
        {{"setup"}, "setup frozen=false rm=false dry_run=false"},
        {{"setup", "--dry-run", "--rm", "--frozen"}, "setup frozen=true rm=true dry_run=true"},
        {{"show"}, "show patterns=[]"},
        {{"show", "req", "num"}, "show patterns=['req', 'num']"},
        {{"version"}, "version"},
        {{"self", "update"}, "self update"},
    });
}

// Group subcommands print their group and subcommand as the path; kmg patterns are kept as given,
// and track's flags mix with its positionals as in update.
TEST(Parse, GroupCommands) {
    expect_parses({
        {{"git", "sync"}, "git sync current=false dry_run=false"},
        {{"git", "sync", "--current", "--dry-run"}, "git sync current=true dry_run=true"},
        {{"kube", "kmg"}, "kube kmg patterns=[]"},
        {{"kube", "kmg", "api", "web-.*"}, "kube kmg patterns=['api', 'web-.*']"},
        {{"kube", "track"}, "kube track patterns=[] err_only=false simple=false"},
        {{"kube", "track", "--simple", "api", "--err-only"}, "kube track patterns=['api'] err_only=true simple=true"},
    });
}

// A value option takes the next word, a name=value form, or for short names an attached value with
// or without "=". An unset option shows as none, and an empty value as ''.
TEST(Parse, OptionValuesSeparateOrAttached) {
    expect_parses({
        {{"docker", "build"}, "docker build dockerfile=none tag=none no_cache=false context=none"},
        {{"docker", "build", "-f", "Dockerfile.dev", "-t", "app:1", "--no-cache", "-c", "ctx"},
         "docker build dockerfile='Dockerfile.dev' tag='app:1' no_cache=true context='ctx'"},
        {{"docker", "build", "--tag", "app:1"}, "docker build dockerfile=none tag='app:1' no_cache=false context=none"},
        {{"docker", "build", "--tag=app:1"}, "docker build dockerfile=none tag='app:1' no_cache=false context=none"},
        {{"docker", "build", "-tapp:1"}, "docker build dockerfile=none tag='app:1' no_cache=false context=none"},
        {{"docker", "build", "-t=app:1"}, "docker build dockerfile=none tag='app:1' no_cache=false context=none"},
        // Only the first '=' separates name and value.
        {{"docker", "build", "--dockerfile=a=b", "--context="},
         "docker build dockerfile='a=b' tag=none no_cache=false context=''"},
        {{"docker", "build", "-t", "-"}, "docker build dockerfile=none tag='-' no_cache=false context=none"},
        {{"docker", "build", "--context", "dir with space"},
         "docker build dockerfile=none tag=none no_cache=false context='dir with space'"},
    });
}

// The interval defaults to 2 and accepts a leading plus, leading zeros and the 64-bit maximum.
// Words before "--" can still be the tool's own options, even after the first command word. After
// "--" every word joins the command until a second "--" ends the list.
TEST(Parse, WatchIntervalAndCommandList) {
    expect_parses({
        {{"watch", "ls"}, "watch interval=2 no_diff=false command=['ls']"},
        {{"watch", "-n", "0", "--", "ls", "-la"}, "watch interval=0 no_diff=false command=['ls', '-la']"},
        {{"watch", "-n1", "--no-diff", "date"}, "watch interval=1 no_diff=true command=['date']"},
        {{"watch", "--interval=+5", "date"}, "watch interval=5 no_diff=false command=['date']"},
        {{"watch", "-n", "007", "date"}, "watch interval=7 no_diff=false command=['date']"},
        {{"watch", "-n", "18446744073709551615", "date"},
         "watch interval=18446744073709551615 no_diff=false command=['date']"},
        // An option after the first command word is still the tool's own.
        {{"watch", "ls", "-n", "3"}, "watch interval=3 no_diff=false command=['ls']"},
        // After the separator, option-like words belong to the command.
        {{"watch", "--", "ls", "-n", "1"}, "watch interval=2 no_diff=false command=['ls', '-n', '1']"},
        {{"watch", "ls", "--", "-la"}, "watch interval=2 no_diff=false command=['ls', '-la']"},
        // A second "--" ends the list.
        {{"watch", "--", "ls", "-la", "--"}, "watch interval=2 no_diff=false command=['ls', '-la']"},
        {{"watch", "--", "sh", "-c", "echo hi"}, "watch interval=2 no_diff=false command=['sh', '-c', 'echo hi']"},
    });
}

}  // namespace
}  // namespace kx::cli
