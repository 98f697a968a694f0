// Outside programs answered from a table, with every call recorded.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "commands/self_cmd/install_method.h"

namespace kx::self_cmd::testing {

// What a program answers: a start failure, or an exit code and output.
struct Answer {
    bool starts = true;
    int code = 0;
    std::string out = {};
};

inline Answer exits(int code, std::string out = {}) { return Answer{true, code, std::move(out)}; }
inline const Answer MISSING{false, 0, {}};

struct FakeTools {
    explicit FakeTools(std::map<std::string, Answer> programs_) : programs(std::move(programs_)) {}

    // By whole command line ("cargo install --list") or else by program name;
    // absent ones are missing.
    std::map<std::string, Answer> programs;
    // Answers that replace the one above from the second call of the same
    // key on: later[key][0] for the second call, [1] for the third…
    std::map<std::string, std::vector<Answer>> later = {};
    std::vector<std::string> calls = {};  // "program arg …", in call order

    Tools tools() {
        auto answer = [this](const proc::Command& cmd) -> Result<Answer> {
            const std::string line = cmd.display();
            calls.push_back(line);
            const std::string key = programs.contains(line) ? line : cmd.program;
            auto it = programs.find(key);
            if (it == programs.end()) return fail("No such file or directory (os error 2)");
            Answer a = it->second;
            const auto& more = later[key];
            const size_t call = ++seen_[key];
            if (call >= 2 && !more.empty()) a = more[std::min(call - 2, more.size() - 1)];
            if (!a.starts) return fail("No such file or directory (os error 2)");
            return a;
        };
        return Tools{
            [answer](const proc::Command& cmd) -> Result<proc::Output> {
                auto a = answer(cmd);
                if (!a) return fail(a.error());
                return proc::Output{{proc::ExitStatus::Kind::Exited, a->code}, a->out, ""};
            },
            [answer](const proc::Command& cmd) -> Result<proc::ExitStatus> {
                auto a = answer(cmd);
                if (!a) return fail(a.error());
                return proc::ExitStatus{proc::ExitStatus::Kind::Exited, a->code};
            },
        };
    }

private:
    std::map<std::string, size_t> seen_;  // calls per key
};

}  // namespace kx::self_cmd::testing
