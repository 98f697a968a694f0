// The terminal layer in a real terminal (tmux): what the diff writes must
// show exactly what the buffer holds, keys typed in tmux must decode to the
// right events, and leaving must give back the main screen without mouse
// reporting.
//
// The test binary doubles as the program running inside tmux: when
// KX_TERM_TMUX_DRIVER names a file, it draws the frames below, logs every
// event it reads to that file, and leaves on "q".
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/tty.h"
#include "term/ansi.h"
#include "term/terminal.h"
#include "term/widgets.h"

namespace kx::term {
namespace {

constexpr std::uint16_t WIDTH = 30;
constexpr std::uint16_t HEIGHT = 8;

// Frame 0 sets up wide clusters, colours and a scrollbar; frame 1 puts
// narrow text over halves of those clusters and shortens lines, which is
// where a diff that lost track of the cursor would show garbage.
void draw_frame(int n, Buffer& buf) {
    const Rect area = buf.area();
    const Rect pane{0, 0, area.width, static_cast<std::uint16_t>(area.height - 1)};
    const Block block{border::ALL, Style{}.with_fg(color::CYAN).dim(),
                      Line({{n == 0 ? " 字幕 title " : " t ", Style{}.with_fg(Color::rgb(255, 204, 0)).bold()}})};
    block.render(pane, buf);
    const std::string_view source = n == 0 ? "\x1b[31mred\x1b[0m and 字字字字 wide\n漢字かな交じり文 with a long tail\nplain"
                                           : "ab字 x\n漢x字かな\tt";
    Result<Text> styled = ansi_to_text(source);
    const Text text = styled ? *styled : Text::raw(source);
    Paragraph{text, Style{}.with_fg(n == 0 ? color::GREEN : Color::indexed(208))}.render(block.inner(pane), buf);
    Scrollbar{.style = Style{}.with_fg(color::CYAN), .content_length = 10, .position = n == 0 ? 0u : 10u,
              .viewport_length = 5}
        .render(Rect{0, 1, pane.width, static_cast<std::uint16_t>(pane.height - 2)}, buf);
    buf.set_style(Rect{0, static_cast<std::uint16_t>(area.height - 1), area.width, 1},
                  Style{}.with_bg(Color::rgb(30, 30, 30)));
    buf.set_string(0, static_cast<std::uint16_t>(area.height - 1), n == 0 ? " Tab: switch  q: quit" : " q: quit",
                   Style{}.with_fg(color::BRIGHT_WHITE));
}

std::vector<std::string> expected_frame(int n) {
    Buffer buf(Rect{0, 0, WIDTH, HEIGHT});
    draw_frame(n, buf);
    return buf.lines();
}

int run_driver(const char* log_path) {
    std::ofstream log(log_path);
    Result<tty::Session> session = tty::Session::begin(0, 1, {.mouse = true});
    if (!session) return 3;
    Terminal terminal(1);
    EventReader events(0);
    int frame = 0;
    for (;;) {
        if (!terminal.draw([&](Frame& f) { draw_frame(frame, f.buffer); })) return 4;
        Result<std::optional<Event>> e = events.next(-1);
        if (!e) return 5;
        if (!*e) continue;
        log << to_string(**e) << std::endl;
        const auto* key = std::get_if<KeyEvent>(&**e);
        if (key && key->code == KeyCode::Char && key->ch == U'n') frame = 1;
        if (key && key->code == KeyCode::Char && key->ch == U'q') break;
    }
    if (!session->end()) return 6;
    log << "ended" << std::endl;
    // Stay alive so the test can look at the screen we left.
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
}

// Runs before gtest when this binary is the program inside tmux.
const int driver_started = [] {
    if (const char* path = std::getenv("KX_TERM_TMUX_DRIVER")) std::_Exit(run_driver(path));
    return 0;
}();

class Tmux : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        socket_ = "kx-term-test-" + std::to_string(::getpid());
        log_ = ::testing::TempDir() + socket_ + ".log";
        std::remove(log_.c_str());
    }
    void TearDown() override {
        if (!socket_.empty()) (void)sh("kill-server 2>/dev/null");
        std::remove(log_.c_str());
    }

    std::string sh(const std::string& tmux_args) {
        const std::string cmd = "tmux -L " + socket_ + " -f /dev/null " + tmux_args;
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }

    std::vector<std::string> screen() {
        std::vector<std::string> rows;
        std::istringstream in(sh("capture-pane -p -t kx"));
        for (std::string line; std::getline(in, line);) rows.push_back(line);
        return rows;
    }

    std::string log() {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Polls until `ok` holds or two seconds pass.
    template <class F>
    bool eventually(F ok) {
        for (int i = 0; i < 100; ++i) {
            if (ok()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ok();
    }

    std::string socket_;
    std::string log_;
};

// tmux drops trailing blanks when it captures a pane.
std::vector<std::string> trimmed(std::vector<std::string> rows) {
    for (std::string& r : rows) r.erase(r.find_last_not_of(' ') + 1);
    return rows;
}

TEST_F(Tmux, ShowsTheFramesDecodesKeysAndRestoresTheScreen) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    sh("new-session -d -s kx -x " + std::to_string(WIDTH) + " -y " + std::to_string(HEIGHT) +
       " -e KX_TERM_TMUX_DRIVER=" + log_ + " " + self);

    const std::vector<std::string> first = trimmed(expected_frame(0));
    EXPECT_TRUE(eventually([&] { return screen() == first; })) << ::testing::PrintToString(screen());
    EXPECT_EQ(sh("display -p -t kx '#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}'"),
              "1 1 1 0\n");

    sh("send-keys -t kx n");
    const std::vector<std::string> second = trimmed(expected_frame(1));
    EXPECT_TRUE(eventually([&] { return screen() == second; })) << ::testing::PrintToString(screen());

    sh("send-keys -t kx Up C-Up S-Right BTab PPage NPage Home End Tab Enter BSpace C-c é");
    sh("send-keys -t kx -H 1b 5b 3c 30 3b 35 3b 33 4d");  // a left click at column 5, row 3
    sh("send-keys -t kx Escape");
    EXPECT_TRUE(eventually([&] { return log().find("Esc\n") != std::string::npos; }));
    sh("send-keys -t kx q");
    EXPECT_TRUE(eventually([&] { return log().find("ended") != std::string::npos; }));
    EXPECT_EQ(log(),
              "Char(n)\nUp\nCtrl+Up\nShift+Right\nBackTab\nPageUp\nPageDown\nHome\nEnd\nTab\nEnter\nBackspace\n"
              "Ctrl+Char(c)\nChar(é)\nMouse(Down Left 4,2)\nEsc\nChar(q)\nended\n");
    EXPECT_EQ(sh("display -p -t kx '#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}'"),
              "0 0 0 1\n");
}

}  // namespace
}  // namespace kx::term
