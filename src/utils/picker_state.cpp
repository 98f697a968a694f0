/*
 * Implements PickerState. The options are fixed at construction, and shown_ holds the indices of
 * those that match the filter; refilter rebuilds it on every filter change and resets the cursor
 * and page top. checked_ is indexed by original option, so checks survive filtering. on_key turns
 * each key into a move, a toggle, a filter edit or a call to finish, which freezes the outcome and
 * builds answer_. render reads the state without changing it and pages around cursor_ from top_,
 * shifting further when the screen is shorter than a page.
 */
#include "utils/picker_state.h"

#include <algorithm>

#include "term/utf8.h"
#include "utils/colors.h"
#include "utils/display_width.h"
#include "utils/fuzzy.h"

namespace kx::picker {

namespace {

using colors::CYAN;
using colors::GREEN;
constexpr std::string_view BOLD_CYAN = "\x1b[1;36m";
using colors::DIM;
using colors::RED;
using colors::RESET;

// Adds the escape and RESET only when colour is on and the text is non-empty, so empty text never
// gains bare escape bytes.
std::string paint(std::string_view text, std::string_view escape, bool color) {
    if (!color || text.empty()) return std::string(text);
    std::string out(escape);
    out.append(text);
    out.append(RESET);
    return out;
}

}  // namespace

// Fields in order: prompt, help line, multi, page size.
PickerConfig single_choice_config() {
    return {"Select a package:", "↑↓ to move, enter to select, type to filter", false, 10};
}

PickerConfig multi_choice_config() {
    return {"Select packages (space to toggle, enter to confirm):",
            "↑↓ to move, space to select one, → to all, ← to none, type to filter", true, 10};
}

PickerState::PickerState(std::vector<std::string> options, PickerConfig config)
    : options_(std::move(options)), config_(std::move(config)), checked_(options_.size(), false) {
    // A page size of 0 would make move set top_ past the cursor; raising it to 1 keeps the cursor
    // on the page.
    if (config_.page_size == 0) config_.page_size = 1;
    refilter();
}

void PickerState::refilter() {
    shown_.clear();
    // An empty filter shows every option without asking the matcher; otherwise an option stays
    // when its score is truthy.
    fuzzy::Matcher matcher(filter_);
    for (std::size_t i = 0; i < options_.size(); ++i)
        if (filter_.empty() || matcher.score(options_[i])) shown_.push_back(i);
    cursor_ = 0;
    top_ = 0;
}

// Example with 5 shown options: Down from 4 wraps to 0, Up from 0 wraps to 4, and PageDown by 10
// from 2 clamps to 4. top_ then moves the least needed to keep the cursor on a page of page_size:
// cursor 12, top_ 0 and page 10 give top_ 3.
void PickerState::move(long delta, bool wrap) {
    if (shown_.empty()) return;
    const long count = static_cast<long>(shown_.size());
    long next = static_cast<long>(cursor_) + delta;
    if (wrap) {
        // The double modulo is needed because C++ % keeps the sign of a negative dividend: -1 % 5
        // is -1, and adding 5 before the second % gives 4.
        next = ((next % count) + count) % count;
    } else {
        next = std::clamp(next, 0L, count - 1);
    }
    cursor_ = static_cast<std::size_t>(next);
    if (cursor_ < top_) top_ = cursor_;
    if (cursor_ >= top_ + config_.page_size) top_ = cursor_ + 1 - config_.page_size;
}

void PickerState::finish(Outcome outcome) {
    outcome_ = outcome;
    answer_.clear();
    if (outcome != Outcome::Answered) return;
    if (config_.multi) {
        for (std::size_t i = 0; i < options_.size(); ++i)
            if (checked_[i]) answer_.push_back(options_[i]);
    } else {
        // Answered is reached only through Enter, which for single choice requires a shown option,
        // so shown_[cursor_] is valid here.
        answer_.push_back(options_[shown_[cursor_]]);
    }
}

Outcome PickerState::on_key(const term::KeyEvent& key) {
    using term::KeyCode;
    if (outcome_ != Outcome::Pending) return outcome_;
    const bool ctrl = key.modifiers & term::key_mod::CTRL;
    const long page = static_cast<long>(config_.page_size);
    switch (key.code) {
        case KeyCode::Enter:
            // Multi choice may answer with nothing checked or nothing shown; single choice needs
            // an option under the cursor.
            if (config_.multi || !shown_.empty()) finish(Outcome::Answered);
            break;
        case KeyCode::Esc: finish(Outcome::Canceled); break;
        case KeyCode::Up: move(-1, true); break;
        case KeyCode::Down: move(1, true); break;
        case KeyCode::PageUp: move(-page, false); break;
        case KeyCode::PageDown: move(page, false); break;
        // Home and End move by the whole count without wrapping, so the clamp lands on the first
        // or last shown option.
        case KeyCode::Home: move(-static_cast<long>(shown_.size()), false); break;
        case KeyCode::End: move(static_cast<long>(shown_.size()), false); break;
        case KeyCode::Right:
            // → checks only the shown options, while ← clears every option, hidden ones too.
            if (config_.multi)
                for (std::size_t i : shown_) checked_[i] = true;
            break;
        case KeyCode::Left:
            if (config_.multi) std::fill(checked_.begin(), checked_.end(), false);
            break;
        case KeyCode::Backspace:
            if (!filter_.empty()) {
                term::pop_code_point(filter_);
                refilter();
            }
            break;
        case KeyCode::Char:
            // Ctrl chords are matched first. Space toggles only in multi choice; in single choice
            // it falls through to the filter. Other printable characters, without Ctrl or Alt and
            // other than DEL, are appended as UTF-8 and refilter the list.
            if (ctrl && key.ch == 'c') {
                finish(Outcome::Interrupted);
            } else if (ctrl && key.ch == 'p') {
                move(-1, true);
            } else if (ctrl && key.ch == 'n') {
                move(1, true);
            } else if (ctrl && key.ch == 'u') {
                filter_.clear();
                refilter();
            } else if (config_.multi && key.ch == ' ' && !ctrl) {
                if (!shown_.empty()) checked_[shown_[cursor_]] = !checked_[shown_[cursor_]];
            } else if (!ctrl && !(key.modifiers & term::key_mod::ALT) && key.ch >= 0x20 && key.ch != 0x7F) {
                term::append_utf8(filter_, key.ch);
                refilter();
            }
            break;
        default: break;
    }
    return outcome_;
}

// Single choice gives the one name; multi gives "Selected: a, b", or just "Selected: " when
// nothing was checked.
std::string PickerState::answer_text() const {
    if (!config_.multi) return answer_.empty() ? std::string() : answer_.front();
    std::string text = "Selected: ";
    for (std::size_t i = 0; i < answer_.size(); ++i) {
        if (i > 0) text += ", ";
        text += answer_[i];
    }
    return text;
}

std::vector<std::string> PickerState::render(bool color, int max_cols, int max_rows) const {
    std::vector<std::string> lines;
    auto add = [&](const std::string& line) {
        lines.push_back(max_cols > 0 ? text_width::truncate_to_width(line, max_cols) : line);
    };
    const std::string head = paint("?", GREEN, color) + " " + config_.prompt + " ";
    // The last line is drawn once and never redrawn, so it may wrap: it is kept whole.
    if (outcome_ == Outcome::Answered) return {head + paint(answer_text(), CYAN, color)};
    if (outcome_ != Outcome::Pending) return {head + paint("<canceled>", RED, color)};
    add(head + filter_);

    // The page: as configured, but never taller than the screen allows.
    const std::size_t fit = max_rows > 2 ? static_cast<std::size_t>(max_rows - 2) : 1;
    const std::size_t page = std::min(config_.page_size, fit);
    std::size_t top = top_;
    // Only the local top shifts; top_ is left unchanged, so the stored page comes back when the
    // screen grows.
    if (cursor_ >= top + page) top = cursor_ + 1 - page;
    const std::size_t end = std::min(shown_.size(), top + page);
    // With nothing shown, end is 0 and the loop draws nothing, so this placeholder is the only row
    // between prompt and help.
    if (shown_.empty()) add("  " + paint("no matching package", DIM, color));
    for (std::size_t k = top; k < end; ++k) {
        std::string marker = "  ";
        // The cursor marker wins over the others. "^" marks the first row when options lie above
        // it, and "v" marks the last row when more lie below.
        if (k == cursor_) {
            marker = paint(">", BOLD_CYAN, color) + " ";
        } else if (k == top && top > 0) {
            marker = paint("^", DIM, color) + " ";
        } else if (k + 1 == end && end < shown_.size()) {
            marker = paint("v", DIM, color) + " ";
        }
        std::string line = marker;
        const bool checked = config_.multi && checked_[shown_[k]];
        if (config_.multi) line += (checked ? paint("[x]", GREEN, color) : std::string("[ ]")) + " ";
        line += k == cursor_ ? paint(options_[shown_[k]], CYAN, color) : options_[shown_[k]];
        add(line);
    }
    add(paint(config_.help, DIM, color));
    return lines;
}

}  // namespace kx::picker
