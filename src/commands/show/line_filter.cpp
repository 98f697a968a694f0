#include "commands/show/line_filter.h"

#include <optional>

#include <re2/re2.h>
#include <utf8proc.h>

#include "commands/show/ascii_search.h"
#include "term/utf8.h"
#include "utils/lines.h"

namespace kx::show {

namespace {

// The expression with Unicode case folding, or nothing when RE2 refuses it
// (its error is not needed: the caller falls back to a plain search).
std::unique_ptr<RE2> build(const std::string& expression, std::int64_t max_memory) {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_case_sensitive(false);
    options.set_max_mem(max_memory);
    auto regex = std::make_unique<RE2>(expression, options);
    if (!regex->ok()) return nullptr;
    return regex;
}

// Finds the next match anywhere from the current line on, keeps the line it
// starts in, and goes on from the line after that. Only for expressions that
// cannot match a line break, so a match never spans two lines.
void scan(const RE2& regex, std::string_view text, const std::vector<std::string_view>& lines,
          std::vector<char>& keep) {
    auto offset = [&](std::size_t i) { return static_cast<std::size_t>(lines[i].data() - text.data()); };
    std::size_t line = 0;
    re2::StringPiece found;
    while (line < lines.size()) {
        if (!regex.Match(text, offset(line), text.size(), RE2::UNANCHORED, &found, 1)) return;
        const auto at = static_cast<std::size_t>(found.data() - text.data());
        while (line + 1 < lines.size() && offset(line + 1) <= at) ++line;
        keep[line] = 1;
        ++line;
    }
}

// Whether lower-casing ASCII letters alone compares texts exactly as Unicode
// simple case folding does, for ASCII patterns: true unless the text holds
// one of the two non-ASCII letters that fold to ASCII ones, the Kelvin sign
// (k) and the long s (s).
bool ascii_folding_is_exact(std::string_view text) {
    return text.find("\u212A") == std::string_view::npos && text.find("\u017F") == std::string_view::npos;
}

// The patterns as needles for ascii_lines_containing, lower-cased, or
// nothing when one of them does not suit it: not ASCII, empty, holding a
// line break, or long enough for its plain comparisons to cost more than
// the expression's linear search.
std::optional<std::vector<std::string>> ascii_needles(const std::vector<std::string_view>& patterns) {
    constexpr std::size_t LONGEST = 64;
    std::vector<std::string> needles;
    for (std::string_view pattern : patterns) {
        if (pattern.empty() || pattern.size() > LONGEST || !term::is_ascii(pattern) ||
            pattern.find_first_of("\r\n") != std::string_view::npos)
            return std::nullopt;
        std::string needle(pattern);
        for (char& c : needle)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        needles.push_back(std::move(needle));
    }
    return needles;
}

}  // namespace

PatternMatcher::PatternMatcher(std::string_view pattern, std::int64_t max_regex_memory)
    : pattern_(pattern),
      regex_(build(RE2::QuoteMeta(pattern), max_regex_memory)),
      single_line_(pattern.find_first_of("\r\n") == std::string_view::npos) {
    if (!regex_) lowered_pattern_ = to_lower(pattern);
}

PatternMatcher::~PatternMatcher() = default;
PatternMatcher::PatternMatcher(PatternMatcher&&) noexcept = default;
PatternMatcher& PatternMatcher::operator=(PatternMatcher&&) noexcept = default;

bool PatternMatcher::matches(std::string_view line) const {
    if (regex_) return RE2::PartialMatch(line, *regex_);
    return to_lower(line).find(lowered_pattern_) != std::string::npos;
}

void PatternMatcher::mark_matching_lines(std::string_view text, const std::vector<std::string_view>& lines,
                                         std::vector<char>& keep) const {
    if (regex_ && single_line_) return scan(*regex_, text, lines, keep);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!keep[i] && matches(lines[i])) keep[i] = 1;
}

std::vector<char> matching_lines(std::string_view text, const std::vector<std::string_view>& lines,
                                 const std::vector<std::string>& patterns, std::int64_t max_regex_memory) {
    std::vector<char> keep(lines.size(), 0);
    std::vector<PatternMatcher> together;
    std::string alternatives;
    for (const auto& pattern : patterns) {
        PatternMatcher matcher(pattern, max_regex_memory);
        if (matcher.uses_fallback() || !matcher.single_line_) {
            matcher.mark_matching_lines(text, lines, keep);
            continue;
        }
        if (!alternatives.empty()) alternatives += '|';
        alternatives += "(?:" + RE2::QuoteMeta(pattern) + ")";
        together.push_back(std::move(matcher));
    }
    if (together.empty()) return keep;
    // Plain ASCII patterns over text where ASCII lower-casing is exact: one
    // block scan for all of them, much cheaper than the expression.
    std::vector<std::string_view> plain;
    for (const auto& matcher : together) plain.push_back(matcher.pattern_);
    if (auto needles = ascii_needles(plain); needles && ascii_folding_is_exact(text)) {
        std::size_t i = 0;
        for (std::string_view line : ascii_lines_containing(text, *needles)) {
            while (i < lines.size() && lines[i].data() != line.data()) ++i;
            if (i < lines.size()) keep[i] = 1;
        }
        return keep;
    }
    // One pass for all of them; if the union is too large, one pass each.
    if (auto any = build(alternatives, max_regex_memory)) {
        scan(*any, text, lines, keep);
    } else {
        for (const auto& matcher : together) matcher.mark_matching_lines(text, lines, keep);
    }
    return keep;
}

std::vector<std::string_view> lines_matching(std::string_view text, const std::vector<std::string>& patterns) {
    const std::vector<std::string_view> views(patterns.begin(), patterns.end());
    if (auto needles = ascii_needles(views); needles && !needles->empty() && ascii_folding_is_exact(text))
        return ascii_lines_containing(text, *needles);
    const auto all = lines::split(text);
    const auto keep = matching_lines(text, all, patterns);
    std::vector<std::string_view> found;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (keep[i]) found.push_back(all[i]);
    return found;
}

bool regex_match_case_insensitive(std::string_view line, std::string_view pattern) {
    return PatternMatcher(pattern).matches(line);
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const term::Utf8Char c = term::decode_utf8(text.substr(pos));
        if (c.status != term::Utf8Char::Status::Ok) {  // not UTF-8: keep the byte as it is
            out.push_back(text[pos]);
            ++pos;
            continue;
        }
        term::append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c.code_point))));
        pos += c.bytes;
    }
    return out;
}

}  // namespace kx::show
