// CPU cost of the progress display itself: N animated lines drawn on a
// pseudo-terminal for S seconds, with a child process draining the terminal
// so writes never block. Prints the display's user+system time as a share of
// one core. Usage: progress_cpu [LINES=200] [SECONDS=5] [COLS=120] [ROWS=250]
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "utils/multi_progress.h"

namespace {

// Covers user and system time for the whole process (RUSAGE_SELF), which includes the display's
// own threads. The drain child is a separate process, so its reading is not counted.
double cpu_seconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    auto secs = [](timeval tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; };
    return secs(ru.ru_utime) + secs(ru.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    // atoi and atof return 0 for text that is not a number, and nothing checks for that here.
    int lines = argc > 1 ? std::atoi(argv[1]) : 200;
    double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    int cols = argc > 3 ? std::atoi(argv[3]) : 120;
    int rows = argc > 4 ? std::atoi(argv[4]) : 250;

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    // grantpt and unlockpt must succeed before the slave side can be opened.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("pseudo-terminal");
        return 1;
    }
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    // The window size is set on the slave so the display lays out for a cols by rows terminal.
    ioctl(slave, TIOCSWINSZ, &ws);

    int counts[2];
    if (pipe(counts) != 0) return 1;
    pid_t drain = fork();
    // The child closes its copy of the slave, so its read ends with EIO once the parent's last
    // slave descriptor closes. It then sends its byte total back through the pipe.
    if (drain == 0) {
        close(slave);
        close(counts[0]);
        long long total = 0;
        char buf[65536];
        for (;;) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;  // EIO once every terminal side is closed
            total += n;
        }
        (void)!write(counts[1], &total, sizeof total);
        _exit(0);
    }
    close(master);
    close(counts[1]);
    // Standard error is saved and pointed at the slave because multi_progress_stderr draws on file
    // descriptor 2. The slave descriptor is closed, so fd 2 is its only remaining holder.
    int saved_err = dup(2);
    dup2(slave, 2);
    close(slave);

    double before = cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    {
        // The display lives inside this block, so its teardown and final redraw are counted in
        // both the CPU and wall time.
        auto display = kx::multi_progress::multi_progress_stderr();
        std::vector<kx::multi_progress::ProgressLine> handles;
        for (int i = 0; i < lines; ++i) {
            handles.push_back(display.add(kx::multi_progress::LineStyle::PrefixedSpinner,
                                          fmt::format("[{}/{}] \x1b[32m[package-{}]\x1b[0m ", i + 1, lines, i),
                                          " Updating..."));
            handles.back().enable_steady_tick();
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        for (auto& h : handles) h.finish_with_message("bumped from v1.0.0 -> v1.0.1");
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double used = cpu_seconds() - before;

    // Restoring fd 2 closes the parent's last hold on the slave. That lets the child's read fail
    // and its total arrive; read then blocks until the total is written.
    dup2(saved_err, 2);
    close(saved_err);
    long long drawn = 0;
    (void)!read(counts[0], &drawn, sizeof drawn);
    waitpid(drain, nullptr, 0);

    std::printf("lines=%d seconds=%.2f terminal=%dx%d cpu=%.3fs (%.2f%% of one core) drawn=%lld bytes\n", lines, wall,
                cols, rows, used, 100.0 * used / wall, drawn);
    return 0;
}
