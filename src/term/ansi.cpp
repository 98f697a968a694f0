/*
 * Turns text containing ANSI escape sequences into lines of styled spans. Converter walks the
 * input once: printable text and tabs collect in run_, which becomes a span of style_ when the
 * style changes or a line ends, and SGR sequences are applied to style_ while every other escape
 * sequence is dropped. Other control bytes vanish, and undecodable UTF-8 becomes the replacement
 * character. A malformed sequence stops the walk, with its offset in malformed_at and only the
 * lines completed before it returned.
 */
#include <array>
#include <vector>

#include "term/ansi_parse.h"
#include "term/escape.h"
#include "term/utf8.h"

namespace kx::term {

namespace {

constexpr unsigned char ESC = 0x1B;

// One SGR parameter with its ':' sub-parameters; an empty one reads as 0.
struct Param {
    // The parameter and up to five sub-parameters; any position never written stays 0, so an empty
    // field reads as 0.
    std::array<std::uint32_t, 6> v{};
    std::size_t count = 0;  // numbers present (1 + sub-parameters)
};

// Splits "1;38:2::10:20:30" into parameters. Fails on any other byte, on
// too many sub-parameters and on numbers past 65535.
bool split_params(std::string_view s, std::vector<Param>& out) {
    // The list always starts with one parameter, so an empty string yields a single 0, the same as
    // an explicit reset. The example above gives {1} and {38,2,0,10,20,30} with count 6.
    out.clear();
    out.emplace_back();
    Param* p = &out.back();
    p->count = 1;
    for (char c : s) {
        if (c == ';') {
            out.emplace_back();
            p = &out.back();
            p->count = 1;
        } else if (c == ':') {
            // A seventh number has no slot in v, so the whole sequence is rejected.
            if (p->count == p->v.size()) return false;
            ++p->count;
        } else if (c >= '0' && c <= '9') {
            std::uint32_t& n = p->v[p->count - 1];
            n = n * 10 + static_cast<std::uint32_t>(c - '0');
            // Checked after every digit: the value before was at most 65535, so n * 10 + 9 cannot
            // overflow 32 bits.
            if (n > 65535) return false;
        } else {
            return false;
        }
    }
    return true;
}

class Converter {
public:
    explicit Converter(std::string_view in) : in_(in) {}

    AnsiParse run() {
        AnsiParse result;
        while (pos_ < in_.size()) {
            const auto c = static_cast<unsigned char>(in_[pos_]);
            // Printable ASCII is gathered as one stretch and appended in a single call.
            if (c >= 0x20 && c < 0x7F) {
                const std::size_t from = pos_;
                while (pos_ < in_.size() && static_cast<unsigned char>(in_[pos_]) >= 0x20 &&
                       static_cast<unsigned char>(in_[pos_]) < 0x7F)
                    ++pos_;
                run_.append(in_.substr(from, pos_ - from));
            } else if (c == '\n') {
                end_line();
                ++pos_;
            } else if (c == '\t') {
                run_ += '\t';
                ++pos_;
            } else if (c == ESC) {
                if (!escape()) {
                    // escape() left pos_ at the ESC, so this is the offset of the bad sequence;
                    // the pending run and the unfinished line are not added below.
                    result.malformed_at = pos_;
                    break;
                }
            } else if (c < 0x80) {
                // A carriage return falls here too, so "a\r\n" gives the line "a".
                ++pos_;  // C0 controls and DEL
            } else {
                text_char();
            }
        }
        if (!result.malformed_at) {
            end_span();
            // Input that ends in a newline still adds a final empty line, so "a\n" gives two
            // lines; empty input gives none.
            if (!in_.empty()) lines_.push_back(std::move(line_));
        }
        result.text.lines = std::move(lines_);
        return result;
    }

private:
    void text_char() {
        const Utf8Char u = decode_utf8(in_.substr(pos_));
        // Each byte that does not start valid UTF-8 becomes one replacement character, and
        // decoding resumes at the next byte.
        if (u.status != Utf8Char::Status::Ok) {
            run_.append(REPLACEMENT_CHARACTER);
            ++pos_;
            return;
        }
        // C1 controls written as UTF-8 are dropped like the C0 ones.
        if (u.code_point >= 0xA0) run_.append(in_.substr(pos_, u.bytes));
        pos_ += u.bytes;
    }

    void end_span() {
        if (run_.empty()) return;
        // Merging matters when the style changes and changes back with no text between: for "x",
        // bold on, reset, "y", the "y" joins the "x" span as "xy".
        if (!line_.spans.empty() && line_.spans.back().style == style_)
            line_.spans.back().content += run_;
        else
            line_.spans.push_back({run_, style_});
        run_.clear();
    }

    void end_line() {
        end_span();
        lines_.push_back(std::move(line_));
        // Gives the next line an empty start after its contents were moved out.
        line_ = Line{};
    }

    void set_style(const Style& s) {
        // Only a real change closes the current span, so repeating an SGR that changes nothing
        // does not split the text.
        if (s == style_) return;
        end_span();
        style_ = s;
    }

    // At an ESC: consumes the whole sequence, or returns false (pos_ stays
    // at the ESC) when it is malformed. Only an SGR changes the style; every
    // other sequence is dropped.
    bool escape() {
        const EscapeSequence seq = scan_escape(in_.substr(pos_));
        if (seq.kind == EscapeSequence::Kind::Malformed) return false;
        // Parameters that fail to parse make the whole input malformed, not only this sequence.
        if (seq.kind == EscapeSequence::Kind::Sgr && !sgr(seq.sgr_params)) return false;
        // Any other kind of sequence is consumed and dropped.
        pos_ += seq.length;
        return true;
    }

