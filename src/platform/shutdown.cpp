#include "platform/shutdown.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/tty.h"

namespace kx::shutdown {

namespace {

// 0: a free slot; pid: a child in our process group; -pid: a child leading
// a process group of its own.
std::atomic<pid_t> g_children[MAX_CHILDREN];
// Threads between the start of a spawn and the registration of its child.
std::atomic<int> g_spawning{0};
// Set once by whoever begins to end the process; from then on no child is
// started and none is reaped by its owner.
std::atomic<bool> g_ending{false};
std::atomic<bool> g_installed{false};

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// What install replaced; written before the handler is installed and read by
// the handler only.
struct sigaction g_previous[NSIG];
bool g_replaced[NSIG];

sigset_t termination_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : SIGNALS) sigaddset(&set, sig);
    return set;
}

void sleep_ms(long ms) {
    timespec left{ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// A child is reaped once: by us here (we end the process right after) or by
// its owner before it was unregistered. ECHILD means the latter.
bool reap(pid_t pid) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

void end_children() {
    // A child being started on another thread is registered before we look.
    for (int i = 0; i < 2000 && g_spawning.load() != 0; ++i) sleep_ms(1);

    pid_t pids[MAX_CHILDREN];
    bool group[MAX_CHILDREN];
    bool reaped[MAX_CHILDREN];
    int count = 0;
    for (auto& slot : g_children) {
        const pid_t v = slot.load();
        if (v == 0) continue;
        pids[count] = v < 0 ? -v : v;
        group[count] = v < 0;
        reaped[count] = false;
        ++count;
    }
    if (count == 0) return;

    auto signal_all = [&](int sig) {
        for (int i = 0; i < count; ++i) {
            // A group is signalled even after its leader ended: its other
            // members (a credential helper, say) may still run.
            if (group[i]) ::kill(-pids[i], sig);
            else if (!reaped[i]) ::kill(pids[i], sig);
        }
    };
    auto reap_all = [&](long wait_ms) {
        for (long waited = 0;; waited += 10) {
            bool all = true;
            for (int i = 0; i < count; ++i) {
                if (!reaped[i]) reaped[i] = reap(pids[i]);
                all = all && reaped[i];
            }
            if (all || waited >= wait_ms) return;
            sleep_ms(10);
        }
    };

    signal_all(SIGTERM);
    reap_all(GRACE_MS);
    signal_all(SIGKILL);
    reap_all(1000);
}

bool chains_to_previous(const struct sigaction& previous) {
    if (previous.sa_flags & SA_SIGINFO) return previous.sa_sigaction != nullptr;
    return previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
}

[[noreturn]] void end_process(int sig) {
    end_children();
    tty::restore_from_signal();
    if (sig == SIGINT) ::_exit(130);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

extern "C" void on_signal(int sig, siginfo_t* info, void* context) {
    // Typed at the terminal: the children in our process group have it too
    // and decide for themselves; those in a group of their own are handed it.
    const struct sigaction& previous = g_previous[sig];
    if (sig == SIGINT && info && info->si_code == SI_KERNEL && chains_to_previous(previous)) {
        const int saved_errno = errno;
        for (auto& slot : g_children) {
            const pid_t v = slot.load();
            if (v < 0) ::kill(v, SIGINT);
        }
        if (previous.sa_flags & SA_SIGINFO) previous.sa_sigaction(sig, info, context);
        else previous.sa_handler(sig);
        errno = saved_errno;
        return;
    }
    // Another thread is already ending the process.
    if (g_ending.exchange(true)) return;
    end_process(sig);
}

}  // namespace

Result<std::unique_ptr<Handlers>> Handlers::install() {
    bool expected = false;
    if (!g_installed.compare_exchange_strong(expected, true)) return fail("the termination handlers are already installed");
    std::unique_ptr<Handlers> handlers(new Handlers());
    struct sigaction action {};
    action.sa_sigaction = on_signal;
    action.sa_mask = termination_set();
    // Interrupted calls go on as if nothing happened when the signal is
    // passed on to the interpreter's handler.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    for (int sig : SIGNALS) {
        struct sigaction previous {};
        if (::sigaction(sig, nullptr, &previous) != 0) continue;
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
        g_previous[sig] = previous;
        if (::sigaction(sig, &action, nullptr) != 0) {
            const int err = errno;
            handlers.reset();  // puts back what was replaced so far
            return fail(Error::from_errno(err).context("failed to install the termination handlers"));
        }
        g_replaced[sig] = true;
    }
    return handlers;
}

Handlers::~Handlers() {
    for (int sig : SIGNALS) {
        if (!g_replaced[sig]) continue;
        ::sigaction(sig, &g_previous[sig], nullptr);
        g_replaced[sig] = false;
    }
    g_installed.store(false);
}

SpawnScope::SpawnScope() {
    const sigset_t set = termination_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &saved_mask_);
    g_spawning.fetch_add(1);
    allowed_ = !g_ending.load();
}

SpawnScope::~SpawnScope() {
    g_spawning.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
}

Status register_child(pid_t pid, bool own_group) {
    const pid_t value = own_group ? -pid : pid;
    for (auto& slot : g_children) {
        pid_t expected = 0;
        if (slot.compare_exchange_strong(expected, value)) return {};
    }
    return fail("too many child processes at once");
}

bool unregister_child(pid_t pid) {
    if (g_ending.load()) return false;
    for (auto& slot : g_children) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0)) return true;
        expected = -pid;
        if (slot.compare_exchange_strong(expected, 0)) return true;
    }
    return true;
}

bool ending() { return g_ending.load(); }

void park_until_exit() {
    for (;;) ::pause();
}

int registered_children() {
    int n = 0;
    for (auto& slot : g_children) n += slot.load() != 0;
    return n;
}

void end_children_and_restore() {
    // Someone else is ending the process already, children and all.
    if (g_ending.exchange(true)) park_until_exit();
    end_children();
    tty::restore_from_signal();
}

}  // namespace kx::shutdown
