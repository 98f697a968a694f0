/*
 * Writes git's captured output and the separators for git sync. Each line is sanitised first and
 * then written plainly. A line that looks like a change summary, a totals row or a fast-forward
 * notice is instead written in yellow and followed by a reset. A separator is a fixed rule framed
 * by blank lines and flushed at once.
 */
#include "commands/git/output.h"

#include <algorithm>

#include "term/sanitize.h"
#include "utils/lines.h"

namespace kx::git {

namespace {

constexpr int RULE_WIDTH = 40;
constexpr std::string_view RULE_CHAR = "─";

bool has_digit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

}  // namespace

bool is_highlighted(std::string_view line) {
    const auto t = lines::trim(line);
    if (t.empty()) return false;
    const bool summary_row =
        contains(t, " | ") && (contains(t, "+") || contains(t, "-")) && has_digit(t);
    const bool totals_row = t.front() >= '0' && t.front() <= '9' && contains(t, "files changed");
    return summary_row || totals_row || t == "Fast-forward";
}

Status write_pull_output(colors::ColorWriter& out, std::string_view bytes) {
    // git's own colours may stay; nothing else it printed drives the terminal.
    const std::string text = term::sanitize_colored(bytes);
    for (const auto line : lines::split(text)) {
        if (!is_highlighted(line)) {
            if (auto s = out.print("{}\n", line); !s) return s;
            continue;
        }
        if (auto s = out.set_style({.reset = true, .fg = colors::Color::Yellow}); !s) return s;
        if (auto s = out.print("{}\n", line); !s) return s;
        if (auto s = out.reset(); !s) return s;
    }
    return {};
}

Status write_separator(colors::ColorWriter& out) {
    std::string rule;
    for (int i = 0; i < RULE_WIDTH; ++i) rule += RULE_CHAR;
    // The reset comes first, so a colour left on by earlier output does not carry over onto the
    // rule.
    if (auto s = out.reset(); !s) return s;
    if (auto s = out.print("\n{}\n\n", rule); !s) return s;
    return out.flush();
}

}  // namespace kx::git
