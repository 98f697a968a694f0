/*
 * Routes every selector through two shared helpers, choose_one and choose_many. Each first settles
 * the one-candidate and no-candidate cases. With several candidates it then takes the first or all
 * of them with a notice, hands them to the ChoiceUi picker when the UI reports an interactive
 * terminal, or lists them through a notice and fails. TerminalUi binds that interface to standard
 * input, standard error and the picker module, and terminal_ui hands out one instance of it. The
 * four public functions only fix the auto_select argument.
 */
#include "utils/select.h"

#include <fmt/format.h>

#include "platform/console_stream.h"
#include "platform/terminal.h"
#include "utils/picker.h"

namespace kx::select {

namespace {

constexpr const char* NO_PACKAGES = "No packages found";

class TerminalUi final : public ChoiceUi {
public:
    bool interactive() override { return term_query::stdin_is_terminal(); }
    // Write and flush results are discarded, so a notice that fails to print leaves the
    // selection's outcome unchanged.
    void notice(std::string_view text) override {
        auto& err = console::standard_error();
        (void)err.write(text);
        (void)err.flush();
    }
    Result<std::string> pick_one(const std::vector<std::string>& candidates) override {
        return picker::select_with_picker(candidates);
    }
    Result<std::vector<std::string>> pick_many(const std::vector<std::string>& candidates) override {
        return picker::select_many_with_picker(candidates);
    }
};

// `heading` followed by one "  {name}" line per candidate.
std::string listing(std::string_view heading, const std::vector<std::string>& candidates) {
    std::string text(heading);
    // Each name ends in a newline, so the heading must carry its own; e.g. heading "H:\n" with
    // {"a","b"} gives "H:\n  a\n  b\n".
    for (const auto& name : candidates) text += fmt::format("  {}\n", name);
    return text;
}

// The shared steps of both single-choice selectors; `auto_select` is absent
// for select_one, which never chooses by itself.
Result<std::string> choose_one(const std::vector<std::string>& candidates, std::optional<bool> auto_select,
                               ChoiceUi& ui) {
    // Size one is checked before emptiness and before auto_select, so a lone candidate comes back
    // with no notice and no prompt.
    if (candidates.size() == 1) return candidates.front();
    if (candidates.empty()) return fail(NO_PACKAGES);
    // value_or(false) makes the absent case (select_one) act like auto_select false here; the
    // difference shows up again only in the error text below.
    if (auto_select.value_or(false)) {
        ui.notice(listing("Multiple packages found, selecting first match:\n", candidates) +
                  fmt::format("Selected: {}\n", candidates.front()));
        return candidates.front();
    }
    if (ui.interactive()) return ui.pick_one(candidates);
    ui.notice(listing("Multiple packages found:\n", candidates) + "Non-interactive terminal - cannot select\n");
    // An auto_select that is present, even when false, gives the short message; an absent one
    // gives the message asking for interactive selection.
    return fail(auto_select ? "Multiple matches found" : "Multiple matches found - interactive selection required");
}

Result<std::vector<std::string>> choose_many(const std::vector<std::string>& candidates, bool auto_select,
                                             ChoiceUi& ui) {
    // The one-element input vector itself is returned, with no notice.
    if (candidates.size() == 1) return candidates;
    if (candidates.empty()) return fail(NO_PACKAGES);
    if (auto_select) {
        ui.notice(listing(fmt::format("Selecting all {} matching packages:\n", candidates.size()), candidates));
        return candidates;
    }
    // Whatever pick_many returns, an empty selection or an error included, is passed through
    // unchanged.
    if (ui.interactive()) return ui.pick_many(candidates);
    ui.notice(listing("Multiple packages found (multi-select requires interactive terminal):\n", candidates));
    return fail("Multi-select requires interactive selection");
}

}  // namespace

ChoiceUi& terminal_ui() {
    // A function-local static, built on the first call and shared by every default argument
    // afterwards.
    static TerminalUi ui;
    return ui;
}

Result<std::string> select_one(const std::vector<std::string>& candidates, ChoiceUi& ui) {
    return choose_one(candidates, std::nullopt, ui);
}

Result<std::string> select_one_with_auto_select(const std::vector<std::string>& candidates, bool auto_select,
                                                ChoiceUi& ui) {
    return choose_one(candidates, auto_select, ui);
}

Result<std::vector<std::string>> select_many(const std::vector<std::string>& candidates, ChoiceUi& ui) {
    // Fixing false means several candidates never get taken automatically here.
    return choose_many(candidates, false, ui);
}

Result<std::vector<std::string>> select_many_with_auto_select(const std::vector<std::string>& candidates,
                                                              bool auto_select, ChoiceUi& ui) {
    return choose_many(candidates, auto_select, ui);
}

}  // namespace kx::select
