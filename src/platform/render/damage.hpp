// What changed between two frames: each drawn item is a look (a hash of everything that
// decides its pixels; 0: draws nothing) and the output box its pixels fall in. The boxes
// to draw again are those of items that came, went, changed, or changed places in the
// drawing order. Plain rectangles, no SDL.
#pragma once
#include <cstdint>
#include <vector>

namespace lp::render {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    long area() const { return empty() ? 0 : static_cast<long>(w) * h; }
    bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

bool overlaps(const Box& a, const Box& b);
Box intersection(const Box& a, const Box& b);  // empty when they do not overlap
Box unite(const Box& a, const Box& b);         // the smallest box holding both

struct Shown {
    uint64_t look = 0;
    Box box;
};

// Hash steps for building looks.
uint64_t mixHash(uint64_t h, uint64_t v);
uint64_t bitsOf(double d);

// The boxes to draw again, inside `stage`, merged until none overlap.
std::vector<Box> changedBoxes(const std::vector<Shown>& before, const std::vector<Shown>& now, const Box& stage);

// A frame whose changed boxes cover more than 60% of the stage is drawn whole.
bool mostOf(const std::vector<Box>& boxes, const Box& stage);

}  // namespace lp::render
