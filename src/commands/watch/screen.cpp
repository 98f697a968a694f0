#include "commands/watch/screen.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "utils/colors.h"
#include "utils/utf8.h"

namespace kx::watch {

namespace {

constexpr std::string_view CLEAR_AND_HOME = "\x1b[2J\x1b[H";
constexpr std::string_view LEGEND_REST = " = changed since last run\n";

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
    auto block = [](std::initializer_list<std::string_view> parts) {
        Escape escape;
        for (auto part : parts) {
            if (escape.size + part.size() > sizeof escape.bytes) panic("colour escapes longer than expected");
            std::memcpy(escape.bytes + escape.size, part.data(), part.size());
            escape.size += part.size();
        }
        return escape;
    };
    const std::string_view reset = reset_, green = change_style_;
    for (std::size_t code = 0; code < TRANSITIONS; ++code) {
        const std::size_t previous = code / 4;  // 0 line start, 1 plain, 2 changed
        const bool changed = code & 2, last_run = code & 1;
        if (!changed)
            transitions_[code] = previous == 0 ? block({reset}) : previous == 2 ? block({reset, reset}) : block({});
        else if (previous != 2)
            transitions_[code] = last_run ? block({reset, green}) : block({green});
    }
    after_plain_ = block({green, reset});
    after_changed_ = block({reset});
}

const std::string& Screens::next(std::string_view out, std::string_view err) {
    std::string current = output_text(out, err);
    const bool diff = previous_.has_value() && !settings_.no_diff;

    bytes_.clear();
    bytes_ += CLEAR_AND_HOME;
    bytes_ += header_style_;
    bytes_ += fmt::format("Every {}s: ", settings_.interval);
    bytes_ += reset_;
    bytes_ += fmt::format("{}\n", fmt::join(settings_.command, " "));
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

void Screens::write_against(std::string_view old_line, std::string_view new_line) {
    if (old_line == new_line) return write_runs(new_line, nullptr);
    write_runs(new_line, char_differ_.kept_in_new(old_line, new_line).data());
}

// Characters of the new line that are also in the old one come out plain,
// runs of new ones in green; characters only in the old line are not shown.
// In the terms of a plain and a changed text pending: a plain run is a reset
// and its text; a changed run is the green style, its text and a reset; the
// last run is followed by the (empty) other kind, so a line always ends as
// "reset, plain text, green, changed text, reset".
//
// Every screen of a fully changed output passes each of its characters
// through here, and its runs are short and irregular, so instead of looking
// for run ends the bytes are copied one by one, each after the escapes its
// transition calls for (often none), straight into the screen buffer.
void Screens::write_runs(std::string_view new_line, const std::uint8_t* kept) {
    if (!settings_.escapes) {
        bytes_ += new_line;
        return;
    }
    if (!kept || new_line.empty()) {
        bytes_ += reset_;
        bytes_ += new_line;
        bytes_ += change_style_;
        bytes_ += reset_;
        return;
    }
    std::size_t last_run = new_line.size() - 1;
    while (last_run > 0 && kept[last_run - 1] == kept[last_run]) --last_run;

    const std::size_t bound = new_line.size() * (1 + sizeof(Escape::bytes)) + 2 * sizeof(Escape::bytes);
    bytes_.resize_and_overwrite(bytes_.size() + bound, [&](char* buffer, std::size_t) {
        char* out = buffer + bytes_.size();
        auto put = [&](const Escape& escape) {
            std::memcpy(out, escape.bytes, sizeof escape.bytes);
            out += escape.size;
        };
        std::size_t previous = 0;
        for (std::size_t k = 0; k < new_line.size(); ++k) {
            const std::size_t changed = kept[k] ? 0 : 1;
            put(transitions_[previous * 4 + changed * 2 + (k == last_run)]);
            *out++ = new_line[k];
            previous = 1 + changed;
        }
        put(previous == 1 ? after_plain_ : after_changed_);
        return static_cast<std::size_t>(out - buffer);
    });
}

}  // namespace kx::watch
