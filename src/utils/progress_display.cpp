/*
 * Backs ProgressDisplay and its ProgressLine handles with one shared DisplayCore, whose lines,
 * dirty and ended flags and last drawn block are all guarded by mu. Setters change a line under
 * the lock through update(), mark the display dirty and wake the ticker. The ticker thread starts
 * at the first add on a visible display with the ticker enabled. It waits on cv until something is
 * dirty or the next interval comes, then advances frames, checks for a resize and redraws.
 * render_block makes one redraw's bytes from the line texts and the previous DrawnBlock. end()
 * sets ended, joins the ticker outside the lock, then draws the final block.
 */
#include "utils/progress_display.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/error.h"
#include "utils/progress_render.h"

namespace kx::multi_progress {

// Example: PrefixedSpinner, prefix "[1/3] ", frame 12, unfinished gives "[1/3] ", then
// TICK_FRAMES[2] between dim and reset escapes, then the message, with no space added after the
// frame.
std::string line_text(LineStyle style, std::string_view prefix, size_t frame, bool finished,
                      std::string_view message) {
    std::string out;
    if (style == LineStyle::PrefixedSpinner) out += prefix;
    if (style != LineStyle::Text && !finished) {
        out += "\x1b[2m";
        out += TICK_FRAMES[frame % TICK_FRAMES.size()];
        out += "\x1b[0m";
    }
    out += message;
    return out;
}

namespace {

// Two unknown sizes count as equal; a known size never equals an unknown one.
bool same_size(const std::optional<console::TermSize>& a, const std::optional<console::TermSize>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->cols == b->cols && a->rows == b->rows);
}

}  // namespace

struct DisplayCore {
    // frame counts the ticks the line has seen; ticking is set by enable_steady_tick, and finished
    // stops advancing and hides the frame.
    struct Line {
        LineStyle style;
        std::string prefix;
        std::string message;
        size_t frame = 0;
        bool ticking = false;
        bool finished = false;
    };

    DisplayCore(console::Stream& s, DisplayOptions o) : stream(s), options(o) {}

    console::Stream& stream;
    const DisplayOptions options;

    mutable std::mutex mu;
    std::condition_variable cv;
    std::vector<Line> lines;
    bool dirty = false;
    bool ended = false;
    DrawnBlock drawn;
    std::optional<console::TermSize> drawn_size;
    std::thread ticker;

    // Once hidden or ended, tick and refresh do nothing.
    bool drawing() const { return options.visible && !ended; }

    // The caller must hold mu.
    std::vector<std::string> texts_locked() const {
        std::vector<std::string> out;
        out.reserve(lines.size());
        for (const auto& l : lines) out.push_back(line_text(l.style, l.prefix, l.frame, l.finished, l.message));
        return out;
    }

    // One redraw, one write. Write errors are dropped: a display that cannot
    // draw must not stop the work it shows.
    void draw_locked(bool final) {
        dirty = false;
        if (!options.visible) return;
        // The size is recorded with every draw so resized_locked can compare the next one against
        // it.
        drawn_size = stream.size();
        std::vector<BlockLine> block;
        block.reserve(lines.size());
        for (const auto& l : lines)
            block.push_back({line_text(l.style, l.prefix, l.frame, l.finished, l.message), l.finished});
        std::string bytes = render_block(block, drawn_size, drawn, final);
        if (!bytes.empty()) (void)stream.write(bytes);
    }

    // Returns whether any frame moved, that is, whether an animation needs a redraw.
    bool advance_locked() {
        bool any = false;
        for (auto& l : lines) {
            if (l.ticking && !l.finished) {
                ++l.frame;
                any = true;
            }
        }
        return any;
    }

    // Before anything is drawn, row_widths is empty and no resize is reported.
    bool resized_locked() const { return !drawn.row_widths.empty() && !same_size(stream.size(), drawn_size); }

    // The change runs under mu, and the lock is released before the waiters are notified.
    template <class F>
    void update(F&& change) {
        {
            std::lock_guard lock(mu);
            change();
            dirty = true;
        }
        cv.notify_all();
    }

