/*
 * Tests how one or many package names are chosen from a list of candidates, through a fake
 * ChoiceUi. The fake reports whether a terminal is present, collects notices as one string and
 * records what any picker was offered. Table rows set the candidates, the terminal and the
 * auto-select choice. Each row then checks the result or error message, the notice text and
 * whether a picker ran.
 */
#include <gtest/gtest.h>

#include "utils/select.h"

namespace kx::select {
namespace {

using Names = std::vector<std::string>;

// Records notices and picker calls; answers the pickers with what it is given.
class FakeUi : public ChoiceUi {
public:
    // terminal decides what interactive() reports, and so which branch the selection code takes.
    explicit FakeUi(bool terminal) : terminal_(terminal) {}
    bool interactive() override { return terminal_; }
    // Notices are joined without separators, so each expected string carries its own newlines.
    void notice(std::string_view text) override { notices += text; }
    // It answers "picked", which is not a candidate name, so a result of "picked" proves the
    // picker chose it.
    Result<std::string> pick_one(const Names& candidates) override {
        picked_from = candidates;
        return std::string("picked");
    }
    // It answers with an empty list, so a terminal multi-select row passes only if an empty
    // selection counts as success.
    Result<Names> pick_many(const Names& candidates) override {
        picked_from = candidates;
        return Names{};
    }
    std::string notices;
    Names picked_from;

private:
    bool terminal_;
};

const Names TWO = {"requests", "requests-toolbelt"};

struct OneCase {
    const char* what;
    Names candidates;
    bool terminal;
    std::optional<bool> auto_select;  // nothing: select_one
    std::string result;               // the name, or the error message
    bool ok;
    std::string notices;
    // Whether a picker should have been offered the candidates.
    bool picker;
};

TEST(SelectOne, ChoosesOrExplains) {
    // Rows to note: a single candidate is returned with no notice and no picker, even without a
    // terminal. With auto-select on, the first name is taken and the full list is printed. Without
    // a terminal the two functions fail with different messages after the same notice.
    const OneCase cases[] = {
        {"single candidate, silently", {"requests"}, false, std::nullopt, "requests", true, "", false},
        {"single candidate with auto-select", {"requests"}, false, true, "requests", true, "", false},
        {"none", {}, true, std::nullopt, "No packages found", false, "", false},
        {"none with auto-select", {}, true, false, "No packages found", false, "", false},
        {"auto-select takes the first", TWO, true, true, "requests", true,
         "Multiple packages found, selecting first match:\n  requests\n  requests-toolbelt\nSelected: requests\n",
         false},
        {"a terminal asks", TWO, true, std::nullopt, "picked", true, "", true},
        {"a terminal asks when auto-select is off", TWO, true, false, "picked", true, "", true},
        {"no terminal", TWO, false, std::nullopt, "Multiple matches found - interactive selection required", false,
         "Multiple packages found:\n  requests\n  requests-toolbelt\nNon-interactive terminal - cannot select\n",
         false},
        {"no terminal, auto-select off", TWO, false, false, "Multiple matches found", false,
         "Multiple packages found:\n  requests\n  requests-toolbelt\nNon-interactive terminal - cannot select\n",
         false},
    };
    for (const auto& c : cases) {
        FakeUi ui(c.terminal);
        // An empty auto_select calls select_one. A set one calls the auto-select form with its
        // value.
        auto got = c.auto_select ? select_one_with_auto_select(c.candidates, *c.auto_select, ui)
                                 : select_one(c.candidates, ui);
        ASSERT_EQ(got.has_value(), c.ok) << c.what;
        // A success is compared as the chosen name and a failure as its message, both against the
        // same field.
        EXPECT_EQ(got ? *got : got.error().message(), c.result) << c.what;
        EXPECT_EQ(ui.notices, c.notices) << c.what;
        // picked_from stays empty unless a picker ran, so a row with no picker expects an empty
        // list.
        EXPECT_EQ(ui.picked_from, c.picker ? c.candidates : Names{}) << c.what;
    }
}

struct ManyCase {
    const char* what;
    Names candidates;
    bool terminal;
    bool auto_select;
    // plain decides which function is called; auto_select matters only when plain is false.
    bool plain;  // select_many rather than the auto-select form
    Names result;
    std::string error;
    std::string notices;
};

TEST(SelectMany, ChoosesOrExplains) {
    // With auto-select on, every candidate is returned, after a notice giving their count and
    // names. With no terminal, both forms fail with the same error and notice.
    const ManyCase cases[] = {
        {"single candidate", {"idna"}, false, false, true, {"idna"}, "", ""},
        {"none", {}, true, true, false, {}, "No packages found", ""},
        {"auto-select takes all", {"a", "b", "c"}, false, true, false, {"a", "b", "c"}, "",
         "Selecting all 3 matching packages:\n  a\n  b\n  c\n"},
        {"a terminal asks (and may get nothing)", TWO, true, false, true, {}, "", ""},
        {"no terminal", TWO, false, false, true, {}, "Multi-select requires interactive selection",
         "Multiple packages found (multi-select requires interactive terminal):\n  requests\n  requests-toolbelt\n"},
        {"no terminal, auto-select off", TWO, false, false, false, {}, "Multi-select requires interactive selection",
         "Multiple packages found (multi-select requires interactive terminal):\n  requests\n  requests-toolbelt\n"},
    };
    for (const auto& c : cases) {
        FakeUi ui(c.terminal);
        auto got = c.plain ? select_many(c.candidates, ui) : select_many_with_auto_select(c.candidates, c.auto_select, ui);
        // An empty error string marks a row that expects success.
        if (c.error.empty()) {
            ASSERT_TRUE(got.has_value()) << c.what << ": " << got.error().message();
            EXPECT_EQ(*got, c.result) << c.what;
        } else {
            ASSERT_FALSE(got.has_value()) << c.what;
            EXPECT_EQ(got.error().message(), c.error) << c.what;
        }
        EXPECT_EQ(ui.notices, c.notices) << c.what;
    }
}

}  // namespace
}  // namespace kx::select
