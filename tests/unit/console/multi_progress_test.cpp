/*
 * Tests the progress helpers: comparing versions, the coloured bump message, a header spinner
 * around one job, per-package spinners around a single shared operation, and parallel sectioned
 * spinners. A ProgressDisplay draws on a given stream. lines() shows what is currently displayed,
 * so the callbacks can inspect the display while the job runs. When the stream is not a terminal,
 * nothing is written. For terminal runs, the Screen helper replays the written bytes into a grid
 * and checks the final picture and cursor.
 */
#include "utils/multi_progress.h"

#include <atomic>
#include <chrono>
#include <random>
#include <system_error>

#include <gtest/gtest.h>

#include "screen.h"
#include "std_capture.h"

using kx::console::MemoryStream;
using kx::console::TermSize;
using kx::multi_progress::DisplayOptions;
using kx::multi_progress::ProgressDisplay;
using kx::multi_progress::Section;
using kx::project::ProjectType;

namespace {

using Lines = std::vector<std::string>;

// As the rows show, fields compare as numbers after leading v and + signs, and text from a '-' on
// is ignored. A field that is not a whole number, including one past 18446744073709551615, is
// dropped. A list that is a proper prefix ranks lower, so "?", with no numbers at all, ranks below
// any version.
TEST(VersionChange, OrdersByNumbersNotText) {
    struct Case {
        std::string old_version, new_version;
        std::strong_ordering order;
    };
    const Case cases[] = {
        {"v1.2.10", "1.2.9", std::strong_ordering::greater},
        {"1.2.9", "1.2.10", std::strong_ordering::less},
        {"2.0.0-rc1", "2.0.0", std::strong_ordering::equal},
        {"1.2", "1.2.0", std::strong_ordering::less},  // a proper prefix is lower
        {"?", "?", std::strong_ordering::equal},
        {"?", "v1.0.0", std::strong_ordering::less},
        {"0.0.1", "?", std::strong_ordering::greater},
        {"vv3", "v3", std::strong_ordering::equal},
        {"+1.+2", "1.2", std::strong_ordering::equal},
        {"1.x.3", "1.3", std::strong_ordering::equal},  // "x" is dropped
        {"1.2.3post1", "1.2", std::strong_ordering::equal},
        {"18446744073709551615", "18446744073709551614", std::strong_ordering::greater},
        {"18446744073709551616", "", std::strong_ordering::equal},  // overflow is not a number
        {"1..2", "1.2", std::strong_ordering::equal},
        {"1.-2", "1", std::strong_ordering::equal},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(kx::multi_progress::version_change(c.old_version, c.new_version) == c.order)
            << c.old_version << " vs " << c.new_version;
    }
}

// The old version is always yellow. The new one is green when higher, dim when equal and red when
// lower, as version_change decides. Numeric versions gain a v prefix, and "?" stays bare.
TEST(BumpMessage, ColourByDirection) {
    struct Case {
        std::string old_version, new_version;
        bool colored;
        std::string text;
    };
    const Case cases[] = {
        {"1.0.0", "1.1.0", false, "bumped from v1.0.0 -> v1.1.0"},
        {"?", "1.0.0", false, "bumped from ? -> v1.0.0"},
        {"?", "1.0.0", true, "bumped from \x1b[33m?\x1b[0m -> \x1b[32mv1.0.0\x1b[0m"},
        {"v2.0", "v2.0", true, "bumped from \x1b[33mv2.0\x1b[0m -> \x1b[2mv2.0\x1b[0m"},
        {"1.2.10", "1.2.9", true, "bumped from \x1b[33mv1.2.10\x1b[0m -> \x1b[31mv1.2.9\x1b[0m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kx::multi_progress::bump_message(c.old_version, c.new_version, c.colored), c.text);
    }
}

// The ticker is off, so spinner frames advance only when the code under test draws, and lines() is
// the same on every run.
ProgressDisplay manual_display(MemoryStream& err) {
    return ProgressDisplay(err, DisplayOptions{.visible = err.is_terminal(), .ticker = false});
}

// While the job runs, the header shows the first spinner frame and the message. Afterwards the
// success or failure text replaces it and stays. The job's value or its whole error chain is
// returned unchanged.
TEST(RunHeaderSpinner, EndsWithSuccessOrFailureAndKeepsTheResult) {
    MemoryStream err(true, TermSize{80, 24});
    auto display = manual_display(err);
    auto ok = kx::multi_progress::run_header_spinner(display, "Updating all packages...", "✓ Updated", "✗ Failed",
                                                     [&]() -> kx::Result<int> {
                                                         EXPECT_EQ(display.lines(),
                                                                   Lines{"\x1b[2m⠋\x1b[0mUpdating all packages..."});
                                                         return 7;
                                                     });
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, 7);
    auto bad = kx::multi_progress::run_header_spinner(display, "Listing pods...", "✓ Listed", "✗ Failed",
                                                      []() -> kx::Status {
                                                          return kx::fail(kx::Error("cause").context("uv lock failed"));
                                                      });
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().chain(), (std::vector<std::string>{"uv lock failed", "cause"}));
    EXPECT_EQ(display.lines(), (Lines{"✓ Updated", "✗ Failed"}));
}

