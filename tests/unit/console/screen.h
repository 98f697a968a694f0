// A small terminal model for tests: it plays the bytes a progress display
// writes (text, "\r", "\n", cursor up, erase line, erase below, cursor
// show/hide, colour escapes ignored) onto a grid of cells, scrolling lines
// off the top into a history, so a test can compare what a person would see.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utils/display_width.h"

namespace kx::testing {

class Screen {
public:
    Screen(int cols, int rows) : cols_(cols), rows_(rows), grid_(static_cast<size_t>(rows)) {}

    // Plays bytes as a terminal in its usual mode does ("\n" also returns
    // the cursor to the first column).
    void feed(std::string_view bytes) {
        size_t i = 0;
        while (i < bytes.size()) {
            char c = bytes[i];
            if (c == '\x1b') {
                i = escape(bytes, i);
            } else if (c == '\r') {
                col_ = 0;
                ++i;
            } else if (c == '\n') {
                line_feed();
                col_ = 0;
                ++i;
            } else {
                size_t len = char_len(static_cast<unsigned char>(c));
                std::string ch(bytes.substr(i, len));
                put(ch, text_width::display_width(ch));
                i += len;
            }
        }
    }

    // A change of width. A reflowing terminal (most of today's, tmux
    // included) splits every row that no longer fits over as many rows as it
    // needs; another one cuts such rows at the new edge.
    void resize(int cols, bool reflow) {
        std::vector<Row> rows;
        int cursor = row_;
        for (int r = 0; r < rows_; ++r) {
            Row row = grid_[static_cast<size_t>(r)];
            if (r == row_) cursor = static_cast<int>(rows.size());
            if (!reflow || static_cast<int>(row.size()) <= cols) {
                if (static_cast<int>(row.size()) > cols) row.resize(static_cast<size_t>(cols));
                rows.push_back(std::move(row));
                continue;
            }
            for (size_t at = 0; at < row.size(); at += static_cast<size_t>(cols)) {
                rows.emplace_back(row.begin() + static_cast<long>(at),
                                  row.begin() + static_cast<long>(std::min(row.size(), at + static_cast<size_t>(cols))));
            }
        }
        // Rows pushed below the screen: the blank ones under the cursor go
        // first, then the top ones scroll into the history.
        while (static_cast<int>(rows.size()) > rows_ && static_cast<int>(rows.size()) - 1 > cursor &&
               rows.back().empty()) {
            rows.pop_back();
        }
        while (static_cast<int>(rows.size()) > rows_) {
            history_.push_back(text(rows.front()));
            rows.erase(rows.begin());
            --cursor;
        }
        rows.resize(static_cast<size_t>(rows_));
        grid_ = std::move(rows);
        cols_ = cols;
        row_ = cursor;
        col_ = std::min(col_, cols - 1);
    }

    // The visible rows, trailing blanks removed.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& row : grid_) out.push_back(text(row));
        return out;
    }
    // Lines scrolled off the top, then the visible rows up to the last one
    // holding text.
    std::vector<std::string> all_lines() const {
        std::vector<std::string> out = history_;
        auto visible = rows();
        while (!visible.empty() && visible.back().empty()) visible.pop_back();
        out.insert(out.end(), visible.begin(), visible.end());
        return out;
    }
    int cursor_row() const { return row_; }
    int cursor_col() const { return col_; }
    bool cursor_visible() const { return cursor_visible_; }
    // Times a visible row was written past its last column (a wrapped line).
    int wraps() const { return wraps_; }

private:
    using Row = std::vector<std::string>;  // one cell each; "" for the second half of a wide character

    static size_t char_len(unsigned char b) {
        if (b < 0x80) return 1;
        if ((b >> 5) == 0x6) return 2;
        if ((b >> 4) == 0xe) return 3;
        if ((b >> 3) == 0x1e) return 4;
        return 1;
    }

    static std::string text(const Row& row) {
        std::string s;
        for (const auto& cell : row) s += cell.empty() ? "" : cell;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    void line_feed() {
        if (row_ + 1 < rows_) {
            ++row_;
            return;
        }
        history_.push_back(text(grid_.front()));
        grid_.erase(grid_.begin());
        grid_.emplace_back();
    }

    void put(const std::string& ch, int width) {
        if (width <= 0) {
            auto& row = grid_[static_cast<size_t>(row_)];
            if (col_ > 0 && static_cast<size_t>(col_) <= row.size()) row[static_cast<size_t>(col_ - 1)] += ch;
            return;
        }
        if (col_ + width > cols_) {
            ++wraps_;
            line_feed();
            col_ = 0;
        }
        auto& row = grid_[static_cast<size_t>(row_)];
        if (row.size() < static_cast<size_t>(col_ + width)) row.resize(static_cast<size_t>(col_ + width), " ");
        row[static_cast<size_t>(col_)] = ch;
        for (int k = 1; k < width; ++k) row[static_cast<size_t>(col_ + k)] = "";
        col_ += width;
    }

    size_t escape(std::string_view bytes, size_t i) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return i + 2;
        size_t j = i + 2;
        std::string params;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) params += bytes[j++];
        if (j >= bytes.size()) return j;
        char final_byte = bytes[j];
        int n = params.empty() || params[0] == '?' ? 1 : std::stoi(params);
        auto& row = grid_[static_cast<size_t>(row_)];
        switch (final_byte) {
            case 'A': row_ = std::max(0, row_ - n); break;
            case 'K':
                if (row.size() > static_cast<size_t>(col_)) row.resize(static_cast<size_t>(col_));
                break;
            case 'J':
                if (row.size() > static_cast<size_t>(col_)) row.resize(static_cast<size_t>(col_));
                for (int r = row_ + 1; r < rows_; ++r) grid_[static_cast<size_t>(r)].clear();
                break;
            case 'l':
                if (params == "?25") cursor_visible_ = false;
                break;
            case 'h':
                if (params == "?25") cursor_visible_ = true;
                break;
            default: break;  // colours and the rest change no cell
        }
        return j + 1;
    }

    int cols_;
    int rows_;
    std::vector<Row> grid_;
    std::vector<std::string> history_;
    int row_ = 0;
    int col_ = 0;
    bool cursor_visible_ = true;
    int wraps_ = 0;
};

}  // namespace kx::testing
