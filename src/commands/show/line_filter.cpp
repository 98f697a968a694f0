#include "commands/show/line_filter.h"

#include <re2/re2.h>
#include <utf8proc.h>

namespace kx::show {

PatternMatcher::PatternMatcher(std::string_view pattern, std::int64_t max_regex_memory) {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_case_sensitive(false);
    options.set_max_mem(max_regex_memory);
    auto regex = std::make_unique<RE2>(RE2::QuoteMeta(pattern), options);
    if (regex->ok()) {
        regex_ = std::move(regex);
    } else {
        lowered_pattern_ = to_lower(pattern);
    }
}

PatternMatcher::~PatternMatcher() = default;
PatternMatcher::PatternMatcher(PatternMatcher&&) noexcept = default;
PatternMatcher& PatternMatcher::operator=(PatternMatcher&&) noexcept = default;

bool PatternMatcher::matches(std::string_view line) const {
    if (regex_) return RE2::PartialMatch(line, *regex_);
    return to_lower(line).find(lowered_pattern_) != std::string::npos;
}

bool regex_match_case_insensitive(std::string_view line, std::string_view pattern) {
    return PatternMatcher(pattern).matches(line);
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t pos = 0, size = static_cast<utf8proc_ssize_t>(text.size());
    while (pos < size) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t len = utf8proc_iterate(bytes + pos, size - pos, &cp);
        if (len <= 0) {  // not UTF-8: keep the byte as it is
            out.push_back(text[static_cast<size_t>(pos)]);
            ++pos;
            continue;
        }
        utf8proc_uint8_t encoded[4];
        utf8proc_ssize_t n = utf8proc_encode_char(utf8proc_tolower(cp), encoded);
        out.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(n));
        pos += len;
    }
    return out;
}

}  // namespace kx::show
