// The sound catalogue: the built-in assets (83), each in its field, with the
// praise and pop lists. Created anew on every entry to the menu; the decoded
// sounds themselves are shared by the platform, so nothing playing is cut off.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/voices.hpp"

namespace lp {

struct SoundAssetDef {
    std::string asset;   // "RectangleSd"
    std::string field;   // "RectangleSound"
    bool spoken = true;  // false for an effect (button, dragstart, balloon1 to balloon3)
};

// Every asset with its field, in catalogue order: the rows of tools/voices/voices.tsv,
// the table the voices are made from (so a board's new name is one row there).
const std::vector<SoundAssetDef>& soundAssets();
// A spoken asset (every one but the effects button, dragstart, balloon1 to balloon3), which a
// voice may say.
bool isSpoken(const std::string& asset);

class SoundCatalogue {
public:
    // Fills every field from the platform and builds the two lists. Each spoken asset is said
    // by the first of `voices` that holds a good file of it, else by the built-in English file.
    void create(Audio& audio, const std::vector<const VoiceDef*>& voices = {});
    bool created() const { return !fields_.empty(); }
    // The sound in a field ("buttonSound"), or null before create().
    SoundRef field(const std::string& fieldName) const;
    // The sound of an asset ("Apple"), through its field.
    SoundRef asset(const std::string& assetName) const;
    // Praise list tenballoonsSoundArray and pop list balloonSoundArray.
    const std::vector<SoundRef>& praise() const { return praise_; }
    const std::vector<SoundRef>& pops() const { return pops_; }
    // The entry at floor(random * length).
    static SoundRef pick(const std::vector<SoundRef>& list, double random);

private:
    std::map<std::string, SoundRef> fields_;
    std::vector<SoundRef> praise_, pops_;
};

}  // namespace lp
