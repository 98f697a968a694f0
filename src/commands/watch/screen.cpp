#include "commands/watch/screen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "commands/watch/sgr.h"
#include "term/sanitize.h"
#include "utils/colors.h"
#include "utils/utf8.h"

namespace kx::watch {

namespace {

constexpr std::string_view CLEAR_AND_HOME = "\x1b[2J\x1b[H";
constexpr std::string_view LEGEND_REST = " = changed since last run\n";

// What a scan of a run's raw output found: control characters (escape
// included), or bytes outside ASCII (which may hold C1 controls once
// decoded, and call for decoding at all).
enum : std::uint8_t { CONTROLS = 1, NON_ASCII = 2 };

constexpr std::array<std::uint8_t, 256> BYTE_KINDS = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (unsigned c = 0; c < 256; ++c) {
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) kinds[c] = CONTROLS;
        if (c >= 0x80) kinds[c] = NON_ASCII;
    }
    return kinds;
}();

std::uint8_t scan(std::string_view bytes) {
    std::uint8_t found = 0;
    for (unsigned char c : bytes) found |= BYTE_KINDS[c];
    return found;
}

// U+0080 to U+009F, as UTF-8.
bool has_c1(std::string_view text) {
    for (std::size_t at = text.find('\xc2'); at != std::string_view::npos; at = text.find('\xc2', at + 1))
        if (at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0xa0) return true;
    return false;
}

}  // namespace

std::string output_text(std::string_view out, std::string_view err) { return output_text(out, err, nullptr); }

