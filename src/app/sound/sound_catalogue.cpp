/*
 * Turns the asset rows into a table built once, then fills a map from field name to sound by
 * walking that table. Looking up an asset goes through the table to its field and then the map, so
 * before create() it gives null, as an unknown name does.
 */
#include "app/sound/sound_catalogue.hpp"

#include <cmath>

namespace lp {

namespace {

struct Row {
    const char* asset;
    bool spoken;  // false for an effect
};

// Every asset of tools/voices/voices.tsv, in its order (written by cmake/Game.cmake).
constexpr Row kRows[] = {
#include "app/sound/sound_assets.inc"
};

// A field is named ASSET + "Sound", but for these.
const std::map<std::string, std::string>& fieldNames() {
    static const std::map<std::string, std::string> names = {
        {"Chooseapuzzle", "chooseSound"},   {"Chooseapuzzle2", "chooseSound2"}, {"RectangleSd", "RectangleSound"},
        {"Excellent", "excellentSound"},    {"Goodjob", "goodjobSound"},        {"Great", "greatSound"},
        {"Welldone", "welldoneSound"},      {"Youdidit", "youdiditSound"}};
    return names;
}

}  // namespace

// Built on the first call and shared afterwards. "Apple" has no exception, so its field is
// "AppleSound", while "Great" maps to "greatSound".
const std::vector<SoundAssetDef>& soundAssets() {
    static const std::vector<SoundAssetDef> defs = [] {
        std::vector<SoundAssetDef> out;
        for (const Row& r : kRows) {
            auto it = fieldNames().find(r.asset);
            out.push_back({r.asset, it == fieldNames().end() ? std::string(r.asset) + "Sound" : it->second, r.spoken});
        }
        return out;
    }();
    return defs;
}

bool isSpoken(const std::string& asset) {
    for (const auto& d : soundAssets())
        if (asset == d.asset) return d.spoken;
    return false;
}

void SoundCatalogue::create(Audio& audio, const std::vector<const VoiceDef*>& voices) {
    fields_.clear();
    for (const auto& d : soundAssets()) {
        SoundRef s;
        if (isSpoken(d.asset))
            for (const VoiceDef* v : voices) {
                // A voice may cover only some assets; one it does not list passes to the next
                // voice.
                if (!v->assets.count(d.asset)) continue;
                s = audio.voiceSound(d.asset, v->id, v->folder + "/" + d.asset + ".ogg", v->pack);
                // A null sound does not end the search, so a later voice can still supply the
                // asset.
                if (s) break;
            }
        fields_[d.field] = s ? s : d.spoken ? audio.sound(d.asset) : audio.effect(d.asset);
    }
    // Both lists copy entries out of the map, so they must be built after the loop has filled it.
    praise_ = {field("excellentSound"), field("goodjobSound"), field("greatSound"), field("welldoneSound"),
               field("youdiditSound")};
    pops_ = {field("balloon1Sound"), field("balloon2Sound"), field("balloon3Sound")};
}

SoundRef SoundCatalogue::field(const std::string& fieldName) const {
    auto it = fields_.find(fieldName);
    return it == fields_.end() ? nullptr : it->second;
}

SoundRef SoundCatalogue::asset(const std::string& assetName) const {
    for (const auto& d : soundAssets())
        if (assetName == d.asset) return field(d.field);
    return nullptr;
}

SoundRef SoundCatalogue::pick(const std::vector<SoundRef>& list, double random) {
    if (list.empty()) return nullptr;
    auto i = static_cast<size_t>(std::floor(random * static_cast<double>(list.size())));
    // With five entries, 0.5 gives floor(2.5) = 2; a random of exactly 1.0 would give 5, which is
    // held to the last index, 4.
    return list[std::min(i, list.size() - 1)];
}

}  // namespace lp
