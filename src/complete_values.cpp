/*
 * Builds completion candidates from outside sources: pod names from a pod listing with short time
 * limits, or package names from the detected project's tool. Any failure is swallowed and yields
 * an empty list.
 */
#include "complete_values.h"

#include <chrono>
#include <set>
#include <string>

#include "commands/kube/track/discovery.h"
#include "commands/kube/track/kubectl.h"
#include "utils/packages.h"
#include "utils/project.h"

namespace kx {

namespace {

using namespace std::chrono_literals;

std::vector<cli::Candidate> pods() {
    kube::track::ListingTimings timings;
    // A shell waiting on Tab: better no names than a hanging prompt.
    timings.deadline = 2000ms;
    timings.output_after_kill = 100ms;
    timings.output_after_exit = 500ms;
    // A single empty pattern, so the listing is filtered by nothing else.
    const auto every_pod = kube::track::compile_patterns({""});
    auto found = kube::track::find_matching_pods_with(kube::kubectl::list_pods_with_timeout(), every_pod, timings);
    std::vector<cli::Candidate> out;
    if (!found) return out;
    std::set<std::string> seen;
    // Duplicate names are dropped, keeping the first one listed. For example, "web" in namespace a
    // and then in b gives one candidate "web" with "a".
    for (auto& pod : *found)
        if (seen.insert(pod.name).second) out.push_back(cli::Candidate{std::move(pod.name), std::move(pod.namespace_)});
    return out;
}

std::vector<cli::Candidate> package_names() {
    std::vector<cli::Candidate> out;
    const auto type = project::detect();
    // Detection failing and detecting no project both end here with no candidates.
    if (!type || !*type) return out;
    auto names = packages::list(**type);
    if (!names) return out;
    for (auto& name : *names) out.push_back(cli::Candidate{std::move(name), ""});
    return out;
}

}  // namespace

std::vector<cli::Candidate> completion_values(cli::ValueSource source) {
    switch (source) {
        case cli::ValueSource::Pods: return pods();
        case cli::ValueSource::Packages: return package_names();
        // No value source means nothing to offer, and the result falls through to the empty list.
        case cli::ValueSource::None: break;
    }
    return {};
}

}  // namespace kx
