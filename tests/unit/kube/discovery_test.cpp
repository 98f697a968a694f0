/*
 * Tests for finding pods: turning name patterns into RE2 expressions, picking matching pods out of
 * a kubectl get pods listing, and building the messages shown when the listing fails or times out.
 * Tests also cover should_show_line, which filters log lines and keeps a traceback flag across
 * calls. The patterns from compile_patterns feed match_pod_listing, and the pattern index stored
 * in each PodInfo refers to that list.
 */
#include "commands/kube/track/discovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::kube::track {
namespace {

// A pattern that RE2 accepts is used as is: unanchored and case-sensitive unless it carries (?i).
// A pattern that RE2 rejects, such as "web(" or "*api", becomes a literal that ignores case.
// Either way the result is ok(). "ünï" is a valid expression, so it stays case-sensitive, and an
// empty pattern matches any name.
TEST(PodPatternRegex, ValidExpressionsAreCaseSensitiveSearchesInvalidOnesAreLiteralsIgnoringCase) {
    struct Case {
        std::string pattern;
        std::string name;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"web", "my-web-1", true},           // unanchored
        {"^web-\\d+$", "web-12", true},
        {"^web-\\d+$", "xweb-12", false},
        {"Web", "web-1", false},             // valid, so case-sensitive
        {"(?i)Web", "web-1", true},
        {"web(", "WEB(-1", true},            // invalid: literal, any case
        {"web(", "web-1", false},
        {"a[b", "xA[Bx", true},
        {"*api", "svc-*API-0", true},
        {"*api", "api", false},
        {"ünï", "x-ÜNÏ", false},
        {"(?i)ünï", "x-ÜNÏ", true},          // case folding is Unicode-aware
        {"", "anything", true},
    };
    for (const auto& c : cases) {
        const auto re = pod_pattern_regex(c.pattern);
        ASSERT_TRUE(re->ok()) << c.pattern;
        EXPECT_EQ(RE2::PartialMatch(c.name, *re), c.matches) << c.pattern << " vs " << c.name;
    }
}

// Columns are split on any white space, including U+00A0 and U+3000. Column one is the namespace
// and column two the name, and lines with fewer than two columns are skipped. The "\r" of a "\r\n"
// line ending is dropped. Each pod appears once, with the lowest index among the patterns it
// matches. A pattern that matches nothing leaves no trace.
TEST(MatchPodListing, KeepsPodsInListingOrderWithTheFirstMatchingPattern) {
    const auto patterns = compile_patterns({"api", "web", "api-2", "nothing"});
    const std::string listing =
        "default   web-1   extra columns\n"
        "\n"
        "   \t \n"
        "lonely-token\n"
        "prod api-2\r\n"
        "kube-system coredns-5d\n"
        "\u00a0staging\u3000web-2\u00a0\n"
        "prod api-1";
    auto pods = match_pod_listing(listing, patterns);
    ASSERT_TRUE(pods) << pods.error().message();
    const std::vector<PodInfo> expected = {
        {"default", "web-1", 1},
        {"prod", "api-2", 0},  // api-2 matches patterns 0 and 2: listed once, with 0
        {"staging", "web-2", 1},
        {"prod", "api-1", 0},
    };
    EXPECT_EQ(*pods, expected);
}

// "web other" is not kept, because its name column is "other"; the pattern is checked against the
// second column only.
TEST(MatchPodListing, MatchesOnlyTheNameColumn) {
    auto pods = match_pod_listing("web other\nns web\n", compile_patterns({"web"}));
    ASSERT_TRUE(pods);
    EXPECT_EQ(*pods, (std::vector<PodInfo>{{"ns", "web", 0}}));
}

// The first error is at index 9, since "ns a\nns b" is 9 bytes. The second is at index 3, where
// the truncated sequence starts after "ns ".
TEST(MatchPodListing, FailsWithTheDecoderMessageOnInvalidUtf8) {
    struct Case {
        std::string listing;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"ns a\nns b\xff\n", "invalid utf-8 sequence of 1 bytes from index 9"},
        {"ns \xe2\x82", "incomplete utf-8 byte sequence from index 3"},
    };
    for (const auto& c : cases) {
        auto pods = match_pod_listing(c.listing, compile_patterns({"."}));
        ASSERT_FALSE(pods);
        EXPECT_EQ(pods.error().message(), c.message);
    }
}

