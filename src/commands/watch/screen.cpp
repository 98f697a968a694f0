#include "commands/watch/screen.h"

#include <algorithm>
#include <cstring>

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
    auto block = [](std::string_view text) {
        Escape escape;
        if (text.size() > sizeof escape.bytes) panic("colour escape longer than expected");
        std::memcpy(escape.bytes, text.data(), text.size());
        escape.size = text.size();
        return escape;
    };
    green_escape_ = block(change_style_);
    reset_escape_ = block(reset_);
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

void Screens::write_against(std::string_view old_line, std::string_view new_line) {
    if (old_line == new_line) return write_runs(new_line, nullptr);
    write_runs(new_line, char_differ_.kept_in_new(old_line, new_line).data());
}

// Characters of the new line that are also in the old one come out plain,
// runs of new ones in green; characters only in the old line are not shown.
// A plain run is a reset and its text; a green run is the green style, its
// text and a reset; the last run is followed by the (empty) other kind, so
// a line always ends as "reset, plain text, green, changed text, reset".
//
// Every screen of a fully changed output passes each of its characters
// through here, so the bytes go straight into the screen buffer instead of
// through one append call per escape.
void Screens::write_runs(std::string_view new_line, const std::uint8_t* kept) {
    const Escape &reset = reset_escape_, &green = green_escape_;
    // Each byte may start a run of at most three escapes; one more block of
    // room for the fixed-size copies that run past the end.
    const std::size_t bound = (new_line.size() + 1) * (1 + 3 * sizeof(Escape::bytes)) + sizeof(Escape::bytes);
    bytes_.resize_and_overwrite(bytes_.size() + bound, [&](char* buffer, std::size_t) {
        char* out = buffer + bytes_.size();
        auto put_escape = [&](const Escape& escape) {
            std::memcpy(out, escape.bytes, sizeof escape.bytes);
            out += escape.size;
        };
        auto put = [&](std::string_view text) {
            if (text.size() > sizeof(Escape::bytes)) {
                std::memcpy(out, text.data(), text.size());
                out += text.size();
            } else {
                for (char c : text) *out++ = c;
            }
        };
        std::size_t start = 0;
        while (start < new_line.size()) {
            const bool plain = !kept || kept[start];
            std::size_t end = kept ? start + 1 : new_line.size();
            while (end < new_line.size() && static_cast<bool>(kept[end]) == plain) ++end;
            const std::string_view run = new_line.substr(start, end - start);
            const bool last = end == new_line.size();
            if (plain) {
                put_escape(reset);
                put(run);
                if (last) {
                    put_escape(green);
                    put_escape(reset);
                }
            } else {
                if (last) put_escape(reset);
                put_escape(green);
                put(run);
                put_escape(reset);
            }
            start = end;
        }
        if (new_line.empty()) {
            put_escape(reset);
            put_escape(green);
            put_escape(reset);
        }
        return static_cast<std::size_t>(out - buffer);
    });
}

}  // namespace kx::watch
