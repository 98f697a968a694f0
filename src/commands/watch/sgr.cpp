/*
 * Finds the command's colour (SGR) sequences in a line by asking term::scan_escape what escape
 * starts at each ESC. It strips them for character comparison and tracks the colour in effect as a
 * string of SGR sequences, which stays bounded.
 */
#include "commands/watch/sgr.h"

#include "term/escape.h"

namespace kx::watch {

std::size_t sgr_length(std::string_view text, std::size_t at) {
    if (at >= text.size() || text[at] != '\x1b') return 0;
    const term::EscapeSequence sequence = term::scan_escape(text.substr(at));
    return sequence.kind == term::EscapeSequence::Kind::Sgr ? sequence.length : 0;
}

void strip_sgr(std::string_view line, std::string& out) {
    out.clear();
    std::size_t start = 0;
    for (std::size_t at = line.find('\x1b'); at != std::string_view::npos; at = line.find('\x1b', at + 1)) {
        const std::size_t length = sgr_length(line, at);
        if (length == 0) continue;
        out.append(line, start, at - start);
        start = at + length;
        // The loop's own `+ 1` makes the next search begin exactly at `start`, so the byte right
        // after a sequence is not skipped.
        at = start - 1;
    }
    out.append(line, start);
}

void apply_sgr(std::string& active, std::string_view sgr) {
    // Cuts "ESC[" and the final 'm' from a whole SGR sequence, for example "\x1b[1;31m" gives
    // "1;31".
    const std::string_view params = sgr.substr(2, sgr.size() - 3);
    if (params.empty() || params == "0") {
        active.clear();
        return;
    }
    if (params.starts_with("0;")) active.clear();
    active += sgr;
    // Drop whole sequences from the front: each begins with ESC.
    while (active.size() > MAX_ACTIVE_SGR) {
        const std::size_t next = active.find('\x1b', 1);
        // With no later ESC there is no whole sequence left to keep, so everything goes.
        active.erase(0, next == std::string::npos ? active.size() : next);
    }
}

}  // namespace kx::watch
