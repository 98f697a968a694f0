// Wrong command lines: each must end with status 2 and exactly this text on
// standard error (message, usage of the command reached, the closing hint).
#include <gtest/gtest.h>

#include "support.h"

namespace kx::cli {
namespace {

using testing::outcome_of;

// One row of a table: the words after the program name and the two parts of the error text they
// must produce.
struct Case {
    std::vector<std::string> words;
    std::string message;  // the lines between "error: " and the usage block
    // The usage line of the command the parser had reached, which differs between the top level
    // and each subcommand.
    std::string usage;
};

// Builds the whole expected outcome, for example {"nosuch"} gives "exit 2 stderr\nerror:
// unrecognized subcommand 'nosuch'\n\nUsage: kestrix [COMMAND]\n\nFor more information, try
// '--help'.\n". Blank lines separate the message, the usage and the hint.
std::string expected_text(const Case& c) {
    return fmt::format("exit 2 stderr\nerror: {}\n\nUsage: {}\n\nFor more information, try '--help'.\n", c.message,
                       c.usage);
}

// EXPECT_EQ lets every row run even after one fails. SCOPED_TRACE labels a failure with the full
// command line of its row.
void expect_errors(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("kestrix {}", fmt::join(c.words, " ")));
        EXPECT_EQ(outcome_of(c.words), expected_text(c));
    }
}

// Usage lines shared by many rows; one-off usages are written inline.
constexpr const char* TOP = "kestrix [COMMAND]";
constexpr const char* UPDATE = "kestrix update [OPTIONS] [PACKAGES]...";
constexpr const char* WATCH = "kestrix watch [OPTIONS] <COMMAND>...";
constexpr const char* BUILD = "kestrix docker build [OPTIONS]";

// Through help, the usage reported is that of the command whose subcommand lookup failed, for
// example kube kmg for "kube help kmg x".
TEST(UsageError, UnknownCommands) {
    expect_errors({
        {{"nosuch"}, "unrecognized subcommand 'nosuch'", TOP},
        // Names match exactly: no case folding, no abbreviation.
        {{"SYNC"}, "unrecognized subcommand 'SYNC'", TOP},
        {{"upd"}, "unrecognized subcommand 'upd'", TOP},
        {{"git", "pull"}, "unrecognized subcommand 'pull'", "kestrix git <COMMAND>"},
        {{"help", "nosuch"}, "unrecognized subcommand 'nosuch'", TOP},
        {{"help", "git", "nosuch"}, "unrecognized subcommand 'nosuch'", "kestrix git <COMMAND>"},
        {{"kube", "help", "kmg", "x"}, "unrecognized subcommand 'x'", "kestrix kube kmg [PATTERNS]..."},
    });
}

TEST(UsageError, UnexpectedWords) {
    // Builds the message for an option-like word, which adds a tip to put "--" before it so it is
    // taken as a value.
    const auto tip = [](const std::string& word) {
        return fmt::format("unexpected argument '{}' found\n\n  tip: to pass '{}' as a value, use '-- {}'", word, word,
                           word);
    };
    // Options are rejected when unknown, when clustered with an unknown short flag, or when placed
    // before the subcommand that owns them. A "--" only helps where a positional list can take the
    // word, and an inline value on a flag that takes none has its own message.
    expect_errors({
        {{"update", "--auto-select"}, tip("--auto-select"), UPDATE},
        {{"update", "--dry"}, tip("--dry"), UPDATE},
        {{"update", "-x"}, tip("-x"), UPDATE},
        {{"update", "-yx"}, tip("-yx"), UPDATE},
        {{"--version"}, tip("--version"), TOP},
        {{"git", "--dry-run", "sync"}, tip("--dry-run"), "kestrix git <COMMAND>"},
        // The watched command's own options need the separator.
        {{"watch", "ls", "-la"}, tip("-la"), WATCH},
        {{"watch", "sh", "-c", "--", "echo"}, tip("-c"), WATCH},
        // Plain words where nothing takes them; no tip, "--" would not help.
        {{"version", "x"}, "unexpected argument 'x' found", "kestrix version"},
        {{"git", "sync", "main"}, "unexpected argument 'main' found", "kestrix git sync [OPTIONS]"},
        {{"setup", "--", "--rm"}, "unexpected argument '--rm' found", "kestrix setup [OPTIONS]"},
        // Anything after the word that ends the command list.
        {{"watch", "--", "ls", "--", "x"}, "unexpected argument 'x' found", WATCH},
        {{"watch", "--", "ls", "--", "-n", "1"}, "unexpected argument '-n' found", WATCH},
        {{"watch", "--", "--", "ls"}, "unexpected argument 'ls' found", WATCH},
        {{"setup", "--rm=yes"}, "unexpected value 'yes' for '--rm' found; no more were expected", "kestrix setup [OPTIONS]"},
    });
}

