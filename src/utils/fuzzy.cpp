/*
 * Scores how well a pattern matches a name as a subsequence and ranks names by that score.
 * Matcher::fill decodes a name and rejects it early when the pattern is not a subsequence.
 * Otherwise it fills a table with one row per pattern code point and one column per name code
 * point. score reads the best cell of the last row, and align walks back from that cell to find
 * the matched positions. The buffers are members reused for every name, so the table only
 * describes the name last passed to score or align.
 */
#include "utils/fuzzy.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include <utf8proc.h>

#include "term/utf8.h"

namespace kx::fuzzy {

namespace {

constexpr int NONE = INT_MIN / 4;  // no alignment ends here; far from overflow when added to

enum class CharClass : std::uint8_t { Separator, Lower, Upper, Letter, Digit };

CharClass classify(char32_t c) {
    if (c < 0x80) {
        if (c >= 'a' && c <= 'z') return CharClass::Lower;
        if (c >= 'A' && c <= 'Z') return CharClass::Upper;
        if (c >= '0' && c <= '9') return CharClass::Digit;
        // Every other ASCII code point, punctuation and space included, counts as a separator.
        return CharClass::Separator;
    }
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_LL: return CharClass::Lower;
        case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LT: return CharClass::Upper;
        case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: return CharClass::Letter;
        case UTF8PROC_CATEGORY_ND: return CharClass::Digit;
        default: return CharClass::Separator;
    }
}

// Rewards the first character, one after a separator, a lower-to-upper step and the start of a
// digit run; in "fooBar2", f, B and 2 earn bonuses.
int bonus(std::optional<CharClass> previous, CharClass current) {
    if (!previous) return BONUS_HEAD;
    if (current == CharClass::Separator) return 0;
    if (*previous == CharClass::Separator) return BONUS_WORD_BREAK;
    if (*previous == CharClass::Lower && current == CharClass::Upper) return BONUS_CAMEL;
    if (*previous != CharClass::Digit && current == CharClass::Digit) return BONUS_CAMEL;
    return 0;
}

char32_t lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

// Code points of `text`; a byte that is not valid UTF-8 stands for itself.
void decode(std::string_view text, std::vector<char32_t>& out) {
    out.clear();
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out.push_back(byte);
            ++pos;
            continue;
        }
        const term::Utf8Char c = term::decode_utf8(text.substr(pos));
        if (c.status != term::Utf8Char::Status::Ok) {
            out.push_back(byte);
            ++pos;
        } else {
            out.push_back(c.code_point);
            pos += c.bytes;
        }
    }
}

}  // namespace

Matcher::Matcher(std::string_view pattern) {
    decode(pattern, pattern_);
    // Smart case: any uppercase letter in the pattern makes matching exact; otherwise both sides
    // are compared lowercased.
    case_sensitive_ = std::ranges::any_of(pattern_, [](char32_t c) {
        return c < 0x80 ? (c >= 'A' && c <= 'Z') : utf8proc_isupper(static_cast<utf8proc_int32_t>(c));
    });
    pattern_cmp_ = pattern_;
    if (!case_sensitive_) std::ranges::transform(pattern_cmp_, pattern_cmp_.begin(), lower);
}

int Matcher::char_score(std::size_t j, std::size_t i) const {
    int score = MATCH + bonus_[i] * (j == 0 ? FIRST_CHAR_MULTIPLIER : 1);
    // pattern_ and name_ keep their original case, so a pairing made only through lowercasing pays
    // CASE_MISMATCH; in case-sensitive mode the two are always equal here.
    if (name_[i] != pattern_[j]) score += CASE_MISMATCH;
    return score;
}

