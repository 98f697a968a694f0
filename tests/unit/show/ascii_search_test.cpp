/*
 * Tests ascii_lines_containing, which returns the lines of a text that contain any of a set of
 * lower-case ASCII needles, ignoring the case of ASCII letters. Each fixed case is checked against
 * both the fast search and reference, a plain per-line lower-and-find search. A seeded random test
 * then compares the fast search and lines_matching against reference. Results are string_views
 * into the text and are copied into strings before comparing.
 */
#include <gtest/gtest.h>

#include <random>

#include "commands/show/ascii_search.h"
#include "commands/show/line_filter.h"
#include "term/utf8.h"
#include "utils/lines.h"

namespace kx::show {
namespace {

using Views = std::vector<std::string_view>;
using Strings = std::vector<std::string>;

// Only A to Z are lowered. Every other byte passes through, including non-ASCII bytes, which
// matches the case folding the fast search is expected to apply.
std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The lines holding a needle, found the slow and obvious way.
Views reference(std::string_view text, const Strings& needles) {
    Views found;
    for (std::string_view line : lines::split(text)) {
        const std::string lowered = ascii_lowered(line);
        for (const auto& needle : needles) {
            // Only the line is lowered, so needles must already be lower-case for a hit.
            if (lowered.find(needle) != std::string::npos) {
                found.push_back(line);
                // The break keeps a line with several hits only once.
                break;
            }
        }
    }
    return found;
}

// Expected lines are held as strings, so the returned views are copied to compare values of the
// same type.
Strings copies(const Views& views) { return Strings(views.begin(), views.end()); }

struct Case {
    const char* what;
    std::string text;
    Strings needles;
    Strings expected;
};

TEST(AsciiLinesContaining, FindsEachMatchingLineOnceInOrder) {
    // The 40-byte pad places hits far from the start of a line and makes lines longer than the
    // short cases, including the one described as shorter than a block.
    const std::string pad(40, '.');
    const Case cases[] = {
        {"letters in either case, other bytes exactly", "A@B\na`b\nX[Y\nx{y\n", {"a@b", "x[y"}, {"A@B", "X[Y"}},
        {"a line with several hits is kept once", "reqREQreq\nnone\nREQ\n", {"req", "eq"}, {"reqREQreq", "REQ"}},
        {"carriage return before the newline dropped, a lone one kept", "a-b\r\nc\rd\r\nlast a-b", {"a-b", "c\rd"},
         {"a-b", "c\rd", "last a-b"}},
        {"a needle never runs into the next line", "abc\ndef\n", {"cd", "c-d"}, {}},
        {"one byte and a long needle side by side", pad + "x\n" + pad + "python-dateutil\n" + pad + "\n",
         {"x", "python-dateutil"}, {pad + "x", pad + "python-dateutil"}},
        {"hits at the very start and the very end", "Zebra" + pad + "\n" + pad + "zebrA", {"zebra"},
         {"Zebra" + pad, pad + "zebrA"}},
        {"non-ASCII bytes are never letters", "ÉCOLE école\nE\xcc\x81" "cole\n", {"cole"},
         {"ÉCOLE école", "E\xcc\x81" "cole"}},
        {"text shorter than a block", "ab\n", {"b"}, {"ab"}},
        {"empty text", "", {"a"}, {}},
        {"no needles", "a\n", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(copies(ascii_lines_containing(c.text, c.needles)), c.expected) << c.what;
        EXPECT_EQ(copies(reference(c.text, c.needles)), c.expected) << "reference: " << c.what;
    }
}

// Listings of short random lines over an alphabet dense in near-misses
// (both cases, the bytes next to the letters, a multi-byte letter, "\r"),
// and needles cut from the text itself, so that hits fall on every place
// of a block and in the tail that no block covers.
TEST(AsciiLinesContaining, AgreesWithLineByLineSearchOnRandomListings) {
    // A fixed seed makes every run draw the same listings, so a failing round can be reproduced.
    std::mt19937 rng(20240611);
    const std::vector<std::string> alphabet = {"a", "A", "b", "B", "z", "Z", "@", "`", "[", "{", "-", ".", " ",
                                               "1", "é", "\r"};
    // pick(n) draws uniformly from 0 to n-1, so n must be at least 1.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const std::size_t line_count = 1 + pick(30);
        for (std::size_t l = 0; l < line_count; ++l) {
            const std::size_t width = pick(70);
            for (std::size_t k = 0; k < width; ++k) text += alphabet[pick(alphabet.size())];
            // Every line except the last ends in a newline, and the last one does so half the
            // time, so texts both with and without a final newline occur.
            if (l + 1 < line_count || pick(2)) text += '\n';
        }
        Strings needles;
        const std::size_t needle_count = 1 + pick(3);
        while (needles.size() < needle_count) {
            // from can equal text.size(), which gives an empty needle that is replaced below. Odd
            // rounds draw needles of 1 to 3 bytes and even rounds 1 to 20.
            const std::size_t from = pick(text.size() + 1), length = 1 + pick(round % 2 ? 3 : 20);
            std::string needle = ascii_lowered(text.substr(std::min(from, text.size()), length));
            // Needles that are empty, hold non-ASCII bytes, or include a carriage return or
            // newline become "ab". This keeps every needle lower-case ASCII and within one line,
            // the same kind of needle the fixed cases use.
            if (needle.empty() || !term::is_ascii(needle) || needle.find_first_of("\r\n") != std::string::npos)
                needle = "ab";
            needles.push_back(needle);
        }
        // ASSERT stops at the first round that disagrees, and the printed text and needles let
        // that round be rebuilt.
        ASSERT_EQ(ascii_lines_containing(text, needles), reference(text, needles))
            << "text: " << ::testing::PrintToString(text) << " needles: " << ::testing::PrintToString(needles);
        // The entry the command uses gives the same lines whichever search it takes.
        ASSERT_EQ(lines_matching(text, needles), reference(text, needles)) << ::testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace kx::show
