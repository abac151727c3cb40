// The display tree: clips with children, a timeline of frames and listeners.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/geometry.hpp"
#include "engine/listeners.hpp"

namespace lp {

class Clip;
class Env;
using ClipPtr = std::shared_ptr<Clip>;
using ClipWeak = std::weak_ptr<Clip>;

// ---- authored content -------------------------------------------------------

// A value that may sweep linearly over the frames of a frame range.
struct Sweep {
    double from = 0, to = 0;
    double at(double t) const { return from + (to - from) * t; }
};

// One drawable layer of a frame, in the clip's local coordinates (the
// registration point is the origin).
struct Layer {
    enum class Kind { Image, Text, Rect, Ring };
    Kind kind = Kind::Image;
    std::string image;              // Image: art key, e.g. "noto/red-apple" or "art/tray"
    std::string text;               // Text: the text shown
    double x = 0, y = 0, w = 0, h = 0;
    double alpha = 1;
    double rotation = 0;            // degrees about the layer's centre
    std::optional<uint32_t> tint;   // Image: drawn as a flat 0xRRGGBB silhouette of its alpha
    uint32_t fill = 0xffffff;       // Rect and Ring fill, Text colour
    uint32_t stroke = 0;            // Rect outline colour
    double strokeWidth = 0;         // Rect outline width
    double radius = 0;              // Rect corner radius
    double fontSize = 32;           // Text
    int align = 1;                  // Text: 0 left, 1 centre, 2 right
    double progress = 1;            // Ring: filled fraction, clockwise from 12 o'clock
    double thickness = 12;          // Ring: width of the band
    // Per-frame sweeps over a frame range (t from 0 at the range's first frame to 1 at its last).
    std::map<std::string, Sweep> sweeps;  // keys: x y w h alpha rotation progress
    // Image: how the picture continues past its edges where the view reaches beyond them (a
    // scene's background past the stage); null: it ends at its edges.
    std::shared_ptr<const struct Extension> extend;
    // Rect: drawn across the view's whole width (a band past the stage's sides), or all of it.
    enum class Reach : uint8_t { None, Sides, All } reach = Reach::None;
};

// One side's continuation of a picture, outwards from its edge: pictures drawn one after the
// other, each `depth` layer units deep at the picture's own scale, the last (depth 0) stretched
// across from where the one before ended to the view's edge (an edge row or column).
struct ExtensionPiece {
    std::string image;
    double depth = 0;
};
struct Extension {
    enum Side { Top, Bottom, Left, Right };
    std::vector<ExtensionPiece> sides[4];
};

// The layer with its sweeps evaluated at t (0..1 across its frame range).
Layer applySweeps(const Layer& l, double t);
// Maps the layer's own rect (0, 0, w, h) into clip space: translate(x, y), then its rotation about the rect's centre.
Affine layerTransform(const Layer& l);

// A frame script, read from its text once, when the content loads.
struct FrameScript {
    enum class Op { Stop, Play, GotoAndStop, GotoAndPlay, Remove, Emit };
    Op op = Op::Stop;
    bool byLabel = false;  // a jump to the label `arg`, not to `frame`
    int frame = 0;         // a jump's frame number
    std::string arg;       // a jump's target as written; an emit's event name

    // "stop", "play", "gotoAndStop N|LABEL", "gotoAndPlay N|LABEL", "remove" or "emit NAME"; nullopt otherwise.
    static std::optional<FrameScript> parse(const std::string& text);
    std::string text() const;
    bool operator==(const FrameScript&) const = default;
};

struct FrameDef {
    std::vector<Layer> layers;
    std::vector<FrameScript> scripts;  // run in order each time the frame is entered
    double t = 0;                      // position of this frame in its frame range, 0..1 (drives the layers' sweeps)
};

struct ChildDef;

// A library class: frames (1-based on the timeline), labels and child instances.
struct ClipClass {
    std::string name;
    std::vector<FrameDef> frames;          // frames[0] is frame 1
    std::map<std::string, int> labels;     // label -> frame number
    std::vector<ChildDef> children;
    bool playing = false;                  // starts playing when created
    bool touchable = true;
};

// An instance placed inside a class or on a screen position.
struct ChildDef {
    std::string name;
    std::string cls;                       // library class; empty when `inlineClass` is used
    std::shared_ptr<ClipClass> inlineClass;
    double x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, alpha = 1;
    std::optional<double> width, height;   // authored size (sets the scale)
    bool visible = true;
    std::optional<bool> touchable;
    std::optional<int> frame;              // start frame
    std::optional<std::string> text;       // text override of the first text layer
    std::optional<bool> playing;           // overrides the class's "playing"
    uint8_t anchor = 0;                    // kAnchor* bits: kept at the view's corner (Env::setView)
};

// An instance anchored to a corner keeps its distance to that corner of the view as the view
// reaches past the stage (a control in the window's corner), and grows with the controls.
constexpr uint8_t kAnchorLeft = 1, kAnchorRight = 2, kAnchorTop = 4, kAnchorBottom = 8;

// ---- events --------------------------------------------------------------------

struct Event {
    std::string type;      // touchBegin touchMove touchEnd touchTap touchOut touchRollOut click, or an emitted name
    ClipPtr target;        // the clip the event happened on
    Clip* currentTarget = nullptr;  // the clip whose listener runs
    int touchId = 0;
    double stageX = 0, stageY = 0;
    bool bubbles = true;
    bool stopped = false;
    void stopPropagation() { stopped = true; }
};

using Listener = std::function<void(Event&)>;

// ---- the clip ---------------------------------------------------------------------

class Clip : public std::enable_shared_from_this<Clip> {
public:
    Clip(Env* env, std::shared_ptr<const ClipClass> cls, std::string name);
    ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    Env* env() const { return env_; }
    const std::string& name() const { return name_; }
    const ClipClass& cls() const { return *cls_; }
    // "swipedragA.option3": names from below the root down to this clip.
    std::string path() const;

