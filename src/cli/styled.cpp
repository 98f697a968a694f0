/*
 * Holds text as a list of styled spans and turns it into a string only when asked. add merges text
 * into the last span when the styles match, and render either joins the span texts or wraps each
 * non-plain span in that style's escapes and a reset.
 */
#include "cli/styled.h"

namespace kx::cli {

namespace {

constexpr std::string_view RESET = "\x1b[0m";

std::string_view escape_for(Style style) {
    switch (style) {
        case Style::Plain: return "";
        case Style::Heading: return "\x1b[1m\x1b[4m";
        case Style::Literal: return "\x1b[1m";
        case Style::Error: return "\x1b[1m\x1b[31m";
        case Style::Invalid: return "\x1b[33m";
        case Style::Valid: return "\x1b[32m";
    }
    return "";
}

}  // namespace

StyledText& StyledText::add(std::string_view text, Style style) {
    // Empty pieces are dropped, so no span is ever empty and empty() is true only when there is no
    // text at all.
    if (text.empty()) return *this;
    if (!spans_.empty() && spans_.back().style == style) {
        spans_.back().text += text;
    } else {
        spans_.push_back(Span{std::string(text), style});
    }
    return *this;
}

StyledText& StyledText::append(const StyledText& other) {
    for (const auto& span : other.spans_) add(span.text, span.style);
    return *this;
}

std::string StyledText::plain() const {
    std::string out;
    for (const auto& span : spans_) out += span.text;
    return out;
}

std::string StyledText::render(bool color) const {
    if (!color) return plain();
    std::string out;
    for (const auto& span : spans_) {
        if (span.style == Style::Plain) {
            out += span.text;
            continue;
        }
        out += escape_for(span.style);
        out += span.text;
        out += RESET;
    }
    return out;
}

}  // namespace kx::cli
