// Choosing among the packages that matched: the only one, the first one,
// all of them, or whatever the user picks when standard input is a terminal.
// Lists and notices go to standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace kx::select {

// What the choosing needs from the outside world, so tests can stand in.
class ChoiceUi {
public:
    virtual ~ChoiceUi() = default;
    // Whether standard input is a terminal (asked at each use).
    virtual bool interactive() = 0;
    // Writes a notice to standard error; failures are ignored.
    virtual void notice(std::string_view text) = 0;
    virtual Result<std::string> pick_one(const std::vector<std::string>& candidates) = 0;
    virtual Result<std::vector<std::string>> pick_many(const std::vector<std::string>& candidates) = 0;
};

// The real terminal and pickers.
ChoiceUi& terminal_ui();

// One candidate: it. None: "No packages found". Several: the single-choice
// picker when standard input is a terminal; otherwise the candidates are
// listed on standard error and the error is "Multiple matches found -
// interactive selection required".
Result<std::string> select_one(const std::vector<std::string>& candidates, ChoiceUi& ui = terminal_ui());

// As select_one, but with several candidates and `auto_select` the first
// is taken (after listing them), and without a terminal the error is
// "Multiple matches found".
Result<std::string> select_one_with_auto_select(const std::vector<std::string>& candidates, bool auto_select,
                                                ChoiceUi& ui = terminal_ui());

// One candidate: a list of it. None: "No packages found". Several: the
// multi-choice picker when standard input is a terminal (its answer may be
// empty); otherwise they are listed and the error is "Multi-select requires
// interactive selection".
Result<std::vector<std::string>> select_many(const std::vector<std::string>& candidates,
                                             ChoiceUi& ui = terminal_ui());

// As select_many, but with several candidates and `auto_select` all of them
// are taken, after listing them.
Result<std::vector<std::string>> select_many_with_auto_select(const std::vector<std::string>& candidates,
                                                              bool auto_select, ChoiceUi& ui = terminal_ui());

}  // namespace kx::select