    // -- transform and look (setters mark the display changed; non-finite values are ignored)
    double x() const { return x_; }
    double y() const { return y_; }
    void setX(double v);
    void setY(double v);
    double scaleX() const { return sx_; }
    double scaleY() const { return sy_; }
    void setScaleX(double v);
    void setScaleY(double v);
    double rotation() const { return rot_; }
    void setRotation(double deg);  // normalised into (-180, 180]
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    bool visible() const { return visible_; }
    void setVisible(bool v);
    // Transparent to touches: neither this clip nor its children take any.
    bool touchable() const { return touchable_; }
    void setTouchable(bool t) { touchable_ = t; }
    bool cacheAsBitmap() const { return cache_; }
    void setCacheAsBitmap(bool c) { cache_ = c; }

    // Shown size in the parent's space: local bounds times scale (rotation ignored).
    double width() const;
    double height() const;
    void setWidth(double w);   // sets scaleX so that width() == w
    void setHeight(double h);  // sets scaleY so that height() == h
    // Bounds of the current frame's layers and the children, in local coordinates.
    Rect localBounds() const;
    Affine localTransform() const;
    Affine stageTransform() const;   // local -> stage
    Point stagePosition() const;     // the registration point in stage pixels

    // Text of the first text layer (an override set at run time, or the authored text).
    std::string text() const;
    void setText(std::string t);
    void clearText();  // the authored text again
    bool hasText() const;

    // -- tree
    Clip* parent() const { return parent_; }
    const std::vector<ClipPtr>& children() const { return children_; }
    // Adds at the top of the stacking order; a child already here moves to the top.
    void addChild(const ClipPtr& c);
    void addChildAt(const ClipPtr& c, size_t index);
    // Removing a clip that is not a child is a no-op.
    void removeChild(const ClipPtr& c);
    void removeChildren();
    void removeFromParent();
    ClipPtr childByName(const std::string& n) const;
    // Depth-first search of this clip's subtree by instance name ("a.b" walks a path).
    ClipPtr find(const std::string& nameOrPath) const;
    bool onStage() const;  // reaches the env's root through its parents

    // -- timeline (frames from 1)
    int totalFrames() const { return static_cast<int>(cls_->frames.size()); }
    int currentFrame() const { return frame_; }
    bool isPlaying() const { return playing_; }
    int frameOfLabel(const std::string& label) const;  // 0 when unknown
    void gotoAndStop(int frame);
    void gotoAndStop(const std::string& label);
    void gotoAndPlay(int frame);
    void gotoAndPlay(const std::string& label);
    void play();
    void stop();
    // Advances a playing timeline by one frame (wrapping to 1 after the last) and runs its scripts.
    void advanceFrame();
    // The definition of the current frame, or nullptr when the class has no frames.
    const FrameDef* frameDef() const;
    // The current frame's layers with sweeps and the text override applied.
    std::vector<Layer> currentLayers() const;

    // -- listeners, keyed: adding a key again for the same type replaces it (one registration)
    void on(const std::string& type, const std::string& key, Listener fn);
    void off(const std::string& type, const std::string& key);
    void offAll();
    bool hasListener(const std::string& type, const std::string& key) const;
    std::vector<std::string> listenerKeys(const std::string& type) const;
    size_t listenerCount() const;
    // Runs this clip's listeners for the event (a copy of the list, so removal is safe).
    void dispatchHere(Event& e);

private:
    friend class Env;
    void enterFrame(int f);      // sets the frame and runs its scripts
    // Runs the listeners of e.type; with requireStage, stops as soon as this clip is off the stage.
    void runListeners(Event& e, bool requireStage);
    int clampFrame(int f) const;
    void runScript(const FrameScript& s);
    void setPlaying(bool p);
    void changed();

    Env* env_;
    std::shared_ptr<const ClipClass> cls_;
    std::string name_;
    Clip* parent_ = nullptr;
    std::vector<ClipPtr> children_;
    double x_ = 0, y_ = 0, sx_ = 1, sy_ = 1, rot_ = 0, alpha_ = 1;
    bool visible_ = true, touchable_ = true, cache_ = false;
    int frame_ = 1;
    bool playing_ = false;
    std::optional<std::string> textOverride_;
    KeyedListeners<Event&> listeners_;
    int scriptDepth_ = 0;  // frame scripts that jump nest; beyond a few levels they stop running
    uint8_t anchor_ = 0;   // (ChildDef::anchor)
    double anchorDx_ = 0, anchorDy_ = 0, anchorScale_ = 1;  // what the view's corner added
};

}  // namespace lp
