/*
 * Divides one side of a rectangle among the constraints in three passes: each part's requested
 * size (a length, or a floored ratio of the whole), then any shortfall handed to Min parts or,
 * when there are none, to rounded-down ratios, then placement from the start with each part
 * clamped to what remains.
 */
#include "term/layout.h"

#include <algorithm>
#include <cstddef>

namespace kx::term {

std::vector<Rect> split(Rect area, Direction direction, std::span<const Constraint> constraints) {
    const bool vertical = direction == Direction::Vertical;
    const std::uint64_t total = vertical ? area.height : area.width;

    std::vector<std::uint64_t> sizes;
    sizes.reserve(constraints.size());
    std::uint64_t asked = 0;
    for (const Constraint& c : constraints) {
        std::uint64_t size = c.a;
        if (c.kind == Constraint::Kind::Ratio) size = c.b == 0 ? 0 : total * c.a / c.b;
        sizes.push_back(size);
        asked += size;
    }

    if (asked < total) {
        std::uint64_t left = total - asked;
        std::vector<std::size_t> mins;
        for (std::size_t i = 0; i < constraints.size(); ++i)
            if (constraints[i].kind == Constraint::Kind::Min) mins.push_back(i);
        if (!mins.empty()) {
            // Example: a total of 10 with length(3), min(1), min(1) leaves 5, so share is 2 and
            // extra is 1, and the mins become 3 and 2.
            const std::uint64_t share = left / mins.size();
            std::uint64_t extra = left % mins.size();
            for (std::size_t i : mins) {
                sizes[i] += share + (extra > 0 ? 1 : 0);
                if (extra > 0) --extra;
            }
        } else {
            // Only the ratios that were rounded down may take a row back.
            for (std::size_t i = 0; i < constraints.size() && left > 0; ++i) {
                const Constraint& c = constraints[i];
                if (c.kind != Constraint::Kind::Ratio || c.b == 0) continue;
                // Ratios that divided exactly get nothing, and each rounded one gets at most one
                // row: three ratio(1,3) of 10 are 3 each, and the first, with 10 % 3 != 0, becomes
                // 4.
                if (total * c.a % c.b == 0) continue;
                ++sizes[i];
                --left;
            }
        }
    }

    std::vector<Rect> out;
    out.reserve(constraints.size());
    std::uint64_t used = 0;
    for (std::uint64_t size : sizes) {
        // used never passes total, so once the space runs out the later parts get zero length;
        // lengths 3 and 3 in a total of 5 become 3 and 2.
        const std::uint64_t take = std::min(size, total - used);
        const auto offset = static_cast<std::uint16_t>(used);
        const auto len = static_cast<std::uint16_t>(take);
        if (vertical)
            out.push_back({area.x, static_cast<std::uint16_t>(area.y + offset), area.width, len});
        else
            out.push_back({static_cast<std::uint16_t>(area.x + offset), area.y, len, area.height});
        used += take;
    }
    return out;
}

}  // namespace kx::term
