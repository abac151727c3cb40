// Content loader: clip classes and screen layouts from JSON, validated.
// Errors name the file and the field ("content/board001.json: instances[3].x: expected a number").
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/clip.hpp"
#include "engine/geometry.hpp"

namespace lp {

class Env;

// One authored instance on the root's timeline, shown from position `first` to `last`.
struct PlacedInstance {
    ChildDef def;
    int first = 1, last = 1;
};

// The largest stage side a manifest may give (the window's own limit too).
constexpr double kMaxStageSide = 16384;

struct Layout {
    double stageWidth = 1024, stageHeight = 768;
    int positions = 18;
    std::map<int, std::string> labels;       // position -> label ("F001")
    std::vector<PlacedInstance> instances;   // in stacking order, bottom first
    std::vector<std::string> images;         // every image key the content refers to
};

struct LoadReport {
    std::vector<std::string> errors;  // one line each, naming file and field
    bool ok() const { return errors.empty(); }
};

// Loads content/manifest.json under `contentDir`: every class file into `env`'s
// library and every layout file into `layout`. Bad entries are reported and
// skipped; what is valid is kept.
LoadReport loadContent(const std::string& contentDir, Env& env, Layout& layout);

// The stage size content/manifest.json under `contentDir` names, by the same rule
// as loadContent (1024 x 768 when it names none or a bad one; loadContent reports it).
Point stageSizeOf(const std::string& contentDir);

// The image keys of the instances shown at `position`, their classes' every frame and children
// included, each once, in stacking order (bottom first): what entering it may draw.
std::vector<std::string> imagesAt(const Layout& layout, const Env& env, int position);

// Parses one class or layout document (used by loadContent and the tests).
LoadReport parseClasses(const std::string& fileName, const std::string& jsonText, Env& env, std::vector<std::string>& images);
LoadReport parseLayout(const std::string& fileName, const std::string& jsonText, Layout& layout);
// As above, and checks the classes the instances name against `env`'s library
// (instances of unknown classes are reported and dropped).
LoadReport parseLayout(const std::string& fileName, const std::string& jsonText, Layout& layout, const Env& env);

}  // namespace lp
