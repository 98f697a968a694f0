// One frame of a four-pane log view: every pane holds 5000 coloured log
// lines; only the rows that fit are joined, converted from ANSI and drawn,
// then the frame is diffed against the previous one.
//   scrolling: each frame adds a line to every pane, so every row changes
//   steady:    nothing changes between frames
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "term/ansi.h"
#include "term/layout.h"
#include "term/screen.h"
#include "term/widgets.h"

namespace {

using namespace kx::term;

constexpr std::size_t PANE_LINES = 5000;
constexpr std::uint16_t COLUMNS = 240;
constexpr std::uint16_t ROWS = 60;

// Builds a line deterministically from n, with ANSI colour codes. The level cycles through INFO,
// WARN and ERROR by n % 3, so the converter sees several colours in every frame.
std::string log_line(std::size_t n) {
    constexpr const char* LEVELS[] = {"\x1b[32mINFO\x1b[0m", "\x1b[33mWARN\x1b[0m", "\x1b[1;31mERROR\x1b[0m"};
    return fmt::format("2024-05-01T12:{:02}:{:02}.{:03}Z {} request {} handled in {} ms path=/api/v1/items/{} "
                       "user=\x1b[36muser-{}\x1b[0m status=200 bytes={}",
                       n / 60 % 60, n % 60, n % 1000, LEVELS[n % 3], n, n % 97, n * 7, n % 13, n * 31);
}

// A pane keeps at most PANE_LINES lines. Once it is full, each push drops the oldest line, so its
// size stays at 5000 while its content shifts.
struct Pane {
    std::deque<std::string> lines;
    std::size_t next = 0;
    void push() {
        lines.push_back(log_line(next++));
        if (lines.size() > PANE_LINES) lines.pop_front();
    }
};

void draw(const std::vector<Pane>& panes, Buffer& buf) {
    const Rect screen = buf.area();
    // The screen is split into a body and a one-row footer, and the body is then split into equal
    // ratio parts, one per pane.
    const std::vector<Rect> rows =
        split(screen, Direction::Vertical, std::vector{Constraint::min(0), Constraint::length(1)});
    std::vector<Constraint> ratios(panes.size(), Constraint::ratio(1, static_cast<std::uint32_t>(panes.size())));
    const std::vector<Rect> parts = split(rows[0], Direction::Vertical, ratios);
    std::string joined;
    for (std::size_t p = 0; p < panes.size(); ++p) {
        const Rect r = parts[p];
        const std::size_t h = r.height >= 2 ? r.height - 2u : 0;
        const std::size_t total = panes[p].lines.size();
        const std::size_t first = total > h ? total - h : 0;
        joined.clear();
        for (std::size_t i = first; i < total; ++i) {
            if (i > first) joined += '\n';
            joined += panes[p].lines[i];
        }
        kx::Result<Text> text = ansi_to_text(joined);
        // If the ANSI conversion fails, the joined text is drawn raw, escapes included, instead of
        // the frame being skipped.
        const Text shown = text ? std::move(*text) : Text::raw(joined);
        const Block block{border::ALL, Style{}.with_fg(color::CYAN).bold(),
                          Line({{fmt::format(" web/api-{} ", p), Style{}.with_fg(Color::rgb(0, 238, 255)).bold()}})};
        block.render(r, buf);
        Paragraph{shown, {}}.render(block.inner(r), buf);
        // A scrollbar appears only when the lines outnumber the visible rows. It covers the rows
        // between the top and bottom border, and position marks the first visible line.
        if (total > h)
            Scrollbar{.style = Style{}.with_fg(color::CYAN), .content_length = total - h, .position = first,
                      .viewport_length = h}
                .render(Rect{r.x, static_cast<std::uint16_t>(r.y + 1), r.width,
                             static_cast<std::uint16_t>(r.height >= 2 ? r.height - 2 : 0)},
                        buf);
    }
    // The footer gets its background across the whole row first, and then the key hints are drawn
    // over it.
    buf.set_style(rows[1], Style{}.with_bg(Color::rgb(30, 30, 30)));
    buf.set_line(rows[1].x, rows[1].y,
                 Line({{" Tab", Style{}.with_fg(color::BRIGHT_CYAN).bold()},
                       {": switch  ", Style{}.with_fg(color::BRIGHT_WHITE)},
                       {"q", Style{}.with_fg(color::BRIGHT_YELLOW).bold()},
                       {": quit  ", Style{}.with_fg(color::BRIGHT_WHITE)}}),
                 rows[1].width);
}

// Every pane is filled to PANE_LINES before timing starts, so the scrolling case measures
// steady-state frames with full panes.
void frames(benchmark::State& state, bool scrolling) {
    std::vector<Pane> panes(4);
    for (Pane& p : panes)
        for (std::size_t i = 0; i < PANE_LINES; ++i) p.push();
    Screen screen;
    std::string bytes;
    std::size_t written = 0;
    for (auto _ : state) {
        if (scrolling)
            for (Pane& p : panes) p.push();
        // begin hands out the buffer for this frame, and finish writes only the bytes needed to
        // turn the previous frame into this one.
        Buffer& buf = screen.begin(Rect{0, 0, COLUMNS, ROWS});
        draw(panes, buf);
        bytes.clear();
        screen.finish(bytes);
        written += bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    // The average is total bytes written over all iterations.
    state.counters["bytes_per_frame"] = static_cast<double>(written) / static_cast<double>(state.iterations());
}

void BM_FourFullPanes_Scrolling(benchmark::State& state) { frames(state, true); }
void BM_FourFullPanes_Steady(benchmark::State& state) { frames(state, false); }
BENCHMARK(BM_FourFullPanes_Scrolling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FourFullPanes_Steady)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