bool Matcher::fill(std::string_view name) {
    decode(name, name_);
    const std::size_t n = name_.size(), m = pattern_.size();
    if (m == 0) return true;
    if (m > n) return false;

    name_cmp_ = name_;
    if (!case_sensitive_) std::ranges::transform(name_cmp_, name_cmp_.begin(), lower);
    // Most names fail here, before any table is filled.
    std::size_t found = 0;
    // A greedy left-to-right scan is enough to prove a subsequence exists.
    for (std::size_t i = 0; i < n && found < m; ++i)
        if (name_cmp_[i] == pattern_cmp_[found]) ++found;
    if (found < m) return false;

    bonus_.resize(n);
    std::optional<CharClass> previous;
    for (std::size_t i = 0; i < n; ++i) {
        CharClass current = classify(name_[i]);
        bonus_[i] = static_cast<std::int8_t>(bonus(previous, current));
        previous = current;
    }

    // table_[j * n + i] holds the best score for pattern[0..j] with pattern[j] paired to name[i],
    // or NONE where no such pairing exists.
    table_.assign(m * n, NONE);
    for (std::size_t i = 0; i < n; ++i)
        if (name_cmp_[i] == pattern_cmp_[0]) table_[i] = char_score(0, i);
    for (std::size_t j = 1; j < m; ++j) {
        const int* prev = &table_[(j - 1) * n];
        int* row = &table_[j * n];
        // Best score of the row above ending two or more places back, with
        // the cost of the gap from there to here already taken off.
        int gap = NONE;
        // Starts at i = j because pattern[j] needs j earlier name positions; the row above is NONE
        // before that, so the running gap loses nothing.
        for (std::size_t i = j; i < n; ++i) {
            // Updated before the mismatch check so the gap keeps growing across unmatched
            // positions; from k = i - 2 it costs GAP_START plus one GAP_EXTENSION per further
            // step. For "ab" in "axb", cell (1, 2) is cell (0, 0) + GAP_START + char_score(1, 2).
            if (i >= 2) gap = std::max(gap + GAP_EXTENSION, prev[i - 2] + GAP_START);
            if (name_cmp_[i] != pattern_cmp_[j]) continue;
            int best = std::max(prev[i - 1] + CONSECUTIVE, gap);
            // Sums built on NONE stay near it, so anything at or below NONE / 2 means there is no
            // path and the cell stays NONE.
            if (best > NONE / 2) row[i] = best + char_score(j, i);
        }
    }
    return true;
}

int Matcher::best_end() const {
    const std::size_t n = name_.size(), m = pattern_.size();
    auto last = table_.begin() + static_cast<std::ptrdiff_t>((m - 1) * n);
    // max_element returns the first of equal maxima, so ties pick the earliest end.
    return static_cast<int>(std::max_element(last, last + static_cast<std::ptrdiff_t>(n)) - last);
}

std::optional<int> Matcher::score(std::string_view name) {
    if (!fill(name)) return std::nullopt;
    if (pattern_.empty()) return 0;
    return table_[(pattern_.size() - 1) * name_.size() + static_cast<std::size_t>(best_end())];
}

std::optional<Alignment> Matcher::align(std::string_view name) {
    if (!fill(name)) return std::nullopt;
    const std::size_t n = name_.size(), m = pattern_.size();
    Alignment result;
    if (m == 0) return result;
    result.positions.resize(m);
    // Positions are code point indices into the decoded name, not byte offsets.
    std::size_t i = static_cast<std::size_t>(best_end());
    result.score = table_[(m - 1) * n + i];
    // Walk back through the table: each pairing came either straight from
    // the place before it or across a gap; find which one gives its score.
    for (std::size_t j = m - 1;; --j) {
        result.positions[j] = i;
        if (j == 0) break;
        const int need = table_[j * n + i] - char_score(j, i);
        const int* prev = &table_[(j - 1) * n];
        // A consecutive step is tried before any gap, so ties resolve toward adjacent matches.
        if (prev[i - 1] > NONE / 2 && prev[i - 1] + CONSECUTIVE == need) {
            i -= 1;
            continue;
        }
        // k starts at i - 2 and goes down, the same gap cost fill used; the nearest earlier cell
        // whose score fits is taken.
        for (std::size_t k = i - 1; k-- > 0;) {
            int gap_cost = GAP_START + static_cast<int>(i - k - 2) * GAP_EXTENSION;
            if (prev[k] > NONE / 2 && prev[k] + gap_cost == need) {
                i = k;
                break;
            }
        }
    }
    return result;
}

std::vector<std::string> fuzzy_match(const std::vector<std::string>& packages, std::string_view pattern) {
    Matcher matcher(pattern);
    std::vector<std::pair<int, const std::string*>> scored;
    for (const auto& name : packages)
        if (auto s = matcher.score(name)) scored.emplace_back(*s, &name);
    // Higher scores come first and equal scores keep their input order; names that do not match
    // are left out.
    std::ranges::stable_sort(scored, [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> names;
    names.reserve(scored.size());
    for (const auto& [score, name] : scored) names.push_back(*name);
    return names;
}

std::vector<std::string> gather_candidates(const std::vector<std::string>& packages,
                                           const std::vector<std::string>& patterns) {
    std::vector<std::string> candidates;
    std::unordered_set<std::string> seen;
    for (const auto& pattern : patterns)
        for (auto& name : fuzzy_match(packages, pattern))
            if (seen.insert(name).second) candidates.push_back(std::move(name));
    return candidates;
}

}  // namespace kx::fuzzy
