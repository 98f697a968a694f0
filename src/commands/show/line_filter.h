// Whether a line of a package listing mentions a pattern, ignoring case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace kx::show {

// One pattern, prepared once and tested against many lines. The pattern is
// literal text searched anywhere in the line, compared with Unicode simple
// case folding. When no regular expression can be built for it (too large
// for `max_regex_memory`, or not valid UTF-8), both texts are lower-cased
// and a plain substring test decides. Immutable after construction; safe to
// share between threads.
class PatternMatcher {
public:
    static constexpr std::int64_t DEFAULT_REGEX_MEMORY = 8 << 20;

    explicit PatternMatcher(std::string_view pattern, std::int64_t max_regex_memory = DEFAULT_REGEX_MEMORY);
    ~PatternMatcher();
    PatternMatcher(PatternMatcher&&) noexcept;
    PatternMatcher& operator=(PatternMatcher&&) noexcept;

    bool matches(std::string_view line) const;

    // Sets keep[i] for every line i of `lines` (views into `text`, in order,
    // as lines::split gives them) that contains the pattern. Searches the
    // whole text in one pass where it can, rather than line by line.
    void mark_matching_lines(std::string_view text, const std::vector<std::string_view>& lines,
                             std::vector<char>& keep) const;
    // Whether the lower-cased substring test is in use.
    bool uses_fallback() const { return regex_ == nullptr; }

private:
    friend std::vector<char> matching_lines(std::string_view, const std::vector<std::string_view>&,
                                            const std::vector<std::string>&, std::int64_t);
    std::string pattern_;
    std::unique_ptr<re2::RE2> regex_;
    bool single_line_ = true;  // the pattern holds no line break, so no match can span two lines
    std::string lowered_pattern_;
};

// The lines (views into `text`, in order, as lines::split gives them) that
// contain at least one of the patterns, as a flag per line. Patterns whose
// expressions can be built are searched for together in one pass over the
// whole text; the others line by line.
std::vector<char> matching_lines(std::string_view text, const std::vector<std::string_view>& lines,
                                 const std::vector<std::string>& patterns,
                                 std::int64_t max_regex_memory = PatternMatcher::DEFAULT_REGEX_MEMORY);

// The same answer as views of the matching lines themselves (cut as
// lines::split cuts them), in order. Plain ASCII patterns over a listing
// without the two non-ASCII letters that fold to ASCII ones are searched for
// without cutting the listing into lines first.
std::vector<std::string_view> lines_matching(std::string_view text, const std::vector<std::string>& patterns);

// One-off form of PatternMatcher(pattern).matches(line).
bool regex_match_case_insensitive(std::string_view line, std::string_view pattern);

// `text` with every code point mapped to its lower case (invalid bytes kept).
std::string to_lower(std::string_view text);

}  // namespace kx::show
