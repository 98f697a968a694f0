// Styled text: spans of one style, lines of spans, and texts of lines.
//
// Content is UTF-8 as given; control characters in it are not drawn (the
// buffer drops them), so any text may be put here safely.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "term/style.h"

namespace kx::term {

struct Span {
    std::string content;
    Style style;

    bool operator==(const Span&) const = default;
};

struct Line {
    std::vector<Span> spans;

    Line() = default;
    Line(std::vector<Span> spans_) : spans(std::move(spans_)) {}
    // One unstyled span (none for empty text).
    Line(std::string_view plain) {
        if (!plain.empty()) spans.push_back({std::string(plain), {}});
    }

    // Columns the line takes on a terminal.
    std::size_t width() const;
    // The text without styles.
    std::string plain() const;

    bool operator==(const Line&) const = default;
};

struct Text {
    std::vector<Line> lines;

    // Splits at "\n" into unstyled lines: "a\n" gives "a" and "", the
    // empty text no lines.
    static Text raw(std::string_view text);

    bool operator==(const Text&) const = default;
};

}  // namespace kx::term
