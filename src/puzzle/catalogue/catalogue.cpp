#include "puzzle/catalogue/catalogue.hpp"

namespace lp {
namespace {

std::string tapKey(char letter, const std::string& id) { return std::string("drop") + letter + "_Soundtap" + id; }

// A plain board: slots A.. in order, every slot dealt, spin-and-say taps.
PuzzleDef plainBoard(const std::string& id, int position, int tile, const std::string& category,
                     const std::vector<std::string>& sounds) {
    PuzzleDef b;
    b.id = id;
    b.position = position;
    b.label = "F" + id;
    b.tile = tile;
    b.categorySound = category;
    b.next = position + 1;
    for (size_t i = 0; i < sounds.size(); ++i) {
        SlotDef s;
        s.letter = static_cast<char>('A' + i);
        s.piece = "drag" + id + "_" + std::to_string(i);
        s.target = "drop" + id + "_" + std::to_string(i);
        s.sound = sounds[i];
        s.tapHandler = tapKey(s.letter, id);
        b.slots.push_back(s);
        b.deck += s.letter;
    }
    return b;
}

// A dealt slot of the space scene, with its shadow; its tap keeps the suffix 017.
SlotDef sceneSlot(const std::string& id, char letter, const std::string& sound) {
    SlotDef s;
    s.letter = letter;
    const std::string n = std::to_string(letter - 'A');
    s.piece = "drag" + id + "_" + n;
    s.target = "drop" + id + "_" + n;
    s.shadow = "shadow" + id + "_" + n;
    s.sound = sound;
    s.tapHandler = tapKey(letter, "017");
    return s;
}

// A stage-2 slot already placed, carried over from stage 1.
SlotDef preplacedSlot(char letter, const std::string& target, const std::string& sound) {
    SlotDef s;
    s.letter = letter;
    s.target = target;
    s.sound = sound;
    s.tapHandler = tapKey(letter, "017b");
    s.preplaced = true;
    return s;
}

std::vector<PuzzleDef> build() {
    std::vector<PuzzleDef> c;
    c.push_back(plainBoard("001", 2, 1, "Fruit", {"Apple", "Orange", "Pineapple", "Watermelon", "Lemon", "Banana"}));
    c.push_back(plainBoard("002", 4, 2, "Fruit", {"Strawberry", "Plum", "Bananas", "Raspberry", "Cherries", "Grapes", "Pear"}));
    c.push_back(plainBoard("003", 6, 3, "Vegetables",
                           {"Corn", "Carrot", "Broccoli", "Redpepper", "Tomato", "Cabbage", "Eggplant", "Pumpkin"}));
    c.push_back(plainBoard("004", 8, 4, "Animals", {"Tiger", "Koala", "Rhino", "Lion", "Gorilla", "Giraffe", "Sloth"}));
    c.push_back(plainBoard("005", 10, 5, "Animals",
                           {"Monkey", "Panda", "Zebra", "Kangaroo", "Elephant", "Birds", "Hippo", "Crocodile"}));
    c.push_back(plainBoard("006", 12, 6, "Shapes",
                           {"Hexagon", "Heart", "Pentagon", "Octagon", "Star", "Square", "Oval", "Diamond",
                            "RectangleSd", "Circle", "Triangle"}));
    c.push_back(plainBoard("007", 14, 7, "Numbers", {"b9", "b8", "b7", "b6", "b5", "b4", "b3", "b2", "b10", "b1"}));

    PuzzleDef s1;
    s1.id = "017";
    s1.position = 16;
    s1.label = "F017";
    s1.tile = 8;
    s1.categorySound = "Space";
    s1.tap = TapStyle::SayOnly;
    s1.next = 17;
    s1.slots = {sceneSlot("017", 'D', "Planet"), sceneSlot("017", 'E', "Spacerocket"),
                sceneSlot("017", 'F', "Asteroid"), sceneSlot("017", 'J', "Astronaut")};
    s1.deck = "DEFJ";
    c.push_back(s1);

    PuzzleDef s2;
    s2.id = "017b";
    s2.position = 17;
    s2.tap = TapStyle::SayOnly;
    s2.next = 18;
    s2.slots = {sceneSlot("017b", 'B', "Planet"),       sceneSlot("017b", 'C', "Satellite"),
                preplacedSlot('D', "drop017_3", "Planet"), preplacedSlot('E', "drop017_4n", "Spacerocket"),
                preplacedSlot('F', "drop017_5n", "Asteroid"), sceneSlot("017b", 'G', "Asteroids"),
                sceneSlot("017b", 'H', "Flyingsaucer"), sceneSlot("017b", 'I', "Astronaut"),
                preplacedSlot('J', "drop017_9", "Astronaut"), sceneSlot("017b", 'K', "Moon")};
    s2.deck = "BCGHIK";
    c.push_back(s2);
    return c;
}

}  // namespace

const SlotDef* PuzzleDef::slot(char letter) const {
    for (const auto& s : slots)
        if (s.letter == letter) return &s;
    return nullptr;
}

std::string PuzzleDef::key(Handler h, char letter) const {
    const std::string L(1, letter);
    const std::string suffix = id == "001" ? "" : id;
    switch (h) {
    case Handler::DragBegin: return "drag" + L + "_Touch" + id + "BeginHandler";
    case Handler::DragEnd: return "drag" + L + "_Touch" + id + "EndHandler";
    case Handler::DragMove: return "drag" + L + "_onTouch" + id + "Move";
    case Handler::DragBounds: return "drag" + L + id + "_DragBounds";
    case Handler::TargetTap: {
        const SlotDef* s = slot(letter);
        return s ? s->tapHandler : tapKey(letter, id);
    }
    case Handler::Home: return "HomeHandler" + suffix;
    case Handler::UpdateArrow: return "updateArrow" + suffix;
    case Handler::DelayedNoTouch: return "delayedNoTouch" + id;
    }
    return {};
}

const std::vector<PuzzleDef>& puzzleCatalogue() {
    static const std::vector<PuzzleDef> c = build();
    return c;
}

const PuzzleDef* boardAtPosition(int position) {
    for (const auto& b : puzzleCatalogue())
        if (b.position == position) return &b;
    return nullptr;
}

const PuzzleDef* boardForTile(int tile) {
    for (const auto& b : puzzleCatalogue())
        if (b.tile == tile && tile > 0) return &b;
    return nullptr;
}

}  // namespace lp