TEST(RunSpinnersThenSingleOp, VersionReportPerPackage) {
    struct Case {
        const char* name;
        bool terminal;
        bool op_fails;
        Lines lines;
    };
    const Case cases[] = {
        {"plain", false, false,
         {"[1/3] [requests] bumped from v2.31.0 -> v2.32.3", "[2/3] [idna] bumped from ? -> v1.0.0",
          "[3/3] [gone] bumped from v0.1 -> ?"}},
        {"coloured", true, false,
         {"[1/3] \x1b[32m[requests]\x1b[0m bumped from \x1b[33mv2.31.0\x1b[0m -> \x1b[32mv2.32.3\x1b[0m",
          "[2/3] \x1b[32m[idna]\x1b[0m bumped from \x1b[33m?\x1b[0m -> \x1b[32mv1.0.0\x1b[0m",
          "[3/3] \x1b[32m[gone]\x1b[0m bumped from \x1b[33mv0.1\x1b[0m -> \x1b[31m?\x1b[0m"}},
        {"failed plain", false, true, {"[1/3] [requests] Failed", "[2/3] [idna] Failed", "[3/3] [gone] Failed"}},
        {"failed coloured", true, true,
         {"[1/3] \x1b[32m[requests]\x1b[0m \x1b[31mFailed\x1b[0m", "[2/3] \x1b[32m[idna]\x1b[0m \x1b[31mFailed\x1b[0m",
          "[3/3] \x1b[32m[gone]\x1b[0m \x1b[31mFailed\x1b[0m"}},
    };
    const std::vector<std::string> names = {"requests", "idna", "gone"};
    // A missing earlier version is shown as "?".
    const kx::multi_progress::VersionsBefore before = {{"requests", "2.31.0"}, {"idna", std::nullopt},
                                                       {"gone", "v0.1"}};
    // Stands in for the version lookup after the operation. Any name but the first two fails, and
    // the report then shows "?" in red as a lower version.
    auto read = [](ProjectType type, const std::string& name) -> kx::Result<std::optional<std::string>> {
        EXPECT_EQ(type, ProjectType::Poetry);
        if (name == "requests") return std::optional<std::string>("2.32.3");
        if (name == "idna") return std::optional<std::string>("1.0.0");
        return kx::fail("poetry show failed");
    };
    for (const auto& c : cases) {
        MemoryStream err(c.terminal, TermSize{120, 24});
        auto display = manual_display(err);
        int runs = 0;
        // The operation runs once while all three spinner lines are shown. If it fails, each line
        // ends in Failed instead of a version report.
        auto result = kx::multi_progress::run_spinners_then_single_op(
            display, names, before, ProjectType::Poetry,
            [&]() -> kx::Status {
                ++runs;
                EXPECT_EQ(display.lines().size(), 3u) << c.name;
                EXPECT_EQ(display.lines()[0], c.terminal ? "[1/3] \x1b[32m[requests]\x1b[0m \x1b[2m⠋\x1b[0m Updating..."
                                                         : "[1/3] [requests] \x1b[2m⠋\x1b[0m Updating...")
                    << c.name;
                if (c.op_fails) return kx::fail("uv sync failed");
                return {};
            },
            read);
        EXPECT_EQ(runs, 1) << c.name;
        EXPECT_EQ(result.has_value(), !c.op_fails) << c.name;
        EXPECT_EQ(display.lines(), c.lines) << c.name;
    }
}