// Blank stderr gives just the sentence with its full stop. Otherwise "\n\nkubectl stderr:\n" and
// the text follow, with invalid bytes replaced by U+FFFD. For the login, browser and "must
// authenticate" phrases shown, the hint replaces the full stop. "Authenticate now" alone does not
// bring the hint.
TEST(ListingMessages, FailureCarriesTheHintOrAFullStopAndTheErrorOutput) {
    const std::string hint =
        " Authenticate to your cluster first (e.g. open the login URL in a browser or run your auth command), "
        "then run track again.";
    struct Case {
        std::string stderr_bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", "kubectl get pods failed."},
        {" \n\t\n", "kubectl get pods failed."},
        {"error: You must be logged in to the server (Unauthorized)\n",
         "kubectl get pods failed.\n\nkubectl stderr:\nerror: You must be logged in to the server (Unauthorized)\n"},
        {"Please visit the following URL: x", "kubectl get pods failed" + hint +
                                                  "\n\nkubectl stderr:\nPlease visit the following URL: x"},
        {"error: could not open the browser", "kubectl get pods failed" + hint +
                                                  "\n\nkubectl stderr:\nerror: could not open the browser"},
        {"you must authenticate", "kubectl get pods failed" + hint + "\n\nkubectl stderr:\nyou must authenticate"},
        {"Authenticate now", "kubectl get pods failed.\n\nkubectl stderr:\nAuthenticate now"},
        {"bad \xff byte", "kubectl get pods failed.\n\nkubectl stderr:\nbad \uFFFD byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(listing_failed_message(c.stderr_bytes), c.message) << c.stderr_bytes;
}

// A null or blank stderr leaves the base message alone. The stderr block keeps colour sequences
// but drops the other control sequences, as in the hostile case. The third argument replaces
// "track" in the closing advice.
TEST(ListingMessages, TimeOutAppendsNonBlankErrorOutputAsPlainText) {
    const std::string base =
        "kubectl get pods timed out (15s). If your cluster requires authentication, run your auth command first "
        "(e.g. open the login URL in a browser or run the token command), then run track again.";
    const std::string waiting = "waiting for login\n";
    const std::string blank = "  \n";
    const std::string invalid = "login \xff\n";
    const std::string hostile = "\x1b]52;c;cGF3bmVk\x07Please visit \x1b[1mhttps://x\x1b[0m\x1b[2J\n";
    EXPECT_EQ(listing_timed_out_message(15, nullptr), base);
    EXPECT_EQ(listing_timed_out_message(15, &blank), base);
    EXPECT_EQ(listing_timed_out_message(15, &invalid), base + "\n\nkubectl stderr:\nlogin \uFFFD\n");
    EXPECT_EQ(listing_timed_out_message(15, &waiting), base + "\n\nkubectl stderr:\nwaiting for login\n");
    EXPECT_EQ(listing_timed_out_message(15, &hostile),
              base + "\n\nkubectl stderr:\nPlease visit \x1b[1mhttps://x\x1b[0m\n");
    EXPECT_EQ(listing_timed_out_message(15, &waiting, "kmg"),
              "kubectl get pods timed out (15s). If your cluster requires authentication, run your auth command "
              "first (e.g. open the login URL in a browser or run the token command), then run kmg again."
              "\n\nkubectl stderr:\nwaiting for login\n");
}

// in_traceback starts false for each case and is passed by reference, so a traceback header turns
// on showing the lines after it. Indented lines are shown while it is on. A blank line turns it
// off and is itself hidden. The keywords are error, fatal, critical and warning, matched in any
// case after full Unicode upper-casing, so U+FB00 becomes "FF" and a dotless i becomes "I".
TEST(ShouldShowLine, FollowsTracebacksAndKeywords) {
    struct Case {
        std::string name;
        std::vector<std::string> lines;
        std::vector<bool> shown;
    };
    const std::vector<Case> cases = {
        {"traceback then its exception line, then plain lines hidden again",
         {"starting", "Traceback (most recent call last):", "  File \"a.py\", line 1", "\tx = y",
          "ValueError: bad", "ok"},
         {false, true, true, true, true, false}},
        {"a blank line ends the traceback and is then judged like any line",
         {"Traceback (most recent call last):", "  File \"a.py\"", "", "  indented later"},
         {true, true, false, false}},
        {"keywords in any case; WARN alone is not one",
         {"2024 warn: disk", "Error: x", "errors=3", "fatal", "Critical path", "WARNING", "info"},
         {false, true, true, true, true, true, false}},
        {"full Unicode upper-casing finds keywords behind ligatures and dotless i",
         {"\uFB00atal: boom", "cr\u0131tical", "warn\u0131ng"},
         {true, true, true}},
        {"a traceback header in the middle of a line counts",
         {"log: Traceback (most recent call last): x", " frame"},
         {true, true}},
    };
    for (const auto& c : cases) {
        bool in_traceback = false;
        std::vector<bool> shown;
        for (const auto& line : c.lines) shown.push_back(should_show_line(line, in_traceback));
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

}  // namespace
}  // namespace kx::kube::track