    // Reads an extended colour: "5;n" or "2;r;g;b" in the parameters after
    // `at`, or the same as sub-parameters of params[at] itself. Advances `at`
    // past what it used.
    static bool extended_color(const std::vector<Param>& params, std::size_t& at, Color& out) {
        std::array<std::uint32_t, 6> v{};
        std::size_t n = 0;
        const Param& head = params[at];
        if (head.count > 1) {
            // Colon form: the numbers after the head; `at` stays put because everything is inside
            // this one parameter.
            for (std::size_t k = 1; k < head.count; ++k) v[n++] = head.v[k];
            // "38:2:cs:r:g:b" carries a colour-space id before the components.
            if (n == 5 && v[0] == 2) {
                // For "38:2::10:20:30", v is {2,0,10,20,30}; removing the colour-space slot leaves
                // {2,10,20,30}.
                v = {2, v[2], v[3], v[4], 0, 0};
                n = 4;
            }
        } else {
            // A 5 after the head takes two parameters (5 and an index), anything else four (2, r,
            // g, b). For "38;5;196", `at` moves from the 38 to the 196, so the caller's loop
            // resumes after it.
            const std::size_t want = at + 1 < params.size() && params[at + 1].v[0] == 5 ? 2 : 4;
            for (std::size_t k = 1; k <= want && at + k < params.size(); ++k) {
                // Sub-parameters are not accepted in the semicolon form.
                if (params[at + k].count > 1) return false;
                v[n++] = params[at + k].v[0];
            }
            at += n;
        }
        // Too few numbers, a selector other than 5 or 2, or a value above 255 all end in false,
        // which makes the sequence malformed.
        if (n == 2 && v[0] == 5 && v[1] <= 255) {
            out = Color::indexed(static_cast<std::uint8_t>(v[1]));
            return true;
        }
        if (n == 4 && v[0] == 2 && v[1] <= 255 && v[2] <= 255 && v[3] <= 255) {
            out = Color::rgb(static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2]),
                             static_cast<std::uint8_t>(v[3]));
            return true;
        }
        return false;
    }

    bool sgr(std::string_view text) {
        if (!split_params(text, params_)) return false;
        // Works on a copy, so a failure part way leaves style_ untouched; the result is applied
        // once, at the end.
        Style s = style_;
        for (std::size_t i = 0; i < params_.size(); ++i) {
            // Numbers that none of the cases below match are ignored.
            const std::uint32_t n = params_[i].v[0];
            const auto on = [&](Modifiers m) { s.add |= m; };
            const auto off = [&](Modifiers m) { s.add &= static_cast<Modifiers>(~m); };
            if (n == 0) {
                s = Style{};
            } else if (n == 4) {
                // "4:0" is "no underline"; the other underline kinds are one.
                if (params_[i].count > 1 && params_[i].v[1] == 0)
                    off(modifier::UNDERLINED);
                else
                    on(modifier::UNDERLINED);
            } else if (n >= 1 && n <= 9) {
                constexpr Modifiers BY_NUMBER[] = {modifier::BOLD,       modifier::DIM,        modifier::ITALIC,
                                                   modifier::UNDERLINED, modifier::SLOW_BLINK, modifier::RAPID_BLINK,
                                                   modifier::REVERSED,   modifier::HIDDEN,     modifier::CROSSED_OUT};
                on(BY_NUMBER[n - 1]);
            } else if (n == 21) {
                on(modifier::UNDERLINED);
            } else if (n == 22) {
                off(modifier::BOLD | modifier::DIM);
            } else if (n == 23) {
                off(modifier::ITALIC);
            } else if (n == 24) {
                off(modifier::UNDERLINED);
            } else if (n == 25) {
                off(modifier::SLOW_BLINK | modifier::RAPID_BLINK);
            } else if (n == 27) {
                off(modifier::REVERSED);
            } else if (n == 28) {
                off(modifier::HIDDEN);
            } else if (n == 29) {
                off(modifier::CROSSED_OUT);
            } else if (n >= 30 && n <= 37) {
                // The eight basic colours map to indexes 0 to 7 and the bright ones to 8 to 15, so
                // 91 becomes index 9.
                s.fg = Color::indexed(static_cast<std::uint8_t>(n - 30));
            } else if (n >= 40 && n <= 47) {
                s.bg = Color::indexed(static_cast<std::uint8_t>(n - 40));
            } else if (n >= 90 && n <= 97) {
                s.fg = Color::indexed(static_cast<std::uint8_t>(n - 90 + 8));
            } else if (n >= 100 && n <= 107) {
                s.bg = Color::indexed(static_cast<std::uint8_t>(n - 100 + 8));
            } else if (n == 39) {
                s.fg.reset();
            } else if (n == 49) {
                s.bg.reset();
            } else if (n == 38 || n == 48 || n == 58) {
                Color c;
                // `i` is advanced past the colour's parameters; for 58 they are consumed the same
                // way, but the colour is discarded.
                if (!extended_color(params_, i, c)) return false;
                if (n == 38) s.fg = c;
                if (n == 48) s.bg = c;
                // 58, the underline colour, has no place in a cell.
            }
        }
        set_style(s);
        return true;
    }

    // A view: the input must outlive the Converter, which parse_ansi ensures by using it within
    // one call.
    std::string_view in_;
    std::size_t pos_ = 0;
    Style style_;
    // Text since the last span boundary, not yet part of a span.
    std::string run_;
    Line line_;
    std::vector<Line> lines_;
    // Kept as a member so its storage is reused from one SGR to the next.
    std::vector<Param> params_;
};

}  // namespace

// A fresh Converter per call, so no style carries over from one input to the next.
AnsiParse parse_ansi(std::string_view input) { return Converter(input).run(); }

}  // namespace kx::term
