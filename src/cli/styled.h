// Text made of styled spans, rendered with or without escapes at the last
// moment: the parser builds help and error texts before it knows which
// stream (and so whether a terminal) will receive them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx::cli {

enum class Style {
    Plain,
    Heading,  // section headings: bold and underlined
    Literal,  // what the user types as is: command and option names
    Error,    // the "error:" label
    Invalid,  // the user's offending word
    Valid,    // "tip:" and the suggested fix
};

struct Span {
    std::string text;
    Style style = Style::Plain;
};

class StyledText {
public:
    StyledText& add(std::string_view text, Style style = Style::Plain);
    StyledText& append(const StyledText& other);
    StyledText& newline() { return add("\n"); }

    // The visible text, without escapes.
    std::string plain() const;
    // With `color`, each styled span is wrapped in its SGR escapes and a reset.
    std::string render(bool color) const;

    bool empty() const { return spans_.empty(); }
    const std::vector<Span>& spans() const { return spans_; }

private:
    std::vector<Span> spans_;
};

}  // namespace kx::cli
