// Small builders for engine tests: classes made of one rectangle per frame.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/env.hpp"

namespace lp::test {

inline Layer rectLayer(double x, double y, double w, double h) {
    Layer l;
    l.kind = Layer::Kind::Rect;
    l.x = x;
    l.y = y;
    l.w = w;
    l.h = h;
    return l;
}

// A class of `frames` frames, each one rectangle centred on the registration point.
inline std::shared_ptr<ClipClass> boxClass(const std::string& name, double size = 100, int frames = 1) {
    auto c = std::make_shared<ClipClass>();
    c->name = name;
    c->frames.resize(static_cast<size_t>(frames));
    for (FrameDef& f : c->frames) f.layers.push_back(rectLayer(-size / 2, -size / 2, size, size));
    return c;
}

// A clip of a box class placed at (x, y) inside `parent`.
inline ClipPtr addBox(Env& env, const ClipPtr& parent, const std::string& name, double x, double y, double size = 100) {
    auto c = std::make_shared<Clip>(&env, boxClass(name, size), name);
    c->setX(x);
    c->setY(y);
    parent->addChild(c);
    return c;
}

// An empty group clip inside `parent`.
inline ClipPtr addGroup(Env& env, const ClipPtr& parent, const std::string& name, double x = 0, double y = 0) {
    auto c = std::make_shared<Clip>(&env, nullptr, name);
    c->setX(x);
    c->setY(y);
    parent->addChild(c);
    return c;
}

}  // namespace lp::test
