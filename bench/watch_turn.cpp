// In-process cost of one watch turn: decoding the run's output, the line
// diff against the previous output, the character diffs of paired lines and
// the rendering of the screen, with colour on.
// Usage: watch_turn OLD_FILE NEW_FILE [RUNS]
// Prints the median and the fastest wall-clock and CPU times, in
// milliseconds.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "commands/watch/screen.h"

namespace {

// CPU time of this thread, so a busy machine inflates the figure less than
// wall-clock time does.
double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

bool read_file(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OLD_FILE NEW_FILE [RUNS]\n", argv[0]);
        return 2;
    }
    std::string old_text, new_text;
    if (!read_file(argv[1], old_text) || !read_file(argv[2], new_text)) {
        std::fprintf(stderr, "cannot read the input files\n");
        return 1;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 30;

    std::vector<double> times, cpu_times;
    std::size_t screen_bytes = 0;
    // One session, as in the real loop (its buffers are reused from turn to
    // turn): the outputs alternate, so every timed turn compares the two
    // files, one way or the other.
    kx::watch::Screens screens(
        kx::watch::ScreenSettings{.interval = 2, .command = {"bench"}, .no_diff = false, .escapes = true});
    (void)screens.next(old_text, "");
    for (int k = 0; k < runs + 4; ++k) {
        const std::string& output = k % 2 == 0 ? new_text : old_text;
        const double cpu_start = thread_cpu_ms();
        const auto start = std::chrono::steady_clock::now();
        screen_bytes = screens.next(output, "").size();
        const auto end = std::chrono::steady_clock::now();
        const double cpu_end = thread_cpu_ms();
        if (k < 4) continue;  // warm-up
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        cpu_times.push_back(cpu_end - cpu_start);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu_times.begin(), cpu_times.end());
    std::printf("one turn: median %.2f ms wall, %.2f ms CPU; fastest %.2f ms wall, %.2f ms CPU; %d runs, screen of %zu bytes\n",
                times[times.size() / 2], cpu_times[cpu_times.size() / 2], times.front(), cpu_times.front(), runs,
                screen_bytes);
    return 0;
}