    // Holds mu except while waiting. Waking for dirty alone redraws at once without advancing;
    // frames advance only when the interval deadline has passed.
    void run_ticker() {
        using clock = std::chrono::steady_clock;
        std::unique_lock lock(mu);
        auto next = clock::now() + options.interval;
        while (!ended) {
            cv.wait_until(lock, next, [this] { return ended || dirty; });
            if (ended) break;
            bool changed = dirty;
            auto now = clock::now();
            if (now >= next) {
                changed = advance_locked() || changed;
                changed = changed || resized_locked();
                next += options.interval;
                // A wake more than an interval late restarts the schedule from now instead of
                // firing catch-up ticks. Example: interval 80, next 100, woken at 350: next
                // becomes 180, which is not after 350, so next becomes 430.
                if (next <= now) next = now + options.interval;
            }
            if (changed) draw_locked(false);
        }
    }

    // Starts at most one thread, never after end, and none when hidden or with the ticker off.
    void start_ticker_locked() {
        if (!options.visible || !options.ticker || ticker.joinable() || ended) return;
        try {
            ticker = std::thread([this] { run_ticker(); });
        } catch (const std::system_error&) {
            panic("failed to spawn thread");
        }
    }
};

void ProgressLine::set_message(std::string message) {
    // The lambda runs inside update before it returns, so capturing the message by reference is
    // enough.
    core_->update([&] { core_->lines[index_].message = std::move(message); });
}

void ProgressLine::enable_steady_tick() {
    core_->update([&] { core_->lines[index_].ticking = true; });
}

void ProgressLine::finish_with_message(std::string message) {
    core_->update([&] {
        auto& line = core_->lines[index_];
        line.message = std::move(message);
        line.finished = true;
    });
}

bool ProgressLine::is_finished() const {
    std::lock_guard lock(core_->mu);
    return core_->lines[index_].finished;
}

ProgressDisplay::ProgressDisplay(console::Stream& stream, DisplayOptions options)
    : core_(std::make_shared<DisplayCore>(stream, options)) {}

ProgressDisplay::ProgressDisplay(ProgressDisplay&&) noexcept = default;

// Ends this display first (its final draw and joining its ticker), then takes over the other's
// core.
ProgressDisplay& ProgressDisplay::operator=(ProgressDisplay&& other) noexcept {
    if (this != &other) {
        end();
        core_ = std::move(other.core_);
    }
    return *this;
}

ProgressDisplay::~ProgressDisplay() { end(); }

// Indices stay valid because lines are only ever appended. The thread is started under mu, so the
// ticker cannot touch lines until add releases it.
ProgressLine ProgressDisplay::add(LineStyle style, std::string prefix, std::string message) {
    size_t index;
    {
        std::lock_guard lock(core_->mu);
        core_->lines.push_back({style, std::move(prefix), std::move(message)});
        index = core_->lines.size() - 1;
        core_->dirty = true;
        core_->start_ticker_locked();
    }
    core_->cv.notify_all();
    return ProgressLine(core_, index);
}

bool ProgressDisplay::stream_is_terminal() const { return core_->stream.is_terminal(); }

std::vector<std::string> ProgressDisplay::lines() const {
    std::lock_guard lock(core_->mu);
    return core_->texts_locked();
}

void ProgressDisplay::tick() {
    std::lock_guard lock(core_->mu);
    if (!core_->drawing()) return;
    bool changed = core_->advance_locked();
    if (changed || core_->dirty || core_->resized_locked()) core_->draw_locked(false);
}

void ProgressDisplay::refresh() {
    std::lock_guard lock(core_->mu);
    if (!core_->drawing()) return;
    if (core_->dirty || core_->resized_locked()) core_->draw_locked(false);
}

void ProgressDisplay::end() {
    // A moved-from display has no core and ends nothing.
    if (!core_) return;
    {
        std::lock_guard lock(core_->mu);
        // Checking and setting ended under the lock makes every call after the first return here.
        if (core_->ended) return;
        core_->ended = true;
    }
    core_->cv.notify_all();
    // The join must happen without mu held, because the ticker has to take mu to see ended and
    // leave its loop.
    if (core_->ticker.joinable()) core_->ticker.join();
    std::lock_guard lock(core_->mu);
    core_->draw_locked(true);
}

}  // namespace kx::multi_progress