// With no names, nothing is drawn and the reader is never called. The operation's error comes back
// as it was.
TEST(RunSpinnersThenSingleOp, NoPackagesJustRunsTheOperation) {
    MemoryStream err(true, TermSize{80, 24});
    auto display = manual_display(err);
    auto result = kx::multi_progress::run_spinners_then_single_op(
        display, {}, {}, ProjectType::Uv, []() -> kx::Status { return kx::fail("uv lock failed"); },
        [](ProjectType, const std::string&) -> kx::Result<std::optional<std::string>> {
            ADD_FAILURE() << "no version is read";
            return std::nullopt;
        });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "uv lock failed");
    EXPECT_TRUE(display.lines().empty());
}

struct Pod {
    std::string name;
    int delay_ms;
};

// The fixed seed gives every run the same delays of 0 to 39 ms, so jobs finish out of order in a
// repeatable way.
std::vector<Section<Pod>> pod_sections(int per_section, int sections) {
    std::mt19937 rng(42);
    std::vector<Section<Pod>> out;
    for (int s = 0; s < sections; ++s) {
        Section<Pod> section{"pattern " + std::to_string(s), {}};
        for (int i = 0; i < per_section; ++i) {
            section.items.push_back({"pod-" + std::to_string(s) + "-" + std::to_string(i), static_cast<int>(rng() % 40)});
        }
        out.push_back(std::move(section));
    }
    return out;
}

std::string describe(const Pod& pod) {
    // The delay makes the jobs finish in a different order from the one they were started in.
    std::this_thread::sleep_for(std::chrono::milliseconds(pod.delay_ms));
    return "image-of-" + pod.name;
}

// An empty section still shows its header. A rule of 40 "─" separates sections. Colour turns only
// the bracketed names cyan and bold. Results follow item order across sections.
TEST(RunParallelSpinnersSectioned, ResultsInItemOrderAndLinesInPlace) {
    struct Case {
        bool color;
        Lines lines;
    };
    const std::string rule = [] {
        std::string r;
        for (int i = 0; i < 40; ++i) r += "─";
        return r;
    }();
    std::vector<Section<Pod>> sections = {
        {"web", {{"web-a", 30}, {"web-b", 0}}}, {"empty", {}}, {"db", {{"db-0", 10}}}};
    const Case cases[] = {
        {false,
         {"web", "[1/2] [web-a]: image-of-web-a", "[2/2] [web-b]: image-of-web-b", rule, "empty", rule, "db",
          "[1/1] [db-0]: image-of-db-0"}},
        {true,
         {"web", "[1/2] \x1b[36m\x1b[1m[web-a]\x1b[0m: image-of-web-a", "[2/2] \x1b[36m\x1b[1m[web-b]\x1b[0m: image-of-web-b",
          rule, "empty", rule, "db", "[1/1] \x1b[36m\x1b[1m[db-0]\x1b[0m: image-of-db-0"}},
    };
    for (const auto& c : cases) {
        MemoryStream err(false);
        auto display = kx::multi_progress::multi_progress_on(err);
        auto results = kx::multi_progress::run_parallel_spinners_sectioned(
            display, sections, c.color, [](const Pod& p) { return p.name; }, describe,
            [](const std::string& image) { return image; });
        EXPECT_EQ(results, (Lines{"image-of-web-a", "image-of-web-b", "image-of-db-0"}));
        EXPECT_EQ(display.lines(), c.lines);
        display.end();
        EXPECT_EQ(err.contents(), "") << "hidden when standard error is not a terminal";
    }
}

// 36 jobs across three sections on an 80x60 terminal. The results and the final screen must keep
// item order, with counters restarting at each section, whatever order the jobs finish in.
TEST(RunParallelSpinnersSectioned, ThirtySixJobsFinishingInRandomOrderOnATerminal) {
    MemoryStream err(true, TermSize{80, 60});
    auto sections = pod_sections(12, 3);
    Lines results;
    {
        auto display = kx::multi_progress::multi_progress_on(err);
        results = kx::multi_progress::run_parallel_spinners_sectioned(
            display, sections, false, [](const Pod& p) { return p.name; }, describe,
            [](const std::string& image) { return image; });
    }
    Lines expected_results, expected_screen;
    for (size_t s = 0; s < sections.size(); ++s) {
        expected_screen.push_back(sections[s].header);
        for (size_t i = 0; i < sections[s].items.size(); ++i) {
            const auto& name = sections[s].items[i].name;
            expected_results.push_back("image-of-" + name);
            expected_screen.push_back("[" + std::to_string(i + 1) + "/12] [" + name + "]: image-of-" + name);
        }
        if (s + 1 < sections.size()) {
            std::string rule;
            for (int k = 0; k < 40; ++k) rule += "─";
            expected_screen.push_back(rule);
        }
    }
    EXPECT_EQ(results, expected_results);
    kx::testing::Screen screen(80, 60);
    screen.feed(err.contents());
    EXPECT_EQ(screen.all_lines(), expected_screen);
    EXPECT_TRUE(screen.cursor_visible());
}

