// Dump records list fields by their names: each module keeps a table of its
// fields (name and how to write it) and adds them to the record from it.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/clip.hpp"
#include "engine/geometry.hpp"
#include "engine/value.hpp"

namespace lp {

template <class T>
struct DumpField {
    const char* name;
    nlohmann::json (*get)(const T&);
};

template <class T, size_t N>
void dumpInto(nlohmann::json& out, const T& owner, const DumpField<T> (&table)[N]) {
    for (const auto& f : table) out[f.name] = f.get(owner);
}

// Not-a-number is written "NaN"; an unset Var null; a clip by its name.
inline nlohmann::json dumpNum(double d) { return std::isnan(d) ? nlohmann::json("NaN") : nlohmann::json(d); }
inline nlohmann::json dumpVar(const Var& v) { return nlohmann::json::parse(v.toJson()); }
inline nlohmann::json dumpClip(const ClipPtr& c) { return c ? nlohmann::json(c->name()) : nlohmann::json(); }
inline nlohmann::json dumpClips(const std::vector<ClipPtr>& list) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& c : list) out.push_back(dumpClip(c));
    return out;
}
inline nlohmann::json dumpPoint(const Point& p) { return {{"x", dumpNum(p.x)}, {"y", dumpNum(p.y)}}; }

}  // namespace lp
