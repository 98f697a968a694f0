// A sectioned progress display with jobs that end in random order, to look at
// on a real terminal (the tmux test drives it). Prints one line per result,
// in item order, on standard output once the display has ended.
// Usage: progress_demo [SECTIONS=3] [ITEMS=12] [MAX_DELAY_MS=1500] [SEED=1] [THROWING_ITEM=-1] [SUFFIX]
// SUFFIX (possibly holding escape sequences) ends every result, as text from
// outside would; the results printed at the end are sanitised.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/terminal.h"
#include "term/sanitize.h"
#include "utils/multi_progress.h"

namespace {

struct Job {
    int index;
    std::string name;
    int delay_ms;
};

}  // namespace

int main(int argc, char** argv) {
    int sections = argc > 1 ? std::atoi(argv[1]) : 3;
    int items = argc > 2 ? std::atoi(argv[2]) : 12;
    int max_delay = argc > 3 ? std::atoi(argv[3]) : 1500;
    unsigned seed = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 1u;
    int throwing = argc > 5 ? std::atoi(argv[5]) : -1;
    const std::string suffix = argc > 6 ? argv[6] : "";

    std::mt19937 rng(seed);
    std::vector<kx::multi_progress::Section<Job>> shown;
    int index = 0;
    for (int s = 0; s < sections; ++s) {
        kx::multi_progress::Section<Job> section{fmt::format("Pods matching 'service-{}'", s), {}};
        for (int i = 0; i < items; ++i) {
            section.items.push_back({index++, fmt::format("service-{}-deployment-{:02}-7f9c", s, i),
                                     static_cast<int>(rng() % static_cast<unsigned>(max_delay + 1))});
        }
        shown.push_back(std::move(section));
    }

    std::vector<std::string> results;
    try {
        auto display = kx::multi_progress::multi_progress_stderr();
        results = kx::multi_progress::run_parallel_spinners_sectioned(
            display, shown, kx::term_query::stderr_is_terminal(), [](const Job& j) { return j.name; },
            [&suffix, throwing](const Job& j) {
                std::this_thread::sleep_for(std::chrono::milliseconds(j.delay_ms));
                if (j.index == throwing) throw std::runtime_error("job failed");
                return fmt::format("registry.example/{}:v{}{}", j.name, j.index, suffix);
            },
            [](const std::string& image) { return image; });
    } catch (const kx::InternalError& e) {
        std::printf("internal error: %s\n", e.what());
        return 70;
    }
    for (const auto& r : results) std::printf("%s\n", kx::term::sanitize_line(r).c_str());
    std::printf("done: %zu results\n", results.size());
    return 0;
}
