// Small builders shared by the tracker's unit tests.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/kube/track/tui/state.h"
#include "term/style.h"

namespace kx::kube::track::tui::testing {

inline PodInfo pod(std::string name, std::string ns = "web") { return PodInfo{std::move(ns), std::move(name), 0}; }

// A state holding `count` panes "web/p0", "web/p1", … each with `lines`
// lines "p{i}-{j}".
inline TuiState state_with_panes(std::size_t count, std::size_t lines = 0) {
    TuiState state;
    for (std::size_t i = 0; i < count; ++i) {
        state.add_pane(pod(fmt::format("p{}", i)), make_alive_flag(), term::color::CYAN);
        for (std::size_t j = 0; j < lines; ++j) state.push_line(fmt::format("web/p{}", i), fmt::format("p{}-{}", i, j));
    }
    return state;
}

inline std::vector<std::string> pane_keys(const TuiState& state) {
    std::vector<std::string> keys;
    for (const auto& pane : state.panes) keys.push_back(pane.key);
    return keys;
}

}  // namespace kx::kube::track::tui::testing