std::string output_text(std::string_view out, std::string_view err, bool* ascii) {
    const std::uint8_t found = scan(out) | scan(err);
    std::string text;
    if (found & NON_ASCII) {
        text = utf8::decode_lossy(out);
        if (!err.empty()) text += utf8::decode_lossy(err);
    } else {
        text.reserve(out.size() + err.size());
        text += out;
        text += err;
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (ascii) *ascii = !(found & NON_ASCII);
    // The command's output must not drive the terminal: colours stay, every
    // other control sequence and character goes (line feeds and tabs stay).
    // Only output holding such bytes pays for the copy.
    if ((found & CONTROLS) || ((found & NON_ASCII) && has_c1(text))) return term::sanitize_colored(text);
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
    bool ascii = false;
    std::string current = output_text(out, err, &ascii);
    both_ascii_ = ascii && previous_ascii_;
    previous_ascii_ = ascii;
    active_.clear();
    const bool diff = previous_.has_value() && !settings_.no_diff;

    bytes_.clear();
    bytes_ += CLEAR_AND_HOME;
    bytes_ += header_style_;
    bytes_ += fmt::format("Every {}s: ", settings_.interval);
    bytes_ += reset_;
    // The command's words may hold anything a file name can.
    bytes_ += term::sanitize_line(fmt::format("{}", fmt::join(settings_.command, " ")));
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
    // Removed lines of the current block of changes, and how many of them
    // added lines have taken: the k-th added line of a block is compared
    // with its k-th removed line, so an edited line meets its own old text.
    removed_.clear();
    std::size_t taken = 0;
    styled_ = settings_.escapes && current.find('\x1b') != std::string_view::npos;
    for (const auto& entry : line_differ_.lines(previous, current)) {
        switch (entry.kind) {
        case DiffKind::Removed:
            removed_.push_back(entry.text);
            break;
        case DiffKind::Unchanged:
            removed_.clear();
            taken = 0;
            write_against(entry.text, entry.text);
            bytes_ += '\n';
            break;
        case DiffKind::Added:
            if (taken < removed_.size()) {
                write_against(removed_[taken++], entry.text);
            } else {
                bytes_ += change_style_;
                if (styled_) {
                    write_all_changed(entry.text);
                } else {
                    bytes_ += entry.text;
                }
            }
            bytes_ += '\n';
            break;
        }
    }
}

void Screens::write_against(std::string_view old_line, std::string_view new_line) {
    if (styled_ && (!active_.empty() || new_line.find('\x1b') != std::string_view::npos))
        return write_styled(old_line, new_line);
    if (old_line == new_line) return write_runs(new_line, nullptr);
    write_runs(new_line, char_differ_.kept_in_new(old_line, new_line, both_ascii_).data());
}

void Screens::write_all_changed(std::string_view new_line) {
    std::size_t start = 0;
    for (std::size_t at = new_line.find('\x1b'); at != std::string_view::npos; at = new_line.find('\x1b', at + 1)) {
        const std::size_t length = sgr_length(new_line, at);
        if (length == 0) continue;
        bytes_.append(new_line, start, at - start);
        apply_sgr(active_, new_line.substr(at, length));
        start = at + length;
        at = start - 1;
    }
    bytes_.append(new_line, start);
}

// write_runs for a line that carries the command's own colours, or follows
// one that left a colour in effect. The comparison is of the characters
// alone; the colour sequences go where the command put them while a plain
// run is open, are only noted during a green run (they would end the
// highlight), and after a green run the colour in effect is set again. A
// plain run therefore starts with a reset and that colour.
void Screens::write_styled(std::string_view old_line, std::string_view new_line) {
    strip_sgr(new_line, new_visible_);
    const std::uint8_t* kept = nullptr;
    if (old_line != new_line) {
        strip_sgr(old_line, old_visible_);
        if (old_visible_ != new_visible_) kept = char_differ_.kept_in_new(old_visible_, new_visible_).data();
    }
    std::string plain, changed, plain_start;
    std::size_t visible = 0;
    bool in_plain = false;
    for (std::size_t k = 0; k < new_line.size();) {
        if (const std::size_t length = sgr_length(new_line, k)) {
            const std::string_view sgr = new_line.substr(k, length);
            apply_sgr(active_, sgr);
            if (in_plain) plain += sgr;
            k += length;
            continue;
        }
        if (!kept || kept[visible]) {
            if (!changed.empty()) {
                bytes_ += change_style_;
                bytes_ += changed;
                bytes_ += reset_;
                changed.clear();
            }
            if (!in_plain) plain_start = active_;
            in_plain = true;
            plain += new_line[k];
        } else {
            if (!plain.empty()) {
                bytes_ += reset_;
                bytes_ += plain_start;
                bytes_ += plain;
                plain.clear();
            }
            in_plain = false;
            changed += new_line[k];
        }
        ++visible;
        ++k;
    }
    bytes_ += reset_;
    if (!plain.empty()) bytes_ += plain_start;
    bytes_ += plain;
    bytes_ += change_style_;
    bytes_ += changed;
    bytes_ += reset_;
}

// Characters of the new line that are also in the old one come out plain,
// runs of new ones in green; characters only in the old line are not shown.
// In the terms of a plain and a changed text pending: a plain run is a reset
// and its text; a changed run is the green style, its text and a reset; the
// last run is followed by the (empty) other kind, so a line always ends as
// "reset, plain text, green, changed text, reset".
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
    const std::size_t size = new_line.size();
    std::uint8_t previous = 2;  // 2: line start, 1: plain, 0: changed
    for (std::size_t start = 0; start < size;) {
        const std::uint8_t kind = kept[start];
        // The flags are 0 or 1, so the run ends at the first flag of the
        // other value.
        const void* other = std::memchr(kept + start, kind ^ 1, size - start);
        const std::size_t end = other ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(other) - kept) : size;
        if (kind) {
            if (previous == 0) bytes_ += reset_;
            bytes_ += reset_;
        } else {
            if (end == size) bytes_ += reset_;
            bytes_ += change_style_;
        }
        bytes_.append(new_line, start, end - start);
        previous = kind;
        start = end;
    }
    if (previous == 1) bytes_ += change_style_;
    bytes_ += reset_;
}

}  // namespace kx::watch
