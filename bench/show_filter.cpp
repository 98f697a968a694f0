// `show` with patterns against its listing command alone, in one process:
// runs both RUNS times, alternating, in the current directory (a uv project
// whose `uv pip list` prints the listing) and prints the medians in ms on
// standard error. show's own output goes to standard output (send it to
// /dev/null). Usage: show_filter RUNS PATTERN...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/show/show.h"
#include "platform/process.h"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <class F>
double time_ms(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: show_filter RUNS PATTERN...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::vector<std::string> patterns(argv + 2, argv + argc);
    std::vector<double> listing, show;
    for (int i = 0; i < runs; ++i) {
        listing.push_back(time_ms([] {
            auto out = kx::proc::run_captured(kx::proc::Command("uv", {"pip", "list"}));
            if (!out || !out->status.success()) std::abort();
        }));
        show.push_back(time_ms([&] {
            if (!kx::show::run(patterns)) std::abort();
        }));
    }
    const double base = median(listing), ours = median(show);
    std::fprintf(stderr, "in process, median of %d: listing alone %.2f ms, show with %zu patterns %.2f ms, ratio %.2f\n",
                 runs, base, patterns.size(), ours, ours / base);
    return 0;
}
