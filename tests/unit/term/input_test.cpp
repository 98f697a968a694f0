/*
 * Tests InputDecoder, which turns raw terminal input bytes into key and mouse events; results are
 * compared through each event's to_string name. One table decodes each byte string in a single
 * feed at time 0. A second test splits one stream into chunks of one to four bytes and expects the
 * same events every time. Timed tests feed a prefix at t=1000 and then more bytes or a tick. They
 * check when deadline() is set and when a waiting Esc, half sequence or half character is resolved
 * or dropped.
 */
#include "term/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::term {
namespace {

// Turns events into their printable names so a mismatch prints readable text and whole vectors
// compare by value.
std::vector<std::string> names(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(to_string(e));
    return out;
}

// Everything fed at once, at time 0, with no time-out reached.
std::vector<std::string> decode(std::string_view bytes) {
    // A fresh decoder per call keeps cases independent. Bytes still waiting for a time-out stay
    // inside it and never reach the result.
    InputDecoder d;
    std::vector<Event> out;
    d.feed(bytes, 0, out);
    return names(out);
}

// One decoding case: a label for failure messages, the input bytes, and the expected event names
// in order.
struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> events;
};

// Mouse coordinates in reports are 1-based and events are 0-based, so SGR column 10, row 5 becomes
// 9,4. X10 bytes carry 32 plus the value: '!' (33) is position 0, and '#' (35) is button 3, which
// is a release. Modifier parameters are one plus a bit set, so 5 is Ctrl and 8 is Ctrl+Alt+Shift.
// SGR button 20 is 16 (Ctrl) plus 4 (Shift) on the left button, and 32 adds motion. The long case
// is 64 bytes of ESC [ and 62 digits, all dropped, and then "23A" reads as plain characters.
TEST(InputDecoder, DecodesKeysAndMouseReports) {
    const std::vector<Case> cases = {
        {"printable ASCII and UTF-8", "aZ é字", {"Char(a)", "Char(Z)", "Char( )", "Char(é)", "Char(字)"}},
        {"enter as CR or LF, tab, both backspaces", "\r\n\t\x7f\x08",
         {"Enter", "Enter", "Tab", "Backspace", "Backspace"}},
        {"ctrl letters", "\x01\x03\x04\x1a", {"Ctrl+Char(a)", "Ctrl+Char(c)", "Ctrl+Char(d)", "Ctrl+Char(z)"}},
        {"ctrl space and ctrl 4-7", std::string("\0\x1c\x1f", 3), {"Ctrl+Char( )", "Ctrl+Char(4)", "Ctrl+Char(7)"}},
        {"arrows, CSI and SS3", "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD", {"Up", "Down", "Right", "Left", "Up", "Left"}},
        {"arrows with modifiers", "\x1b[1;5A\x1b[1;5B\x1b[1;2C\x1b[1;3D\x1b[1;8A",
         {"Ctrl+Up", "Ctrl+Down", "Shift+Right", "Alt+Left", "Ctrl+Alt+Shift+Up"}},
        {"rxvt shifted and ctrl arrows", "\x1b[a\x1bOb", {"Shift+Up", "Ctrl+Down"}},
        {"home and end in every form", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
         {"Home", "End", "Home", "End", "Home", "End", "Home", "End"}},
        {"page keys, insert, delete", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~\x1b[5;5~",
         {"PageUp", "PageDown", "Insert", "Delete", "Ctrl+PageUp"}},
        {"rxvt ctrl tilde keys", "\x1b[5^\x1b[6^", {"Ctrl+PageUp", "Ctrl+PageDown"}},
        {"backtab", "\x1b[Z", {"BackTab"}},
        {"function keys", "\x1bOP\x1bOS\x1b[15~\x1b[24~\x1b[1;2P\x1b[[A", {"F1", "F4", "F5", "F12", "Shift+F1", "F1"}},
        {"alt with a key", "\x1b" "a\x1bq\x1b\x7f\x1b\r", {"Alt+Char(a)", "Alt+Char(q)", "Alt+Backspace", "Alt+Enter"}},
        {"esc before a sequence is its own key", "\x1b\x1b[A", {"Esc", "Up"}},
        {"SGR mouse press, release, drag, motion", "\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<32;11;6M\x1b[<35;1;1M",
         {"Mouse(Down Left 9,4)", "Mouse(Up Left 9,4)", "Mouse(Drag Left 10,5)", "Mouse(Moved None 0,0)"}},
        {"SGR mouse other buttons and modifiers", "\x1b[<2;3;4M\x1b[<1;3;4m\x1b[<20;3;4M",
         {"Mouse(Down Right 2,3)", "Mouse(Up Middle 2,3)", "Mouse(Ctrl+Shift+Down Left 2,3)"}},
        {"SGR wheel", "\x1b[<64;5;5M\x1b[<65;5;5M\x1b[<66;1;1M",
         {"Mouse(ScrollUp None 4,4)", "Mouse(ScrollDown None 4,4)", "Mouse(ScrollLeft None 0,0)"}},
        {"SGR mouse past column 223", "\x1b[<0;300;80M", {"Mouse(Down Left 299,79)"}},
        {"urxvt 1015 mouse", "\x1b[32;10;5M\x1b[35;10;5M\x1b[96;2;2M",
         {"Mouse(Down Left 9,4)", "Mouse(Up None 9,4)", "Mouse(ScrollUp None 1,1)"}},
        {"X10 mouse", "\x1b[M !!\x1b[M#*+\x1b[M`!!", {"Mouse(Down Left 0,0)", "Mouse(Up None 9,10)",
                                                      "Mouse(ScrollUp None 0,0)"}},
        {"unknown and ignored sequences are dropped whole",
         "\x1b[I\x1b[O\x1b[200~x\x1b[201~\x1b[?1;2c\x1b[99~\x1b[<0;1M\x1b[1;2;3;4;5;6A" "b",
         {"Char(x)", "Char(b)"}},
        {"a control byte cuts a sequence short and is read afresh", "\x1b[1;5\r", {"Enter"}},
        {"an endless sequence is cut at 64 bytes", "\x1b[" + std::string(62, '1') + "23A", {"Char(2)", "Char(3)", "Char(A)"}},
        {"invalid UTF-8 and C1 are dropped", "\xff" "a\xc3(\xc2\x9b", {"Char(a)", "Char(()"}},
    };
    // Streaming the label makes a failing row say which case broke.
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.events) << c.what;
}

