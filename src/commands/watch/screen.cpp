#include "commands/watch/screen.h"

#include <fmt/format.h>

#include "utils/colors.h"
#include "utils/utf8.h"

namespace kx::watch {

namespace {

constexpr std::string_view CLEAR_AND_HOME = "\x1b[2J\x1b[H";
constexpr std::string_view LEGEND_REST = " = changed since last run\n";

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (k > 0) text += ' ';
        text += words[k];
    }
    return text;
}

}  // namespace

std::string output_text(std::string_view out, std::string_view err) {
    std::string text = utf8::decode_lossy(out);
    if (!err.empty()) text += utf8::decode_lossy(err);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

Screens::Screens(ScreenSettings settings) : settings_(std::move(settings)) {
    if (settings_.escapes) {
        header_style_ = colors::style_escapes({.reset = true, .bold = true, .fg = colors::Color::Cyan});
        change_style_ = colors::style_escapes({.reset = true, .fg = colors::Color::Green});
        reset_ = colors::RESET;
    }
}

const std::string& Screens::next(std::string_view out, std::string_view err) {
    std::string current = output_text(out, err);
    const bool diff = previous_.has_value() && !settings_.no_diff;

    bytes_.clear();
    bytes_ += CLEAR_AND_HOME;
    bytes_ += header_style_;
    bytes_ += fmt::format("Every {}s: ", settings_.interval);
    bytes_ += reset_;
    bytes_ += joined(settings_.command);
    bytes_ += '\n';
    if (diff) {
        bytes_ += change_style_;
        bytes_ += "green";
        bytes_ += reset_;
        bytes_ += LEGEND_REST;
    }
    bytes_ += '\n';
    if (diff) {
        write_diff(*previous_, current);
    } else {
        bytes_ += reset_;
        bytes_ += current;
        bytes_ += '\n';
    }
    bytes_ += reset_;

    previous_ = std::move(current);
    return bytes_;
}

void Screens::write_diff(std::string_view previous, std::string_view current) {
    removed_.clear();
    for (const auto& entry : line_differ_.lines(previous, current)) {
        switch (entry.kind) {
        case DiffKind::Removed:
            removed_.push_back(entry.text);
            break;
        case DiffKind::Unchanged:
            write_against(entry.text, entry.text);
            bytes_ += '\n';
            break;
        case DiffKind::Added:
            if (!removed_.empty()) {
                write_against(removed_.back(), entry.text);
                removed_.pop_back();
                bytes_ += '\n';
            } else {
                bytes_ += change_style_;
                bytes_ += entry.text;
                bytes_ += '\n';
            }
            break;
        }
    }
}

// Characters of new_line that are also in old_line come out plain, runs of
// new ones in green; characters only in old_line are not shown.
void Screens::write_against(std::string_view old_line, std::string_view new_line) {
    plain_.clear();
    changed_.clear();
    for (const auto& entry : char_differ_.chars(old_line, new_line)) {
        if (entry.kind == DiffKind::Unchanged) {
            if (!changed_.empty()) {
                bytes_ += change_style_;
                bytes_ += changed_;
                bytes_ += reset_;
                changed_.clear();
            }
            plain_ += entry.text;
        } else if (entry.kind == DiffKind::Added) {
            if (!plain_.empty()) {
                bytes_ += reset_;
                bytes_ += plain_;
                plain_.clear();
            }
            changed_ += entry.text;
        }
    }
    bytes_ += reset_;
    bytes_ += plain_;
    bytes_ += change_style_;
    bytes_ += changed_;
    bytes_ += reset_;
}

}  // namespace kx::watch
