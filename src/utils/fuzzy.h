// Fuzzy matching of package names against short patterns.
//
// A name matches when every character of the pattern occurs in it in order.
// Among all the ways the pattern can be laid over the name, the best-scoring
// one gives the name's score (higher is better; only the order of scores
// means anything). Smart case: the comparison ignores case unless the
// pattern holds an upper-case letter. Characters are Unicode code points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::fuzzy {

// The scoring. Every matched character earns MATCH plus the bonus of its
// place in the name (the bonus of the first pattern character counted
// FIRST_CHAR_MULTIPLIER times); a character right after the previous match
// earns CONSECUTIVE more; a run of skipped characters between two matches
// costs GAP_START for the first and GAP_EXTENSION for each further one
// (characters before the first and after the last match cost nothing); a
// match that differs only in case costs CASE_MISMATCH.
inline constexpr int MATCH = 16;
inline constexpr int GAP_START = -3;
inline constexpr int GAP_EXTENSION = -1;
inline constexpr int FIRST_CHAR_MULTIPLIER = 2;
inline constexpr int BONUS_HEAD = 8;        // the first character of the name
inline constexpr int BONUS_WORD_BREAK = 7;  // a letter or digit after a separator ("-", "_", ".", " "…)
inline constexpr int BONUS_CAMEL = 6;       // upper case after lower case, a digit after a letter
inline constexpr int CONSECUTIVE = 4;
inline constexpr int CASE_MISMATCH = -2;

struct Alignment {
    int score = 0;
    std::vector<std::size_t> positions;  // code-point index in the name of each pattern character
};

// A pattern prepared for scoring many names. Keeps scratch space between
// calls, so one matcher is used by one thread at a time.
class Matcher {
public:
    explicit Matcher(std::string_view pattern);

    // The best score, or nothing when the name does not match.
    std::optional<int> score(std::string_view name);
    // The best score with the places of the pattern's characters.
    std::optional<Alignment> align(std::string_view name);

    bool case_sensitive() const { return case_sensitive_; }

private:
    bool fill(std::string_view name);  // decodes `name` and fills the score table; false when no match
    int best_end() const;

    int char_score(std::size_t j, std::size_t i) const;  // pattern character j placed on name character i

    std::vector<char32_t> pattern_;        // as typed
    std::vector<char32_t> pattern_cmp_;    // as compared (lower case unless case-sensitive)
    bool case_sensitive_ = false;
    // Scratch for the current name.
    std::vector<char32_t> name_;       // as written
    std::vector<char32_t> name_cmp_;   // as compared
    std::vector<std::int8_t> bonus_;   // the bonus of each place
    std::vector<int> table_;           // pattern rows × name columns: best score ending with that pairing
};

// The names of `packages` that match `pattern`, best first; names with equal
// scores keep their order in `packages`.
std::vector<std::string> fuzzy_match(const std::vector<std::string>& packages, std::string_view pattern);

// The matches of every pattern, pattern by pattern in the given order and
// best first within one, each name once at its first place.
std::vector<std::string> gather_candidates(const std::vector<std::string>& packages,
                                           const std::vector<std::string>& patterns);

}  // namespace kx::fuzzy
