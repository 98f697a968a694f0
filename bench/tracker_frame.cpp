// One frame of the tracker with four panes of 5000 lines each, drawn by the
// tracker's own render into the screen and diffed against the previous
// frame: the work of one turn of the interface loop besides the input wait.
//   scrolling: every pane gets a new line before each frame, so every text
//              row of the screen changes
//   steady:    nothing changes between frames
//   drain:     one turn's share of 8 pods x 20,000 lines/s (8,000 lines)
//              pushed into the panes, then the frame
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/kube/track/tui/render.h"
#include "commands/kube/track/tui/state.h"
#include "term/screen.h"

namespace {

using namespace kx::kube::track::tui;
namespace term = kx::term;

std::string log_line(std::size_t n) {
    constexpr const char* LEVELS[] = {"\x1b[32mINFO\x1b[0m", "\x1b[33mWARN\x1b[0m", "\x1b[1;31mERROR\x1b[0m"};
    return fmt::format("2024-05-01T12:{:02}:{:02}.{:03}Z {} request {} handled in {} ms path=/api/v1/items/{} "
                       "user=\x1b[36muser-{}\x1b[0m status=200 bytes={}",
                       n / 60 % 60, n % 60, n % 1000, LEVELS[n % 3], n, n % 97, n * 7, n % 13, n * 31);
}

// Lines are formatted once: the benchmark times the panes, not fmt.
const std::vector<std::string>& line_pool() {
    static const std::vector<std::string> pool = [] {
        std::vector<std::string> lines;
        for (std::size_t n = 0; n < 997; ++n) lines.push_back(log_line(n));
        return lines;
    }();
    return pool;
}

struct Setup {
    TuiState state;
    std::size_t next = 0;
    Setup(std::size_t panes) {
        for (std::size_t p = 0; p < panes; ++p)
            state.add_pane(kx::kube::track::PodInfo{"web", fmt::format("api-{}", p), 0}, make_alive_flag(),
                           Theme{}.pod_colors[p % 8]);
        for (std::size_t i = 0; i < MAX_PANE_LINES; ++i) push_all();
    }
    void push_all() {
        for (const auto& pane : state.panes) state.push_line(pane.key, line_pool()[next++ % line_pool().size()]);
    }
};

void frame(benchmark::State& bench, std::uint16_t columns, std::uint16_t rows, std::size_t lines_per_frame) {
    Setup setup(4);
    term::Screen screen;
    std::string out;
    const Theme theme;
    const term::Rect area{0, 0, columns, rows};
    for (auto _ : bench) {
        for (std::size_t i = 0; i < lines_per_frame; i += 4) setup.push_all();
        term::Frame f{screen.begin(area)};
        render_tracker(setup.state, theme, f);
        out.clear();
        screen.finish(out);
        benchmark::DoNotOptimize(out.data());
    }
    bench.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(out.size()));
}

void BM_TrackerFrameScrolling(benchmark::State& s) { frame(s, static_cast<std::uint16_t>(s.range(0)), static_cast<std::uint16_t>(s.range(1)), 4); }
void BM_TrackerFrameSteady(benchmark::State& s) { frame(s, static_cast<std::uint16_t>(s.range(0)), static_cast<std::uint16_t>(s.range(1)), 0); }
void BM_TrackerTurnDrain8000(benchmark::State& s) { frame(s, 240, 60, 8000); }

BENCHMARK(BM_TrackerFrameScrolling)->Args({240, 60})->Args({120, 40})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrackerFrameSteady)->Args({240, 60})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrackerTurnDrain8000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