// A "--" or an option-like word after -n or -t is never taken as the option's value. The option is
// reported as having no value, even when a command follows.
TEST(UsageError, MissingValues) {
    expect_errors({
        {{"watch"}, "the following required arguments were not provided:\n  <COMMAND>...", WATCH},
        {{"watch", "-n", "5", "--no-diff"}, "the following required arguments were not provided:\n  <COMMAND>...", WATCH},
        {{"watch", "--"}, "the following required arguments were not provided:\n  <COMMAND>...", WATCH},
        {{"watch", "-n"}, "a value is required for '--interval <INTERVAL>' but none was supplied", WATCH},
        {{"watch", "-n", "--", "ls"}, "a value is required for '--interval <INTERVAL>' but none was supplied", WATCH},
        {{"docker", "build", "-t"}, "a value is required for '--tag <TAG>' but none was supplied", BUILD},
        {{"docker", "build", "--dockerfile"}, "a value is required for '--dockerfile <PATH>' but none was supplied",
         BUILD},
        // An option-like word is not swallowed as the value.
        {{"docker", "build", "-t", "--no-cache"}, "a value is required for '--tag <TAG>' but none was supplied", BUILD},
    });
}

// The reasons read like unsigned integer parsing, so "-1" is an invalid digit.
// 18446744073709551616 is 2^64, one past the largest 64-bit unsigned value, so it is too large.
TEST(UsageError, InvalidInterval) {
    const auto invalid = [](const std::string& value, const std::string& reason) {
        return fmt::format("invalid value '{}' for '--interval <INTERVAL>': {}", value, reason);
    };
    // Shared reason strings, so each row names only the bad value.
    const std::string digit = "invalid digit found in string";
    const std::string large = "number too large to fit in target type";
    expect_errors({
        {{"watch", "-n", "abc", "--", "ls"}, invalid("abc", digit), WATCH},
        {{"watch", "-n", "-1", "--", "ls"}, invalid("-1", digit), WATCH},
        {{"watch", "--interval=-1", "ls"}, invalid("-1", digit), WATCH},
        {{"watch", "-n", " 5", "ls"}, invalid(" 5", digit), WATCH},
        {{"watch", "-n", "1.5", "ls"}, invalid("1.5", digit), WATCH},
        {{"watch", "-n", "+", "ls"}, invalid("+", digit), WATCH},
        {{"watch", "-n", "18446744073709551616", "ls"}, invalid("18446744073709551616", large), WATCH},
        {{"watch", "-n", "", "ls"}, invalid("", "cannot parse integer from empty string"), WATCH},
        {{"watch", "--interval=", "ls"}, invalid("", "cannot parse integer from empty string"), WATCH},
    });
}

// Words are bytes from the operating system: quoted as one line of text,
// an invalid byte as U+FFFD, and no escape sequence reaching the terminal.
TEST(UsageError, WordsThatAreNotTextAreQuotedAsText) {
    // Escape sequences are removed whole. An OSC title sequence and a CSI clear leave 'abc', a
    // clear followed by byte 0xff leaves only U+FFFD, and a colour code inside an inline value
    // leaves 'xy'.
    expect_errors({
        {{"caf\xe9"}, "unrecognized subcommand 'caf\uFFFD'", TOP},
        {{"version", "a\x1b]0;title\x07" "b\x1b[2Jc"}, "unexpected argument 'abc' found", "kestrix version"},
        {{"watch", "-n", "\x1b[2J\xff", "ls"},
         "invalid value '\uFFFD' for '--interval <INTERVAL>': invalid digit found in string", WATCH},
        {{"setup", "--rm=x\x1b[31my"}, "unexpected value 'xy' for '--rm' found; no more were expected",
         "kestrix setup [OPTIONS]"},
    });
}

// A repeated flag is reported under its long name, with the value placeholder when it takes one,
// whichever form was typed. The cluster -yy counts as two uses of -y.
TEST(UsageError, RepeatedArguments) {
    expect_errors({
        {{"setup", "--rm", "--rm"}, "the argument '--rm' cannot be used multiple times", "kestrix setup [OPTIONS]"},
        {{"update", "-yy"}, "the argument '-y' cannot be used multiple times", UPDATE},
        // Short and long forms are the same argument.
        {{"update", "-v", "a", "--verbose"}, "the argument '--verbose' cannot be used multiple times", UPDATE},
        {{"docker", "build", "-t", "a", "--tag=b"}, "the argument '--tag <TAG>' cannot be used multiple times", BUILD},
        {{"watch", "-n", "1", "-n", "2", "ls"}, "the argument '--interval <INTERVAL>' cannot be used multiple times",
         WATCH},
    });
}

}  // namespace
}  // namespace kx::cli
