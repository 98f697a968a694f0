// The interactive single- and multi-choice pickers: keys read from standard
// input in raw mode, the picker drawn on standard error below the cursor.
//
// The terminal is given back on every way out (raw mode off, cursor shown):
// an answer, Esc, Ctrl-C, a read error or an end of input. Called from one
// thread; standard input must be a terminal.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "utils/picker_state.h"

namespace kx::picker {

// Runs a picker over `options` until it is answered. Errors: "Operation was
// canceled by the user" (Esc), "Operation was interrupted by the user"
// (Ctrl-C), "Input ended before an answer" (end of input), or the terminal's
// error. Markers are coloured unless NO_COLOR is set.
Result<std::vector<std::string>> run_picker(const std::vector<std::string>& options, const PickerConfig& config);

// The single-choice picker: the chosen name, or "Failed to select package"
// over the picker's error.
Result<std::string> select_with_picker(const std::vector<std::string>& candidates);

// The multi-choice picker: the checked names in candidate order (possibly
// none), or "Failed to select packages" over the picker's error.
Result<std::vector<std::string>> select_many_with_picker(const std::vector<std::string>& candidates);

}  // namespace kx::picker
