/*
 * Draws a one-line animated spinner on a console stream from a background thread, and wraps
 * command runs with it. SpinnerAnimation builds the bytes of each tick. Spinner::Shared holds that
 * animation with the stream, the running flag, a mutex and a condition variable, and the Spinner
 * and its thread own it jointly through a shared_ptr. The constructor draws the first frame and
 * starts the thread, which redraws every INTERVAL until finish() clears the flag, then erases the
 * line before join returns. The run_* helpers decide whether a spinner is shown, run the command
 * captured, clear the spinner and print the success line.
 */
#include "utils/spinner.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "utils/display_width.h"
#include "utils/utf8.h"

namespace kx::spinner {

bool spinner_suppressed(const Console& console) {
    // Only presence with valid UTF-8 counts; a value that fails utf8::is_valid is treated as unset
    // and falls through to the terminal test.
    if (auto value = console.env("NO_SPINNER"); value && utf8::is_valid(*value)) return true;
    return !console.out.is_terminal();
}

bool frame_color_enabled(const Console& console) {
    // CLICOLOR_FORCE outranks everything else, NO_COLOR and a non-terminal output included.
    if (auto force = console.env("CLICOLOR_FORCE"); force && *force != "0") return true;
    auto clicolor = console.env("CLICOLOR");
    // NO_COLOR counts when it is set at all, whatever its value.
    return console.out.is_terminal() && !(clicolor && *clicolor == "0") && !console.env("NO_COLOR");
}

namespace {

std::string erase_bytes(size_t previous_bytes, std::optional<int> cols) {
    size_t spaces = previous_bytes;
    // Spaces are capped at cols-1 so the blanking never reaches the last column; e.g. 30 previous
    // bytes on a 20-column terminal write 19 spaces, and a width of 0 or less writes none.
    if (cols) spaces = std::min(spaces, static_cast<size_t>(std::max(*cols - 1, 0)));
    std::string out = "\r";
    out.append(spaces, ' ');
    out += '\r';
    return out;
}

}  // namespace

std::string SpinnerAnimation::next(std::optional<int> cols) {
    std::string out = erase_bytes(previous_bytes_, cols);
    std::string frame(FRAMES[frame_]);
    // Wraps back to frame 0 after the last of the FRAMES entries.
    frame_ = (frame_ + 1) % FRAMES.size();
    std::string text;
    if (color_frames_) {
        text = color_.frame_escape();
        text.append(frame).append(colors::RESET);
    } else {
        text = frame;
    }
    text.append(" ").append(message_);
    // Frame, colour escapes and message are cut together to cols-1, so the line never reaches the
    // last column.
    if (cols) text = text_width::truncate_to_width(text, std::max(*cols - 1, 0));
    // The byte length of what is written, escapes included, is what the next erase blanks.
    previous_bytes_ = text.size();
    out += text;
    return out;
}

std::string SpinnerAnimation::erase(std::optional<int> cols) {
    std::string out = erase_bytes(previous_bytes_, cols);
    previous_bytes_ = 0;
    return out;
}

struct Spinner::Shared {
    Shared(console::Stream& s, std::string message, SpinnerColor color, bool color_frames)
        : stream(s), text(message), animation(std::move(message), color, color_frames) {}

    console::Stream& stream;
    std::string text;
    std::mutex mu;
    std::condition_variable cv;
    bool running = true;
    SpinnerAnimation animation;  // the constructor's first frame, then the animation thread only

    std::optional<int> cols() const {
        auto size = stream.size();
        // An unknown size gives nullopt, so neither the erase nor the text is capped.
        return size ? std::optional<int>(size->cols) : std::nullopt;
    }

    // Write errors are dropped: a spinner that cannot draw must not stop
    // the work it decorates.
    void draw() {
        (void)stream.write(animation.next(cols()));
        (void)stream.flush();
    }