// The job passed as start replaces thread creation. Its 0-based counter makes failing_spawn 2 the
// third thread.
TEST(RunParallelSpinnersSectioned, InternalErrors) {
    struct Case {
        const char* name;
        int throwing_job;  // -1: none
        int failing_spawn;  // -1: none
        std::string panic;
        int jobs_run;
    };
    // A throw in a job surfaces only after all five jobs ran. A spawn failure leaves just the two
    // started workers, which are joined.
    const Case cases[] = {
        {"a job throws", 2, -1, "worker thread panicked", 5},
        {"the third thread cannot start", -1, 2, "failed to spawn thread", 2},
    };
    for (const auto& c : cases) {
        MemoryStream err(false);
        auto display = kx::multi_progress::multi_progress_on(err);
        std::vector<Section<int>> sections = {{"h", {0, 1, 2, 3, 4}}};
        std::atomic<int> jobs_run{0};
        int spawned = 0;
        auto start = [&](std::function<void()> body) -> std::thread {
            // Throws the same error std::thread throws when the system cannot create a thread.
            if (spawned++ == c.failing_spawn) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        };
        auto job = [&](const int& k) -> std::string {
            // The slow ones show that every started worker is joined first.
            std::this_thread::sleep_for(std::chrono::milliseconds(k == 0 ? 100 : 10));
            ++jobs_run;
            if (k == c.throwing_job) throw std::runtime_error("boom");
            return std::to_string(k);
        };
        try {
            kx::multi_progress::run_parallel_spinners_sectioned(
                display, sections, false, [](const int& k) { return std::to_string(k); }, job,
                [](const std::string& r) { return r; }, start);
            ADD_FAILURE() << c.name << ": no internal error";
        } catch (const kx::InternalError& e) {
            EXPECT_EQ(std::string(e.what()), c.panic) << c.name;
        }
        EXPECT_EQ(jobs_run.load(), c.jobs_run) << c.name;
    }
}

// The real standard error: drawn on a terminal, nothing on a pipe.
TEST(MultiProgressStderr, TerminalAndPipe) {
    auto run = [] {
        // Binds the display to the process's real standard error.
        auto display = kx::multi_progress::multi_progress_stderr();
        std::vector<Section<Pod>> sections = {{"pods", {{"api", 20}, {"worker", 0}}}};
        return kx::multi_progress::run_parallel_spinners_sectioned(
            display, sections, true, [](const Pod& p) { return p.name; }, describe,
            [](const std::string& image) { return image; });
    };
    {
        kx::testing::Pty pty(50, 20);
        kx::testing::Redirect to_pty(2, pty.slave());
        auto results = run();
        to_pty.restore();
        EXPECT_EQ(results, (Lines{"image-of-api", "image-of-worker"}));
        kx::testing::Screen screen(50, 20);
        std::string drawn = pty.read_all();
        // The last bytes clear the screen below the drawing and show the cursor again.
        EXPECT_TRUE(drawn.ends_with("\x1b[J\x1b[?25h")) << drawn;
        screen.feed(drawn);
        EXPECT_EQ(screen.all_lines(), (Lines{"pods", "[1/2] [api]: image-of-api", "[2/2] [worker]: image-of-worker"}));
        EXPECT_TRUE(screen.cursor_visible());
        // The cursor rests just below the three drawn lines.
        EXPECT_EQ(screen.cursor_row(), 3);
    }
    {
        kx::testing::Pipe pipe;
        kx::testing::Redirect to_pipe(2, pipe.write_end());
        auto results = run();
        to_pipe.restore();
        EXPECT_EQ(results, (Lines{"image-of-api", "image-of-worker"}));
        // On a pipe nothing is drawn, yet the results still come back.
        EXPECT_EQ(pipe.read_all(), "");
    }
}

}  // namespace
