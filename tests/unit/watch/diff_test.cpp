/*
 * Tests the watch command's diffing: diff_lines and diff_chars on hand-written cases, the
 * Aligner's common subsequences on random input checked against a plain dynamic-programming table,
 * and the Differ's line diff rebuilding both texts. Expected and actual entries are compared as
 * strings made by show, so a failure prints the whole sequence. The random tests use fixed seeds,
 * so a failing round comes back the same on every run.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/watch/diff.h"
#include "commands/watch/lcs.h"

namespace {

using kx::watch::Aligner;
using kx::watch::DiffEntry;
using kx::watch::DiffKind;

// One-letter aliases keep the expected-entry tables readable.
constexpr auto R = DiffKind::Removed;
constexpr auto U = DiffKind::Unchanged;
constexpr auto A = DiffKind::Added;

struct Case {
    const char* name;
    std::string old_text;
    std::string new_text;
    std::vector<DiffEntry> expected;
};

// Renders each entry as a '-', '+' or ' ' prefix, then its text, then '|'. For example,
// {U,"a"},{R,"b"} becomes " a|-b|", so empty lines stay visible.
std::string show(const std::vector<DiffEntry>& entries) {
    std::string text;
    for (const auto& e : entries) {
        text += e.kind == R ? "-" : e.kind == A ? "+" : " ";
        text += e.text;
        text += '|';
    }
    return text;
}

// Lines are split on '\n' alone: empty text is one empty line, a trailing line feed adds an empty
// line, and '\r' stays in the line. Within a changed block, removed lines come before added ones.
TEST(DiffLines, SmallCases) {
    const std::vector<Case> cases = {
        {"both empty: one empty line each", "", "", {{U, ""}}},
        {"identical", "a\nb", "a\nb", {{U, "a"}, {U, "b"}}},
        {"one line changed in the middle", "a\nb\nc", "a\nX\nc", {{U, "a"}, {R, "b"}, {A, "X"}, {U, "c"}}},
        {"removed come before added in a block", "a\nb\nc\nd", "a\nX\nY\nd",
         {{U, "a"}, {R, "b"}, {R, "c"}, {A, "X"}, {A, "Y"}, {U, "d"}}},
        {"more added than removed", "a\nb", "a\nX\nY\nZ", {{U, "a"}, {R, "b"}, {A, "X"}, {A, "Y"}, {A, "Z"}}},
        {"a trailing line feed is one more empty line", "a\n", "a", {{U, "a"}, {R, ""}}},
        {"new lines at the start", "c", "a\nb\nc", {{A, "a"}, {A, "b"}, {U, "c"}}},
        {"all different", "a\nb", "c\nd", {{R, "a"}, {R, "b"}, {A, "c"}, {A, "d"}}},
        {"repeated lines keep the longest match", "x\na\nx\nx", "a\nx\nx\nb",
         {{R, "x"}, {U, "a"}, {U, "x"}, {U, "x"}, {A, "b"}}},
        {"carriage returns are part of the line", "a\r\nb", "a\nb", {{R, "a\r"}, {A, "a"}, {U, "b"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(kx::watch::diff_lines(c.old_text, c.new_text)), show(c.expected)) << c.name;
}

// Characters are whole UTF-8 sequences. Each byte that does not form a complete sequence is its
// own entry.
TEST(DiffChars, SmallCasesCountCharactersNotBytes) {
    const std::vector<Case> cases = {
        {"seconds ticking", "12:30:59", "12:31:00",
         {{U, "1"}, {U, "2"}, {U, ":"}, {U, "3"}, {R, "0"}, {A, "1"}, {U, ":"}, {R, "5"}, {R, "9"}, {A, "0"}, {A, "0"}}},
        {"inserted word", "ab", "aXYb", {{U, "a"}, {A, "X"}, {A, "Y"}, {U, "b"}}},
        {"empty old line", "", "hé", {{A, "h"}, {A, "é"}}},
        {"empty new line", "hé", "", {{R, "h"}, {R, "é"}}},
        {"two-byte characters sharing a lead byte", "é", "è", {{R, "é"}, {A, "è"}}},
        {"three- and four-byte characters", "日本🙂", "日🙃本🙂",
         {{U, "日"}, {A, "🙃"}, {U, "本"}, {U, "🙂"}}},
        {"a stray continuation byte stands alone", "a\x80" "b", "ab", {{U, "a"}, {R, "\x80"}, {U, "b"}}},
        {"a cut-off sequence splits into single bytes", "\xe6\x97", "\xe6\x97\xa5",
         {{R, "\xe6"}, {R, "\x97"}, {A, "\xe6\x97\xa5"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(kx::watch::diff_chars(c.old_text, c.new_text)), show(c.expected)) << c.name;
}

// Length of a longest common subsequence by the textbook table.
std::size_t lcs_length(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    // t[i][j] is the common-subsequence length of the first i items of a and the first j of b. Row
    // and column 0 stay 0. For a={1,2} and b={2}: t[1][1]=0, t[2][1]=t[1][0]+1=1.
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    return t[a.size()][b.size()];
}

// keep must be at least as long as seq. The first random test asserts equal sizes before calling
// this.
std::vector<std::uint32_t> kept(const std::vector<std::uint32_t>& seq, const std::vector<std::uint8_t>& keep) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < seq.size(); ++i)
        if (keep[i]) out.push_back(seq[i]);
    return out;
}

// Random pairs, some derived from each other by a few edits, over small
// alphabets (many repeats) and large ones (many ids on one side only), with
// lengths past one and two machine words of columns. With a tiny matrix
// budget every problem is halved down to single rows.
TEST(Aligner, KeepsALongestCommonSubsequenceOnRandomInput) {
    std::mt19937 rng(20240611);
    // The large budget lets each problem be solved directly. The budget of 6 forces the halving
    // path on the same kind of input.
    for (std::size_t budget : {std::size_t{1} << 20, std::size_t{6}}) {
        Aligner aligner;
        aligner.set_matrix_budget(budget);
        for (int round = 0; round < 1500; ++round) {
            // Above 256 ids the masks are built per range: ids 0 and 1 come
            // often enough there to get stored masks, the rest are rare.
            const std::uint32_t alphabet = std::vector<std::uint32_t>{2, 3, 5, 26, 200, 300, 5000}[round % 7];
            auto draw = [&]() -> std::uint32_t {
                // At alphabet 300, three draws in four give 0 or 1, and the rest spread over all
                // 300 ids.
                if (alphabet == 300 && rng() % 4 != 0) return rng() % 2;
                return rng() % alphabet;
            };
            const std::size_t n = rng() % 160, m_hint = rng() % 160;
            std::vector<std::uint32_t> a(n), b;
            for (auto& x : a) x = draw();
            // Even rounds draw an unrelated b. Odd rounds copy a and make up to 7 random deletions
            // or insertions, so long common runs appear.
            if (round % 2 == 0) {
                for (std::size_t j = 0; j < m_hint; ++j) b.push_back(draw());
            } else {
                b = a;
                for (int edits = rng() % 8; edits > 0 && !b.empty(); --edits) {
                    const std::size_t at = rng() % b.size();
                    if (rng() % 2) b.erase(b.begin() + at);
                    else b.insert(b.begin() + at, draw());
                }
            }
            const auto& result = aligner.align(a, b, alphabet);
            ASSERT_EQ(result.keep_a.size(), a.size());
            ASSERT_EQ(result.keep_b.size(), b.size());
            const auto common_a = kept(a, result.keep_a);
            // Equal kept sequences show that the marks pick a common subsequence of a and b.
            ASSERT_EQ(common_a, kept(b, result.keep_b)) << "round " << round << " budget " << budget;
            // Matching the table's length shows that this common subsequence is a longest one.
            ASSERT_EQ(common_a.size(), lcs_length(a, b)) << "round " << round << " budget " << budget;
        }
    }
}

// The byte-level shortcut used for plain ASCII lines keeps a longest common
// subsequence too: as many bytes of b as the table says, and they appear in
// that order in a. Lengths cross the 64- and 128-column variants and the
// fallback past them.
TEST(Aligner, KeptBytesMarkALongestCommonSubsequenceOfB) {
    std::mt19937 rng(99);
    Aligner aligner;
    for (int round = 0; round < 1500; ++round) {
        // Characters start at ' ', so even 90 letters stay within printable ASCII.
        const int letters = std::vector<int>{2, 4, 26, 90}[round % 4];
        auto random_text = [&](std::size_t length) {
            std::string text;
            for (std::size_t k = 0; k < length; ++k) text += static_cast<char>(' ' + rng() % letters);
            return text;
        };
        const std::string a = random_text(rng() % 220), b = random_text(rng() % 220);
        // Only b gets marks here, so the common bytes are checked against a below by a greedy
        // forward search.
        const auto& kept = aligner.kept_bytes(a, b);
        ASSERT_EQ(kept.size(), b.size());
        std::string common;
        for (std::size_t j = 0; j < b.size(); ++j)
            if (kept[j]) common += b[j];
        std::size_t at = 0;
        for (char c : common) {
            // Each kept byte must be found after the previous match, which proves they appear in a
            // in the same order.
            at = a.find(c, at);
            ASSERT_NE(at, std::string::npos) << "round " << round;
            ++at;
        }
        // The bytes are all ASCII here, so they convert to the same ids on either side.
        const std::vector<std::uint32_t> ids_a(a.begin(), a.end()), ids_b(b.begin(), b.end());
        ASSERT_EQ(common.size(), lcs_length(ids_a, ids_b)) << "round " << round;
    }
}

// The entries of a line diff rebuild both texts, and no added entry is ever
// directly followed by a removed one.
TEST(DiffLines, EntriesRebuildBothTextsWithRemovedFirst) {
    std::mt19937 rng(7);
    // One Differ is reused across every round, so each diff must not depend on data left over from
    // the previous round.
    kx::watch::Differ differ;
    for (int round = 0; round < 300; ++round) {
        auto random_text = [&] {
            std::string text;
            for (std::size_t k = rng() % 40; k > 0; --k) {
                text += static_cast<char>('a' + rng() % 4);
                if (rng() % 3 == 0) text += '\n';
            }
            return text;
        };
        const std::string old_text = random_text(), new_text = random_text();
        std::string rebuilt_old, rebuilt_new;
        const auto& entries = differ.lines(old_text, new_text);
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const auto& e = entries[k];
            // Entries that are not added belong to the old text and entries that are not removed
            // belong to the new text. Joining each with '\n' adds one line feed at the end, hence
            // the "+ \"\\n\"" in the checks below.
            if (e.kind != A) (rebuilt_old += e.text) += '\n';
            if (e.kind != R) (rebuilt_new += e.text) += '\n';
            if (k > 0) {
                // An added entry directly followed by a removed one would break the
                // removed-before-added order within a block.
                ASSERT_FALSE(entries[k - 1].kind == A && e.kind == R) << show(entries);
            }
        }
        EXPECT_EQ(rebuilt_old, old_text + "\n");
        EXPECT_EQ(rebuilt_new, new_text + "\n");
    }
}

}  // namespace
