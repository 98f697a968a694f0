/*
 * Measures and flattens lines span by span, and splits raw text into lines at each line feed.
 */
#include "term/text.h"

#include "term/width.h"

namespace kx::term {

std::size_t Line::width() const {
    std::size_t total = 0;
    for (const Span& span : spans) total += display_width(span.content);
    return total;
}

std::string Line::plain() const {
    std::string out;
    for (const Span& span : spans) out += span.content;
    return out;
}

Text Text::raw(std::string_view text) {
    Text out;
    if (text.empty()) return out;
    for (;;) {
        const std::size_t nl = text.find('\n');
        out.lines.emplace_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        // After a trailing line feed the remainder is empty, so one more empty line is added
        // before npos stops the loop.
        text.remove_prefix(nl + 1);
    }
    return out;
}

}  // namespace kx::term
