// Small builders for engine tests: classes made of one rectangle per frame.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content.hpp"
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

// Frame scripts from their texts, as the content loader reads them.
inline std::vector<FrameScript> scripts(std::initializer_list<const char*> texts) {
    std::vector<FrameScript> out;
    for (const char* t : texts) {
        auto s = FrameScript::parse(t);
        if (!s) throw std::invalid_argument(std::string("bad frame script ") + t);
        out.push_back(*s);
    }
    return out;
}

inline std::vector<std::string> scriptTexts(const std::vector<FrameScript>& v) {
    std::vector<std::string> out;
    for (const FrameScript& s : v) out.push_back(s.text());
    return out;
}

// An empty group clip inside `parent`.
inline ClipPtr addGroup(Env& env, const ClipPtr& parent, const std::string& name, double x = 0, double y = 0) {
    auto c = std::make_shared<Clip>(&env, nullptr, name);
    c->setX(x);
    c->setY(y);
    parent->addChild(c);
    return c;
}

// A scratch content folder on disk (classes/ and layouts/ made), one per test, removed after it.
class ContentDir : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("lp-content-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "classes");
        std::filesystem::create_directories(dir_ / "layouts");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir_ / rel) << text; }
    LoadReport load(Env& env, Layout& layout) { return loadContent(dir_.string(), env, layout); }
    std::filesystem::path dir_;
};

}  // namespace lp::test