    // The first frame is drawn by the constructor; this draws the rest.
    void animate() {
        std::unique_lock lock(mu);
        // With a predicate, wait_for returns false on a timeout while still running, which draws a
        // frame; it returns true once running is false, ending the loop, and it is not fooled by
        // spurious wakeups.
        while (!cv.wait_for(lock, INTERVAL, [this] { return !running; })) {
            // The lock is released while drawing so finish() can set running without waiting on a
            // stream write.
            lock.unlock();
            draw();
            lock.lock();
        }
        // The final erase runs on this thread before it exits, so the join in finish() returns
        // only once the line is blank.
        lock.unlock();
        (void)stream.write(animation.erase(cols()));
        (void)stream.flush();
    }
};

Spinner::Spinner(console::Stream& stream, std::string message, SpinnerColor color, bool color_frames)
    : shared_(std::make_shared<Shared>(stream, std::move(message), color, color_frames)) {
    // Drawn here rather than by the thread, so the spinner is on screen at
    // once even when a loaded machine is slow to schedule the new thread.
    shared_->draw();
    try {
        // The lambda holds its own copy of the shared_ptr, so Shared lives as long as the thread
        // even after the Spinner is moved.
        thread_ = std::thread([shared = shared_] { shared->animate(); });
    } catch (const std::system_error&) {
        panic("failed to spawn thread");
    }
}

// A moved-from Spinner is left with a non-joinable thread_, so its finish() returns at once.
Spinner::Spinner(Spinner&&) noexcept = default;

Spinner& Spinner::operator=(Spinner&& other) noexcept {
    if (this != &other) {
        // This spinner's own thread is stopped and joined first, since assigning to a joinable
        // std::thread calls std::terminate.
        finish();
        shared_ = std::move(other.shared_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

Spinner::~Spinner() { finish(); }

void Spinner::finish() {
    // thread_ is not joinable after an earlier finish or a move, so a second call, or the
    // destructor after stop or clear, does nothing.
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(shared_->mu);
        // Set under the mutex so the wait predicate cannot miss the change between its check and
        // its wait.
        shared_->running = false;
    }
    shared_->cv.notify_all();
    thread_.join();
}

void Spinner::stop() {
    // Checked here too, so the message line is written at most once and never by a spinner already
    // cleared.
    if (!thread_.joinable()) return;
    finish();
    (void)shared_->stream.write(shared_->text + "\n");
    (void)shared_->stream.flush();
}

void Spinner::clear() { finish(); }

std::optional<Spinner> create_spinner(const Console& console, std::string_view message) {
    if (spinner_suppressed(console)) return std::nullopt;
    std::string text(message);
    // The text colour depends on standard error being a terminal, while suppression and frame
    // colour depend on standard output.
    if (console.err.is_terminal()) text = "\x1b[36m" + text + std::string(colors::RESET);
    return std::optional<Spinner>(std::in_place, console.err, std::move(text), SpinnerColor::Cyan,
                                  frame_color_enabled(console));
}

std::optional<Spinner> create_spinner(std::string_view message) {
    return create_spinner(Console::process(), message);
}

Result<proc::Output> run_with_completion(const Console& console, std::string_view message,
                                         std::string_view completion, std::optional<SpinnerColor> color,
                                         const proc::Command& command) {
    using clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds MIN_VISIBLE{200};

    std::optional<Spinner> spinner;
    if (!spinner_suppressed(console)) {
        SpinnerColor c = color.value_or(SpinnerColor::Green);
        spinner.emplace(console.err, colors::colorize_spinner_message(console, message, c), c,
                        frame_color_enabled(console));
    }
    auto start = clock::now();
    // The command runs on the calling thread while the spinner's thread animates.
    auto result = proc::run_captured(command, proc::Input::Empty);
    if (spinner) {
        // A flash shorter than this reads as a glitch rather than as work done.
        auto elapsed = clock::now() - start;
        // e.g. a command that takes 50 ms sleeps 150 ms more before the clear.
        if (elapsed < MIN_VISIBLE) std::this_thread::sleep_for(MIN_VISIBLE - elapsed);
        spinner->clear();
        // The success line needs a spinner, a started command and a successful status; a failed
        // status or a start error prints nothing here.
        if (result && result->status.success()) colors::print_success_message_replace_line(console, completion);
    }
    return result;
}

Result<proc::Output> run_with_completion(std::string_view message, std::string_view completion,
                                         std::optional<SpinnerColor> color, const proc::Command& command) {
    return run_with_completion(Console::process(), message, completion, color, command);
}

Result<proc::ExitStatus> run_with_spinner_and_message(const Console& console, std::string_view message,
                                                      const proc::Command& command,
                                                      std::optional<std::string_view> success) {
    auto spinner = create_spinner(console, message);
    auto result = proc::run_captured(command, proc::Input::Empty);
    if (spinner) spinner->clear();
    // The spinner is already cleared, so the caller's error output does not land on the animation
    // line.
    if (!result) return fail(std::move(result.error()).context("Failed to run command"));
    if (spinner && result->status.success()) {
        colors::print_success_message_replace_line(console, success.value_or("Updated"));
    }
    (void)console.out.write(result->out);
    (void)console.err.write(result->err);
    (void)console.out.flush();
    (void)console.err.flush();
    // A non-zero status comes back as a value, after the captured output has been replayed.
    return result->status;
}

Result<proc::ExitStatus> run_with_spinner_and_message(std::string_view message, const proc::Command& command,
                                                      std::optional<std::string_view> success) {
    return run_with_spinner_and_message(Console::process(), message, command, success);
}

}  // namespace kx::spinner
