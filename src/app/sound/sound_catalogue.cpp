/*
 * Maps asset names to fields and fields to loaded sounds. create() walks the fixed asset table,
 * tries the given voices in order for spoken assets and falls back to the platform's own sound,
 * then builds the praise and pop lists from the filled fields. Look-ups by asset go through the
 * same table, so both names of a sound lead to one entry. Before create() has run, look-ups give
 * null.
 */
#include "app/sound/sound_catalogue.hpp"

#include <cmath>

namespace lp {

// The table is built on the first call and then shared, so references to it stay valid for the
// rest of the program.
const std::vector<SoundAssetDef>& soundAssets() {
    static const std::vector<SoundAssetDef> defs = {
        // interface and intro voices
        {"button", "buttonSound"}, {"dragstart", "dragstartSound"},
        {"Chooseapuzzle", "chooseSound"}, {"Chooseapuzzle2", "chooseSound2"},
        // categories
        {"Fruit", "FruitSound"}, {"Vegetables", "VegetablesSound"}, {"Animals", "AnimalsSound"},
        {"Shapes", "ShapesSound"}, {"Numbers", "NumbersSound"}, {"Space", "SpaceSound"},
        // fruit
        {"Apple", "AppleSound"}, {"Orange", "OrangeSound"}, {"Pineapple", "PineappleSound"},
        {"Watermelon", "WatermelonSound"}, {"Lemon", "LemonSound"}, {"Banana", "BananaSound"},
        {"Bananas", "BananasSound"}, {"Pear", "PearSound"}, {"Grapes", "GrapesSound"},
        {"Cherries", "CherriesSound"}, {"Plum", "PlumSound"}, {"Raspberry", "RaspberrySound"},
        {"Strawberry", "StrawberrySound"},
        // vegetables
        {"Tomato", "TomatoSound"}, {"Corn", "CornSound"}, {"Pumpkin", "PumpkinSound"},
        {"Broccoli", "BroccoliSound"}, {"Eggplant", "EggplantSound"}, {"Cabbage", "CabbageSound"},
        {"Redpepper", "RedpepperSound"}, {"Carrot", "CarrotSound"},
        // animals
        {"Sloth", "SlothSound"}, {"Lion", "LionSound"}, {"Giraffe", "GiraffeSound"},
        {"Koala", "KoalaSound"}, {"Gorilla", "GorillaSound"}, {"Rhino", "RhinoSound"},
        {"Hippo", "HippoSound"}, {"Tiger", "TigerSound"}, {"Birds", "BirdsSound"},
        {"Zebra", "ZebraSound"}, {"Monkey", "MonkeySound"}, {"Kangaroo", "KangarooSound"},
        {"Elephant", "ElephantSound"}, {"Crocodile", "CrocodileSound"}, {"Panda", "PandaSound"},
        // shapes
        {"Triangle", "TriangleSound"}, {"Diamond", "DiamondSound"}, {"Oval", "OvalSound"},
        {"Square", "SquareSound"}, {"Star", "StarSound"}, {"Octagon", "OctagonSound"},
        {"Pentagon", "PentagonSound"}, {"Heart", "HeartSound"}, {"Hexagon", "HexagonSound"},
        {"Circle", "CircleSound"}, {"RectangleSd", "RectangleSound"},
        // space
        {"Astronaut", "AstronautSound"}, {"Planet", "PlanetSound"}, {"Asteroid", "AsteroidSound"},
        {"Asteroids", "AsteroidsSound"}, {"Spacerocket", "SpacerocketSound"},
        {"Flyingsaucer", "FlyingsaucerSound"}, {"Moon", "MoonSound"}, {"Satellite", "SatelliteSound"},
        // counts
        {"b1", "b1Sound"}, {"b2", "b2Sound"}, {"b3", "b3Sound"}, {"b4", "b4Sound"}, {"b5", "b5Sound"},
        {"b6", "b6Sound"}, {"b7", "b7Sound"}, {"b8", "b8Sound"}, {"b9", "b9Sound"}, {"b10", "b10Sound"},
        // praise
        {"Excellent", "excellentSound"}, {"Goodjob", "goodjobSound"}, {"Great", "greatSound"},
        {"Welldone", "welldoneSound"}, {"Youdidit", "youdiditSound"},
        // pops
        {"balloon1", "balloon1Sound"}, {"balloon2", "balloon2Sound"}, {"balloon3", "balloon3Sound"},
    };
    return defs;
}

// Effects are ruled out first because they also stand in the asset table; a name in neither list
// counts as not spoken.
bool isSpoken(const std::string& asset) {
    static const char* kEffects[] = {"button", "dragstart", "balloon1", "balloon2", "balloon3"};
    for (const char* e : kEffects)
        if (asset == e) return false;
    for (const auto& d : soundAssets())
        if (asset == d.asset) return true;
    return false;
}

void SoundCatalogue::create(Audio& audio, const std::vector<const VoiceDef*>& voices) {
    fields_.clear();
    for (const auto& d : soundAssets()) {
        SoundRef s;
        if (isSpoken(d.asset))
            for (const VoiceDef* v : voices) {
                // A voice that doesn't list the asset is passed over without asking the platform
                // for a file.
                if (!v->assets.count(d.asset)) continue;
                // For "Apple" the path is the voice's folder followed by "/Apple.ogg". A null
                // result moves on to the next voice.
                s = audio.voiceSound(d.asset, v->id, v->folder + "/" + d.asset + ".ogg", v->pack);
                if (s) break;
            }
        // Effects always take the fallback, since no voice was tried and `s` is still null.
        fields_[d.field] = s ? s : audio.sound(d.asset);
    }
    // Both lists copy references out of fields_, so they must be built after the loop; a misspelt
    // field name here would put a null entry in the list.
    praise_ = {field("excellentSound"), field("goodjobSound"), field("greatSound"), field("welldoneSound"),
               field("youdiditSound")};
    pops_ = {field("balloon1Sound"), field("balloon2Sound"), field("balloon3Sound")};
}

SoundRef SoundCatalogue::field(const std::string& fieldName) const {
    auto it = fields_.find(fieldName);
    // find() is used because operator[] would insert an empty entry for an unknown name and make
    // created() true too early.
    return it == fields_.end() ? nullptr : it->second;
}

SoundRef SoundCatalogue::asset(const std::string& assetName) const {
    for (const auto& d : soundAssets())
        if (assetName == d.asset) return field(d.field);
    return nullptr;
}

SoundRef SoundCatalogue::pick(const std::vector<SoundRef>& list, double random) {
    if (list.empty()) return nullptr;
    // With five entries, 0.5 gives floor(2.5) = 2, and 1.0 gives 5, which the cap below turns into
    // 4. `random` must not be negative, as a negative value has no defined conversion to size_t.
    auto i = static_cast<size_t>(std::floor(random * static_cast<double>(list.size())));
    return list[std::min(i, list.size() - 1)];
}

}  // namespace lp
