// Outside text (names, versions, log lines, a tool's replayed output) made
// safe to write to the user's terminal: it may colour the text, never move
// the cursor, clear the screen, set the title, write the clipboard, switch
// modes or answer a query into the user's input.
//
// Both functions keep valid UTF-8 text as it is, turn each invalid byte
// sequence into U+FFFD, and drop whole every escape sequence they do not
// keep (a sequence cut off by the end of the text or a line feed is dropped
// up to there) and every control character: C0, DEL, and C1 written as
// UTF-8. Pure, callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace kx::term {

// For one line of the terminal: no escape sequence at all, and no control
// character, tab and line feed included.
std::string sanitize_line(std::string_view text);

// For text that keeps its colours: SGR sequences whose parameters are only
// digits, ';' and ':' are kept as they are, and so are line feeds and tabs.
std::string sanitize_colored(std::string_view text);

}  // namespace kx::term
