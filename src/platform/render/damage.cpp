/*
 * Compares two frames' item lists and turns the differences into a small set of disjoint
 * rectangles to repaint. Items are paired by look alone, leftovers on either side count as
 * changed, and pairs that broke the common drawing order count as moved. The resulting boxes are
 * clipped to the stage and united, and mostOf then weighs their total area against it. Nothing is
 * kept between calls, so the caller holds the previous frame's list.
 */
#include "platform/render/damage.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace lp::render {

bool overlaps(const Box& a, const Box& b) {
    if (a.empty() || b.empty()) return false;
    // Edges are half-open: boxes at x 0 and x 10, both 10 wide, only touch and do not overlap.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

Box intersection(const Box& a, const Box& b) {
    if (!overlaps(a, b)) return Box{};
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return Box{x0, y0, x1 - x0, y1 - y0};
}

Box unite(const Box& a, const Box& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return Box{x0, y0, x1 - x0, y1 - y0};
}

// The order of the values matters. The result may be 0, which as a look means "draws nothing", so
// shownOf sets the low bit afterwards.
uint64_t mixHash(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdull;
}

// Compares by representation, so 0.0 and -0.0 give different looks.
uint64_t bitsOf(double d) {
    uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

std::vector<Box> changedBoxes(const std::vector<Shown>& before, const std::vector<Shown>& now, const Box& stage) {
    std::vector<Box> boxes;
    // Filled backwards so that back() is the earliest index: items with equal looks pair first to
    // first and do not seem to have swapped places.
    std::unordered_map<uint64_t, std::vector<size_t>> unmatched;  // look -> indices in `before`, last first
    for (size_t i = before.size(); i-- > 0;)
        if (before[i].look) unmatched[before[i].look].push_back(i);
    std::vector<std::pair<size_t, size_t>> kept;  // (index in before, index in now), in the order of now
    for (size_t j = 0; j < now.size(); ++j) {
        if (!now[j].look) continue;
        auto it = unmatched.find(now[j].look);
        if (it == unmatched.end() || it->second.empty()) {
            boxes.push_back(now[j].box);  // came or changed
            continue;
        }
        kept.emplace_back(it->second.back(), j);
        it->second.pop_back();
    }
    for (const auto& [look, rest] : unmatched)
        for (size_t i : rest) boxes.push_back(before[i].box);  // went or changed
    // Longest increasing run of `before` indices (patience sorting); the others moved.
    std::vector<size_t> tails, prev(kept.size(), SIZE_MAX), tailAt;
    // Before A B C, now C A B: the indices 2, 0, 1 leave tails {0, 1}, so A and B stay and only C
    // is redrawn.
    for (size_t k = 0; k < kept.size(); ++k) {
        const size_t v = kept[k].first;
        const size_t pos = static_cast<size_t>(std::lower_bound(tails.begin(), tails.end(), v) - tails.begin());
        if (pos == tails.size()) tails.push_back(v), tailAt.push_back(k);
        else tails[pos] = v, tailAt[pos] = k;
        if (pos > 0) prev[k] = tailAt[pos - 1];
    }
    std::vector<bool> inRun(kept.size(), false);
    for (size_t k = tailAt.empty() ? SIZE_MAX : tailAt.back(); k != SIZE_MAX; k = prev[k]) inRun[k] = true;
    for (size_t k = 0; k < kept.size(); ++k)
        if (!inRun[k]) boxes.push_back(now[kept[k].second].box);
    // Inside the stage, and merged until none overlap.
    std::vector<Box> out;
    for (const Box& b : boxes) {
        const Box r = intersection(b, stage);
        if (!r.empty()) out.push_back(r);
    }
    // A union can reach boxes already passed, so each merge restarts the scan; every merge removes
    // one box, which ends the loop.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < out.size() && !merged; ++i)
            for (size_t j = i + 1; j < out.size(); ++j)
                if (overlaps(out[i], out[j])) {
                    out[i] = unite(out[i], out[j]);
                    out.erase(out.begin() + static_cast<long>(j));
                    merged = true;
                    break;
                }
    }
    return out;
}

// Overlapping boxes would be counted twice, so they must be disjoint. Exactly 60% does not count
// as most.
bool mostOf(const std::vector<Box>& boxes, const Box& stage) {
    long area = 0;
    for (const Box& r : boxes) area += static_cast<long>(r.w) * r.h;
    return area * 10 > static_cast<long>(stage.w) * stage.h * 6;
}

}  // namespace lp::render
