// Whether a line of a package listing mentions a pattern, ignoring case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
    // Whether the lower-cased substring test is in use.
    bool uses_fallback() const { return regex_ == nullptr; }

private:
    std::unique_ptr<re2::RE2> regex_;
    std::string lowered_pattern_;
};

// One-off form of PatternMatcher(pattern).matches(line).
bool regex_match_case_insensitive(std::string_view line, std::string_view pattern);

// `text` with every code point mapped to its lower case (invalid bytes kept).
std::string to_lower(std::string_view text);

}  // namespace kx::show
