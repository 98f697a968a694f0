// The state of an interactive picker and what it looks like, with no I/O:
// keys go in, lines of text come out. The terminal loop is in picker.h.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "term/input.h"

namespace kx::picker {

struct PickerConfig {
    std::string prompt;   // "Select a package:"
    std::string help;     // the line under the options
    bool multi = false;   // checkboxes, space, → and ←
    std::size_t page_size = 10;
};

enum class Outcome {
    Pending,      // keep reading keys
    Answered,     // Enter: answer() holds the choice
    Canceled,     // Esc
    Interrupted,  // Ctrl-C
};

// Options are kept in the given order. Typing narrows them to the options
// holding the typed characters in order (upper case in the typed text makes
// it case-sensitive); the cursor goes back to the first shown option after
// every change of the filter. Checked options stay checked while hidden.
class PickerState {
public:
    PickerState(std::vector<std::string> options, PickerConfig config);

    // Applies one key. Once the outcome is not Pending, further keys are ignored.
    Outcome on_key(const term::KeyEvent& key);
    Outcome outcome() const { return outcome_; }

    // The chosen option (single) or the checked options in their original
    // order (multi); empty until answered.
    const std::vector<std::string>& answer() const { return answer_; }

    // The picker as lines of text, at most `max_rows` of them (the page
    // shrinks to fit, down to one option), each cut to `max_cols` columns.
    // While pending: the prompt with the filter, the page of options with
    // ">" at the cursor and "^" / "v" where more options lie above / below,
    // then the help line. Once over: the prompt line alone with the answer,
    // or "<canceled>", never cut. Escapes only when `color`.
    std::vector<std::string> render(bool color, int max_cols, int max_rows) const;

    // Text the options are filtered by.
    const std::string& filter() const { return filter_; }
    // Indices (into the original options) shown now, and the cursor among them.
    const std::vector<std::size_t>& shown() const { return shown_; }
    std::size_t cursor() const { return cursor_; }

private:
    void refilter();
    void move(long delta, bool wrap);
    void finish(Outcome outcome);
    std::string answer_text() const;

    std::vector<std::string> options_;
    PickerConfig config_;
    std::string filter_;
    std::vector<std::size_t> shown_;
    std::vector<bool> checked_;
    std::size_t cursor_ = 0;  // index into shown_
    std::size_t top_ = 0;     // index into shown_ of the first option on the page
    Outcome outcome_ = Outcome::Pending;
    std::vector<std::string> answer_;
};

// The texts of the two pickers.
PickerConfig single_choice_config();
PickerConfig multi_choice_config();

}  // namespace kx::picker
