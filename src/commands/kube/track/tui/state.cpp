/*
 * Keeps the tracker's view model consistent as panes come and go: `panes` holds one pane per pod,
 * and `index` maps each pod key to its position there. Any erase shifts positions, so both close
 * operations call `rebuild_index` afterwards. Tabs are fixed slices of `panes` sized by
 * `panes_per_tab(content_height)`, and every selection or tab change clamps `selected` and `tab`
 * back into range. A pane's `scroll` is the first line shown, or empty while it follows the newest
 * lines. Mouse actions hit-test `pane_rects`, which the caller must refresh from the current
 * layout.
 */
#include "commands/kube/track/tui/state.h"

#include <algorithm>

#include "commands/kube/track/log_lines.h"
#include "term/utf8.h"

namespace kx::kube::track::tui {

namespace {

// Yields 0 instead of wrapping when `b` is at least `a`; for example, 1 minus 2 gives 0.
std::size_t saturating_sub(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

// The scrolled position `lines` above where the pane is now.
void scroll_back(PodPane& pane, std::size_t lines, std::size_t height) {
    const std::size_t from = pane.scroll.value_or(pane.bottom(height));
    pane.scroll = saturating_sub(from, lines);
}

// `lines` further on, following again once the bottom is reached.
void scroll_on(PodPane& pane, std::size_t lines, std::size_t height) {
    // A following pane already shows the newest lines, so scrolling further on does nothing.
    if (!pane.scroll) return;
    // Reaching or passing the bottom switches back to following. With scroll 75, bottom 80 and 5
    // lines, 80 is not below 80, so the pane follows again.
    if (*pane.scroll + lines < pane.bottom(height))
        *pane.scroll += lines;
    else
        pane.scroll.reset();
}

}  // namespace

std::string bounded_pane_line(std::string line) {
    if (line.size() <= MAX_PANE_LINE_BYTES) return line;
    std::size_t cut = char_boundary(line, MAX_PANE_LINE_BYTES);
    // An escape sequence cut in two would spoil the colours of the whole
    // pane; it goes with the rest. Sequences are short, so only the last
    // few bytes can hold the start of one.
    constexpr std::size_t LONGEST_SEQUENCE = 64;
    // Only an ESC fewer than 64 bytes before the cut moves it. With the cut at 8192 and an ESC at
    // 8180, the cut moves to 8180 and the whole sequence is dropped; an ESC further back is taken
    // to be complete.
    const std::size_t esc = line.rfind('\x1b', cut - 1);
    if (esc != std::string::npos && cut - esc < LONGEST_SEQUENCE) cut = esc;
    line.resize(cut);
    // The marker comes after the cut, so a cut line can exceed MAX_PANE_LINE_BYTES by the marker's
    // length.
    line.append(LINE_CUT_MARKER);
    return line;
}

// With 30 rows, 30 / 12 gives 2 panes per tab; with 5 rows the 0 becomes 1.
std::size_t panes_per_tab(std::uint16_t content_height) {
    return std::max<std::size_t>(1, content_height / MIN_PANE_ROWS);
}

std::size_t TuiState::tab_count(std::uint16_t content_height) const {
    // With no panes there is still one tab, so `tab_count(...) - 1` never wraps.
    if (panes.empty()) return 1;
    const std::size_t ppt = panes_per_tab(content_height);
    // Ceiling division: 5 panes at 2 per tab make 3 tabs.
    return (panes.size() + ppt - 1) / ppt;
}

TabRange TuiState::tab_range(std::uint16_t content_height) const {
    const std::size_t ppt = panes_per_tab(content_height);
    const std::size_t begin = tab * ppt;
    // A tab past the end, after a shrink or a close, gives an empty range at the end rather than
    // positions outside `panes`.
    if (begin >= panes.size()) return {panes.size(), panes.size()};
    // The last tab may be partial: 5 panes, 2 per tab and tab 2 give [4, 5).
    return {begin, std::min(begin + ppt, panes.size())};
}

std::vector<std::size_t> TuiState::shown_panes(std::uint16_t content_height) const {
    std::vector<std::size_t> shown;
    // An expanded pane is shown alone, whatever the current tab is.
    if (expanded) {
        if (selected < panes.size()) shown.push_back(selected);
        return shown;
    }
    const TabRange range = tab_range(content_height);
    for (std::size_t p = range.begin; p < range.end; ++p) shown.push_back(p);
    return shown;
}

std::size_t TuiState::view_height(std::uint16_t content_height) const {
    // The 2 rows taken off are the pane's top and bottom borders.
    if (expanded && selected < panes.size()) return saturating_sub(content_height, 2);
    // The height is divided by the panes actually on the tab, so a partial tab gives each pane
    // more rows. With 30 rows and one pane, the pane gets 30 and its text gets 28. The max guards
    // an empty range.
    const std::size_t per_pane = content_height / std::max<std::size_t>(1, tab_range(content_height).size());
    return saturating_sub(per_pane, 2);
}

void TuiState::keep_selection_shown(std::uint16_t content_height) {
    if (panes.empty()) return;
    const TabRange range = tab_range(content_height);
    if (selected >= range.begin && selected < range.end) return;
    // The tab is clamped to the last one because `selected / ppt` can point past it.
    tab = std::min(selected / panes_per_tab(content_height), tab_count(content_height) - 1);
}

PodPane* TuiState::selected_pane() { return selected < panes.size() ? &panes[selected] : nullptr; }

void TuiState::push_line(const std::string& key, std::string line) {
    const auto it = index.find(key);
    if (it == index.end()) return;
    PodPane& pane = panes[it->second];
    // When the ring drops its oldest line, a scrolled pane's index moves down by one so the same
    // text stays in view. A following pane, or one at the top, needs no change.
    if (pane.lines.push_back(bounded_pane_line(std::move(line))) && pane.scroll && *pane.scroll > 0) --*pane.scroll;
}

bool TuiState::add_pane(const PodInfo& pod, AliveFlag alive, term::Color color) {
    std::string key = pod_key(pod);
    // A duplicate key keeps the existing pane's lines, scroll and colour, and only its flag is
    // replaced.
    if (const auto it = index.find(key); it != index.end()) {
        panes[it->second].alive = std::move(alive);
        return false;
    }
    // The index entry is `panes.size()` taken before the push, which is the new pane's position.
    index.emplace(key, panes.size());
    panes.push_back(PodPane{.scroll = std::nullopt,
                            .key = std::move(key),
                            .lines = LineRing(MAX_PANE_LINES),
                            .alive = std::move(alive),
                            .color = color});
    return true;
}

void TuiState::rebuild_index() {
    std::unordered_map<std::string, std::size_t> fresh;
    // Positions are recounted from scratch because an erase shifts every later pane down.
    for (std::size_t p = 0; p < panes.size(); ++p) fresh.emplace(panes[p].key, p);
    index = std::move(fresh);
}

void TuiState::select_next(std::uint16_t content_height) {
    if (panes.empty()) return;
    // Selection wraps around at both ends, and the tab follows it.
    selected = (selected + 1) % panes.size();
    tab = std::min(selected / panes_per_tab(content_height), tab_count(content_height) - 1);
}

void TuiState::select_prev(std::uint16_t content_height) {
    if (panes.empty()) return;
    selected = selected == 0 ? panes.size() - 1 : selected - 1;
    tab = std::min(selected / panes_per_tab(content_height), tab_count(content_height) - 1);
}

void TuiState::next_tab(std::uint16_t content_height) {
    if (tab + 1 >= tab_count(content_height)) return;
    ++tab;
    // The first pane of the new tab becomes selected; the min guards a tab that holds no panes.
    selected = std::min(tab * panes_per_tab(content_height), panes.size() - 1);
}

void TuiState::prev_tab(std::uint16_t content_height) {
    if (tab == 0) return;
    --tab;
    selected = tab * panes_per_tab(content_height);
}

void TuiState::scroll_up(std::size_t view_height) {
    if (PodPane* pane = selected_pane()) scroll_back(*pane, 1, view_height);
}

void TuiState::scroll_down(std::size_t view_height) {
    if (PodPane* pane = selected_pane()) scroll_on(*pane, 1, view_height);
}

void TuiState::page_up(std::size_t view_height) {
    if (PodPane* pane = selected_pane()) scroll_back(*pane, view_height, view_height);
}

void TuiState::page_down(std::size_t view_height) {
    if (PodPane* pane = selected_pane()) scroll_on(*pane, view_height, view_height);
}

void TuiState::scroll_to_top() {
    if (PodPane* pane = selected_pane(); pane && !pane->lines.empty()) pane->scroll = 0;
}

void TuiState::follow() {
    if (PodPane* pane = selected_pane()) pane->scroll.reset();
}

void TuiState::close_at(std::size_t position, KeySet& dismissed) {
    // The pane is moved out before the erase so that its flag and key are still at hand. `index`
    // is stale until the caller rebuilds it.
    PodPane pane = std::move(panes[position]);
    panes.erase(panes.begin() + static_cast<std::ptrdiff_t>(position));
    if (pane.alive) pane.alive->store(false);
    dismissed.insert(pane.key);
}

void TuiState::close_selected_pane(KeySet& dismissed, std::uint16_t content_height) {
    if (selected >= panes.size()) return;
    // An expanded pane is shown by definition, so only the tab view needs the range check.
    if (!expanded) {
        const TabRange range = tab_range(content_height);
        if (selected < range.begin || selected >= range.end) return;
    }
    close_at(selected, dismissed);
    rebuild_index();
    if (panes.empty()) {
        selected = 0;
        tab = 0;
        return;
    }
    // After the erase, the next pane has slid into `selected`; if the last pane was closed, the
    // selection moves back one.
    selected = std::min(selected, panes.size() - 1);
    tab = std::min(selected / panes_per_tab(content_height), tab_count(content_height) - 1);
}

void TuiState::close_current_tab(KeySet& dismissed, std::uint16_t content_height) {
    const TabRange range = tab_range(content_height);
    if (range.empty()) return;
    // Closing runs from the end backwards so each erase leaves the positions still to close
    // unchanged: [2, 4) closes 3 and then 2.
    for (std::size_t p = range.end; p-- > range.begin;) close_at(p, dismissed);
    rebuild_index();
    if (panes.empty()) {
        selected = 0;
        tab = 0;
        return;
    }
    // If the last tab was closed, `tab` moves back to the new last tab.
    tab = std::min(tab, tab_count(content_height) - 1);
    selected = std::min(tab * panes_per_tab(content_height), panes.size() - 1);
}

const PaneRect* TuiState::pane_rect_at(std::uint16_t column, std::uint16_t row) const {
    // While the prompt is open, every mouse action misses.
    if (input_mode) return nullptr;
    for (const PaneRect& entry : pane_rects)
        if (entry.pane < panes.size() && entry.rect.contains(column, row)) return &entry;
    return nullptr;
}

namespace {

// Cells at or right of this column belong to the pane's scrollbar (the
// right border included).
std::size_t scrollbar_column(const term::Rect& rect) { return saturating_sub(std::size_t{rect.x} + rect.width, 2); }

// The pane's height less its top and bottom border rows.
std::size_t text_height(const term::Rect& rect) { return saturating_sub(rect.height, 2); }

}  // namespace

void TuiState::click(std::uint16_t column, std::uint16_t row, Instant now) {
    const PaneRect* hit = pane_rect_at(column, row);
    if (!hit) return;
    const std::size_t p = hit->pane;
    // A second press on the same pane within 400 ms toggles expanded. Clearing `last_click` makes
    // a third press start a new pair.
    if (last_click && last_click->pane == p &&
        std::chrono::duration_cast<std::chrono::milliseconds>(now - last_click->at).count() < DOUBLE_CLICK_MS) {
        selected = p;
        toggle_expanded();
        last_click.reset();
        return;
    }
    selected = p;
    // A press on the scrollbar columns jumps the pane there as well as selecting it.
    if (column >= scrollbar_column(hit->rect)) scroll_to_scrollbar_pos(column, row, hit->rect, &panes[p]);
    last_click = LastClick{p, now};
}

void TuiState::scrollbar_drag(std::uint16_t column, std::uint16_t row) {
    const PaneRect* hit = pane_rect_at(column, row);
    if (!hit) return;
    const term::Rect& r = hit->rect;
    // Unlike a click, a drag never changes the selection and acts only on the scrollbar.
    if (column < scrollbar_column(r)) return;
    if (row < std::size_t{r.y} + 1 || row >= r.y + saturating_sub(r.height, 1)) return;
    scroll_to_scrollbar_pos(column, row, r, &panes[hit->pane]);
}

void TuiState::wheel_up(std::uint16_t column, std::uint16_t row) {
    const PaneRect* hit = pane_rect_at(column, row);
    if (!hit) return;
    selected = hit->pane;
    // Wheel scrolling uses the hit pane's own text height, not `view_height`.
    scroll_back(panes[hit->pane], WHEEL_LINES, text_height(hit->rect));
}

void TuiState::wheel_down(std::uint16_t column, std::uint16_t row) {
    const PaneRect* hit = pane_rect_at(column, row);
    if (!hit) return;
    selected = hit->pane;
    scroll_on(panes[hit->pane], WHEEL_LINES, text_height(hit->rect));
}

void TuiState::scroll_to_scrollbar_pos(std::uint16_t column, std::uint16_t row, term::Rect rect, PodPane* pane) {
    if (column < scrollbar_column(rect) || pane == nullptr) return;
    // Rows from y+1 up to y+height-2 form the track, leaving out both border rows.
    const std::size_t inner = saturating_sub(rect.height, 1);
    if (row < std::size_t{rect.y} + 1 || row >= rect.y + inner) return;
    const std::size_t track = saturating_sub(inner, 1);
    const std::size_t max_top = saturating_sub(pane->lines.size(), track);
    // The first track row is the oldest position and the last one the
    // newest, where the thumb sits while the pane follows: pressing there
    // follows again instead of stopping a fraction of a page short.
    const std::size_t pos = (row - (std::size_t{rect.y} + 1)) * max_top / std::max<std::size_t>(track - (track > 0), 1);
    // Only a position below max_top pins the pane; the last row always follows.
    if (pos < max_top)
        pane->scroll = pos;
    else
        pane->scroll.reset();
}

void TuiState::prompt_type(char32_t ch) { term::append_utf8(input, ch); }

void TuiState::prompt_backspace() { term::pop_code_point(input); }

std::optional<std::string> TuiState::prompt_submit() {
    // Submitting nothing leaves the prompt open.
    if (input.empty()) return std::nullopt;
    // After the move, `input` is cleared so that it is empty again.
    std::string pattern = std::move(input);
    input.clear();
    input_mode = false;
    return pattern;
}

void TuiState::prompt_cancel() {
    input.clear();
    input_mode = false;
}

}  // namespace kx::kube::track::tui
