/*
 * Tests PickerState by feeding it key events and comparing the lines that render() returns, along
 * with outcome() and answer(). Each test builds a fresh state from a list of names and a single-
 * or multi-choice config. It then sends keys through on_key() and checks the screen for a given
 * width and height. The cases cover filtering, wrapping, checking, paging, cutting lines to the
 * screen and colouring.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "utils/picker_state.h"

namespace kx::picker {
namespace {

using term::KeyCode;
using term::KeyEvent;
using Lines = std::vector<std::string>;

// A named key with no character and no modifier, for keys such as Up, Enter or Esc.
KeyEvent key(KeyCode code) { return KeyEvent{code, 0, term::key_mod::NONE}; }
KeyEvent ch(char32_t c) { return KeyEvent{KeyCode::Char, c, term::key_mod::NONE}; }
// The letter is sent as a Char key carrying the CTRL modifier, so ctrl('c') is Ctrl+C and not a
// typed 'c'.
KeyEvent ctrl(char c) { return KeyEvent{KeyCode::Char, static_cast<char32_t>(c), term::key_mod::CTRL}; }

std::vector<KeyEvent> typed(std::string_view text) {
    std::vector<KeyEvent> keys;
    // Each byte becomes one key. Going through unsigned char stops bytes above 127 from turning
    // negative when widened to char32_t.
    for (char c : text) keys.push_back(ch(static_cast<unsigned char>(c)));
    return keys;
}

Lines numbered(int count) {
    Lines names;
    // The number is padded to two digits, so 7 gives "pkg-07" and every name has the same width.
    for (int i = 1; i <= count; ++i) names.push_back(fmt::format("pkg-{:02}", i));
    return names;
}

const Lines PACKAGES = {"requests", "requests-toolbelt", "types-requests", "urllib3"};
const std::string SINGLE_HELP = "↑↓ to move, enter to select, type to filter";
const std::string MULTI_HELP = "↑↓ to move, space to select one, → to all, ← to none, type to filter";

// One table row: the options, the mode, the keys to send, and the screen and outcome expected
// afterwards.
struct ScreenCase {
    const char* what;
    Lines options;
    bool multi;
    std::vector<KeyEvent> keys;
    Lines screen;  // plain render, 80 columns, 40 rows
    Outcome outcome;
};

TEST(PickerState, KeysChangeWhatIsShown) {
    // Some rows check what follows an outcome. After Esc, a later Enter still leaves Canceled.
    // Ctrl+C gives Interrupted, which differs from Esc. In single mode a space is part of the
    // filter, so "a " keeps "a b" and drops "ab".
    const ScreenCase cases[] = {
        {"first draw", PACKAGES, false, {},
         {"? Select a package: ", "> requests", "  requests-toolbelt", "  types-requests", "  urllib3", SINGLE_HELP},
         Outcome::Pending},
        {"down moves, up from the top wraps to the bottom", PACKAGES, false, {key(KeyCode::Up)},
         {"? Select a package: ", "  requests", "  requests-toolbelt", "  types-requests", "> urllib3", SINGLE_HELP},
         Outcome::Pending},
        {"typing filters and puts the cursor on the first shown", PACKAGES, false,
         [] { auto k = typed("tb"); k.insert(k.begin(), key(KeyCode::Down)); return k; }(),
         {"? Select a package: tb", "> requests-toolbelt", SINGLE_HELP}, Outcome::Pending},
        {"backspace widens the filter again", PACKAGES, false,
         [] { auto k = typed("ty"); k.push_back(key(KeyCode::Backspace)); return k; }(),
         {"? Select a package: t", "> requests", "  requests-toolbelt", "  types-requests", SINGLE_HELP},
         Outcome::Pending},
        {"nothing left to show", PACKAGES, false, typed("zz"),
         {"? Select a package: zz", "  no matching package", SINGLE_HELP}, Outcome::Pending},
        {"enter answers with the highlighted option", PACKAGES, false,
         {key(KeyCode::Down), key(KeyCode::Down), key(KeyCode::Enter)},
         {"? Select a package: types-requests"}, Outcome::Answered},
        {"enter with nothing shown does nothing", PACKAGES, false,
         [] { auto k = typed("zz"); k.push_back(key(KeyCode::Enter)); return k; }(),
         {"? Select a package: zz", "  no matching package", SINGLE_HELP}, Outcome::Pending},
        {"esc cancels", PACKAGES, false, {key(KeyCode::Esc), key(KeyCode::Enter)},
         {"? Select a package: <canceled>"}, Outcome::Canceled},
        {"ctrl-c interrupts", PACKAGES, true, {ctrl('c')},
         {"? Select packages (space to toggle, enter to confirm): <canceled>"}, Outcome::Interrupted},
        {"multi: space checks, checks survive filtering", PACKAGES, true,
         [] {
             // Trace: space checks requests. Two Downs reach types-requests, and space checks it.
             // Typing "url" leaves only urllib3, and space checks that too. Three Backspaces empty
             // the filter again. All three checks remain, and the cursor is back on the first row.
             std::vector<KeyEvent> k{ch(' '), key(KeyCode::Down), key(KeyCode::Down), ch(' ')};
             auto t = typed("url");
             k.insert(k.end(), t.begin(), t.end());
             k.push_back(ch(' '));
             k.push_back(key(KeyCode::Backspace));
             k.push_back(key(KeyCode::Backspace));
             k.push_back(key(KeyCode::Backspace));
             return k;
         }(),
         {"? Select packages (space to toggle, enter to confirm): ", "> [x] requests", "  [ ] requests-toolbelt",
          "  [x] types-requests", "  [x] urllib3", MULTI_HELP},
         Outcome::Pending},
        {"multi: right checks all shown, left clears all", PACKAGES, true,
         [] {
             // "req" matches three names by substring, so Right checks those three. urllib3 is
             // hidden and is not shown.
             auto k = typed("req");
             k.push_back(key(KeyCode::Right));
             return k;
         }(),
         {"? Select packages (space to toggle, enter to confirm): req", "> [x] requests", "  [x] requests-toolbelt",
          "  [x] types-requests", MULTI_HELP},
         Outcome::Pending},
        {"multi: the answer lists the checked names in their order", PACKAGES, true,
         {key(KeyCode::End), ch(' '), key(KeyCode::Home), ch(' '), key(KeyCode::Enter)},
         {"? Select packages (space to toggle, enter to confirm): Selected: requests, urllib3"}, Outcome::Answered},
        {"multi: nothing checked is an empty answer", PACKAGES, true,
         {key(KeyCode::Right), key(KeyCode::Left), key(KeyCode::Enter)},
         {"? Select packages (space to toggle, enter to confirm): Selected: "}, Outcome::Answered},
        {"single: space is part of the filter", {"a b", "ab"}, false, {ch('a'), ch(' ')},
         {"? Select a package: a ", "> a b", SINGLE_HELP}, Outcome::Pending},
    };
    // Each case starts from a new state, so no keys carry over between rows. The case name is
    // streamed into each failure message.
    for (const auto& c : cases) {
        PickerState state(c.options, c.multi ? multi_choice_config() : single_choice_config());
        for (const auto& k : c.keys) state.on_key(k);
        // The first argument is false, which gives the plain render; ColoursTheMarkers passes true
        // to get escape sequences.
        EXPECT_EQ(state.render(false, 80, 40), c.screen) << c.what;
        EXPECT_EQ(state.outcome(), c.outcome) << c.what;
    }
}

TEST(PickerState, PagesOfTenWithMarkersBeyondThePage) {
    // The 25 names do not fit one page, which holds ten rows here.
    PickerState state(numbered(25), single_choice_config());
    Lines first = {"? Select a package: "};
    first.push_back("> pkg-01");
    for (int i = 2; i <= 9; ++i) first.push_back(fmt::format("  pkg-{:02}", i));
    // A "v" in the marker column of the last row means more options lie below the page. A "^" in
    // the first row means more lie above.
    first.push_back("v pkg-10");
    first.push_back(SINGLE_HELP);
    EXPECT_EQ(state.render(false, 80, 40), first);

    // Twelve Downs move from pkg-01 to pkg-13, and the page scrolls just enough to keep it on the
    // bottom row. That gives rows pkg-04 to pkg-13. The cursor's ">" takes the place of the "v"
    // marker on that row.
    for (int i = 0; i < 12; ++i) state.on_key(key(KeyCode::Down));  // cursor on pkg-13
    Lines middle = {"? Select a package: ", "^ pkg-04"};
    for (int i = 5; i <= 12; ++i) middle.push_back(fmt::format("  pkg-{:02}", i));
    middle.push_back("> pkg-13");
    middle.push_back(SINGLE_HELP);
    EXPECT_EQ(state.render(false, 80, 40), middle);

    // 13 minus 10 is 3, so pkg-03 becomes the top row. The page then runs pkg-03 to pkg-12, and
    // row 10 carries "v". Index 0 of the render is the prompt.
    state.on_key(key(KeyCode::PageUp));  // ten up: pkg-03, the page follows
    EXPECT_EQ(state.render(false, 80, 40)[1], "> pkg-03");
    EXPECT_EQ(state.render(false, 80, 40)[10], "v pkg-12");

    // From pkg-03, two Ups reach pkg-01, and the third wraps round to pkg-25. The page then ends
    // at the last option, pkg-16 to pkg-25.
    state.on_key(key(KeyCode::Up));
    state.on_key(key(KeyCode::Up));
    state.on_key(key(KeyCode::Up));  // wraps to the last
    Lines last = {"? Select a package: ", "^ pkg-16"};
    for (int i = 17; i <= 24; ++i) last.push_back(fmt::format("  pkg-{:02}", i));
    last.push_back("> pkg-25");
    last.push_back(SINGLE_HELP);
    EXPECT_EQ(state.render(false, 80, 40), last);
}

TEST(PickerState, ShrinksToTheScreenAndCutsLongLines) {
    PickerState state(numbered(25), single_choice_config());
    // A height of 5 leaves three option rows once the prompt and help lines are taken, so "v"
    // moves up to the third row.
    EXPECT_EQ(state.render(false, 80, 5), (Lines{"? Select a package: ", "> pkg-01", "  pkg-02", "v pkg-03", SINGLE_HELP}));
    // Five Downs put the cursor on pkg-06, with the page showing pkg-04 to pkg-06.
    for (int i = 0; i < 5; ++i) state.on_key(key(KeyCode::Down));
    EXPECT_EQ(state.render(false, 80, 5), (Lines{"? Select a package: ", "^ pkg-04", "  pkg-05", "> pkg-06", SINGLE_HELP}));
    // A width of 12 cuts every line to 12 characters. The arrows count as one column each,
    // although each is several bytes in UTF-8.
    EXPECT_EQ(state.render(false, 12, 5), (Lines{"? Select a p", "^ pkg-04", "  pkg-05", "> pkg-06", "↑↓ to move, "}));
}

TEST(PickerState, ColoursTheMarkers) {
    PickerState state({"requests", "idna"}, multi_choice_config());
    state.on_key(key(KeyCode::Down));
    state.on_key(ch(' '));
    // Escape sequences wrap only the "?", the cursor marker, the check box and the highlighted
    // name. The row without the cursor stays plain, and the help line is dimmed as a whole.
    EXPECT_EQ(state.render(true, 200, 40),
              (Lines{"\x1b[32m?\x1b[0m Select packages (space to toggle, enter to confirm): ",
                     "  [ ] requests",
                     "\x1b[1;36m>\x1b[0m \x1b[32m[x]\x1b[0m \x1b[36midna\x1b[0m",
                     "\x1b[2m" + MULTI_HELP + "\x1b[0m"}));
    // After Enter the screen shrinks to the prompt line carrying "Selected:" and the checked
    // names. answer() returns the same names.
    state.on_key(key(KeyCode::Enter));
    EXPECT_EQ(state.render(true, 200, 40),
              (Lines{"\x1b[32m?\x1b[0m Select packages (space to toggle, enter to confirm): \x1b[36mSelected: idna\x1b[0m"}));
    EXPECT_EQ(state.answer(), (Lines{"idna"}));
}

}  // namespace
}  // namespace kx::picker