// The stream mixes modified CSI, SGR and X10 mouse reports, a three-byte character, SS3, Alt+x and
// BackTab. Chunks of one to four bytes cut these at every offset. Every feed uses the same time,
// 10, so no time-out can pass between chunks.
TEST(InputDecoder, GivesTheSameEventsWhateverTheReadBoundaries) {
    const std::string stream =
        "ab\x1b[1;5A\x1b[<0;12;7M\x1b[<64;1;1M\xe5\xad\x97\x1bOP\x1b[5~\x1b" "x\x1b[M !!\x1b[Z\r";
    const std::vector<std::string> whole = decode(stream);
    // Counts the twelve events: a, b, Ctrl+Up, the click, the wheel, 字, F1, PageUp, Alt+x, the X10
    // click, BackTab and Enter.
    ASSERT_EQ(whole.size(), 12u);
    for (std::size_t chunk = 1; chunk <= 4; ++chunk) {
        InputDecoder d;
        std::vector<Event> out;
        for (std::size_t i = 0; i < stream.size(); i += chunk) d.feed(stream.substr(i, chunk), 10, out);
        EXPECT_EQ(names(out), whole) << "chunks of " << chunk;
        // The stream ends with CR, so nothing should be left waiting and no deadline should
        // remain.
        EXPECT_FALSE(d.deadline());
    }
}

// Each case feeds an unfinished prefix at t=1000, then either more bytes or a tick at 1000 +
// later_ms. Exactly ESC_TIMEOUT_MS after the first bytes resolves them, and one millisecond less
// does not.
TEST(InputDecoder, ResolvesUnfinishedSequencesAfterTheTimeout) {
    struct Timed {
        const char* what;
        std::string first;
        std::uint64_t later_ms;  // when the second part (or a tick) comes
        std::string second;      // empty: a tick instead of more bytes
        std::vector<std::string> events;
    };
    const std::vector<Timed> cases = {
        {"lone esc waits, then is Esc", "\x1b", ESC_TIMEOUT_MS, "", {"Esc"}},
        {"lone esc before its time-out is not resolved", "\x1b", ESC_TIMEOUT_MS - 1, "", {}},
        {"esc then a key in time is Alt", "\x1b", ESC_TIMEOUT_MS - 1, "j", {"Alt+Char(j)"}},
        {"esc then a key too late is two keys", "\x1b", ESC_TIMEOUT_MS, "j", {"Esc", "Char(j)"}},
        {"esc [ alone is Alt+[", "\x1b[", ESC_TIMEOUT_MS, "", {"Alt+Char([)"}},
        {"esc O alone is Alt+O", "\x1bO", ESC_TIMEOUT_MS, "", {"Alt+Char(O)"}},
        {"sequence completed in time", "\x1b[1;", 20, "5B", {"Ctrl+Down"}},
        {"half a sequence is dropped", "\x1b[1;5", ESC_TIMEOUT_MS + 5, "", {}},
        {"half a character is dropped", "\xe5\xad", ESC_TIMEOUT_MS, "q", {"Char(q)"}},
    };
    for (const Timed& c : cases) {
        InputDecoder d;
        std::vector<Event> out;
        d.feed(c.first, 1000, out);
        EXPECT_TRUE(out.empty()) << c.what;
        // The deadline counts from the arrival of the waiting bytes. It is set for half a UTF-8
        // character as well as for an Esc.
        EXPECT_EQ(d.deadline(), std::optional<std::uint64_t>(1000 + ESC_TIMEOUT_MS)) << c.what;
        // An empty second part means only the clock moves, through tick, with no new bytes.
        if (c.second.empty())
            d.tick(1000 + c.later_ms, out);
        else
            d.feed(c.second, 1000 + c.later_ms, out);
        EXPECT_EQ(names(out), c.events) << c.what;
    }
}

// After "\x1b" at 0 and "a\x1b" at 30, the first Esc pairs with 'a' as Alt+a and the second Esc
// starts its own wait at 30.
TEST(InputDecoder, TimeoutCountsFromTheBytesStillWaiting) {
    // Esc+a is used at once; the Esc after it is what waits, from t=30.
    InputDecoder d;
    std::vector<Event> out;
    d.feed("\x1b", 0, out);
    d.feed("a\x1b", 30, out);  // Alt+a, then a new lone Esc at 30
    EXPECT_EQ(names(out), std::vector<std::string>{"Alt+Char(a)"});
    EXPECT_EQ(d.deadline(), std::optional<std::uint64_t>(30 + ESC_TIMEOUT_MS));
    d.tick(30 + ESC_TIMEOUT_MS - 1, out);
    // One millisecond before the new deadline, only Alt+a has been emitted.
    EXPECT_EQ(out.size(), 1u);
    d.tick(30 + ESC_TIMEOUT_MS, out);
    EXPECT_EQ(names(out), (std::vector<std::string>{"Alt+Char(a)", "Esc"}));
}

}  // namespace
}  // namespace kx::term
