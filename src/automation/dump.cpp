/*
 * Flattens the clip tree into a JSON array of records and looks up an instance by name, both by
 * walking the children recursively, parent before child. The dump keeps hidden clips, while the
 * search skips a hidden clip together with its whole subtree.
 */
#include "automation/dump.hpp"

namespace lp {

namespace {

void collect(const Clip& c, nlohmann::json& out) {
    for (const ClipPtr& ch : c.children()) {
        nlohmann::json j = {
            {"path", ch->path()},
            {"name", ch->name()},
            {"x", ch->x()},
            {"y", ch->y()},
            {"width", ch->width()},
            {"height", ch->height()},
            {"rotation", ch->rotation()},
            {"alpha", ch->alpha()},
            {"visible", ch->visible()},
            {"frame", ch->currentFrame()},
        };
        if (ch->hasText()) j["text"] = ch->text();
        out.push_back(std::move(j));
        collect(*ch, out);
    }
}

ClipPtr search(const Clip& c, const std::string& name) {
    for (const ClipPtr& ch : c.children()) {
        if (!ch->visible()) continue;
        if (ch->name() == name) return ch;
        if (ClipPtr f = search(*ch, name)) return f;
    }
    return nullptr;
}

}  // namespace

nlohmann::json dumpClips(const Clip& root) {
    nlohmann::json out = nlohmann::json::array();
    collect(root, out);
    return out;
}

// The root's own visibility is tested here because search() starts at the children; the root's
// name is not compared.
ClipPtr findVisible(const Clip& root, const std::string& name) {
    return root.visible() ? search(root, name) : nullptr;
}

}  // namespace lp
