// The engine: the stage with its root clip, the class library, time, ticker,
// tweens and touch dispatch. Driven from outside by advance() and deliver().
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/clip.hpp"
#include "engine/ticker.hpp"
#include "engine/translation.hpp"
#include "engine/tween.hpp"

namespace lp {

// Alpha lookup of pictures for hit testing: u, v in [0, 1) across the image.
class HitMasks {
public:
    virtual ~HitMasks() = default;
    virtual bool opaqueAt(const std::string& image, double u, double v) const = 0;
};

// Raw input as it reaches the engine, in stage pixels.
struct TouchInput {
    enum class Phase { Down, Move, Up };
    Phase phase = Phase::Down;
    int id = 0;
    double x = 0, y = 0;
};

// One layer to draw, with its stage transform and the alpha of its clip chain.
// Copies are plain: a swept or re-texted layer lives on the heap, shared by the copies.
struct DrawItem {
    const Layer* layer = nullptr;        // the authored layer, or *swept when this frame changes it
    std::shared_ptr<const Layer> swept;  // the layer with this frame's sweeps and text override applied
    Affine transform;     // layer-local (the layer's own x/y/w/h rect) -> stage
    double alpha = 1;
    const Clip* clip = nullptr;
    bool cached = false;  // a clip up the chain asked for bitmap caching
};

// The most clips one instance builds, its children and theirs included: a class
// that contains itself more than once would otherwise double at every level.
constexpr size_t kMaxClipsPerInstance = 10000;
// How deep a class that contains itself goes before its copies stop having children.
constexpr int kMaxBuildDepth = 32;

class Env {
public:
    static constexpr int kTicksPerSecond = 60;

    Env(double stageWidth = 1024, double stageHeight = 768);
    ~Env();

    double stageWidth() const { return w_; }
    double stageHeight() const { return h_; }
    // The part of stage space the output shows: the stage itself, or more of it past the
    // stage's edges on a wider or taller output. Anchored instances follow its corners, and
    // `controlScale` scales them (1: as authored). Starts as the stage.
    const Rect& view() const { return view_; }
    double controlScale() const { return controlScale_; }
    void setView(const Rect& v, double controlScale = 1);
    const ClipPtr& root() const { return root_; }

    // -- library
    void addClass(std::shared_ptr<ClipClass> cls);
    bool hasClass(const std::string& name) const;
    std::shared_ptr<const ClipClass> classOf(const std::string& name) const;
    // Run-time creation by class name; named class name + creation number ("Balloon1").
    // Returns nullptr for an unknown class.
    ClipPtr create(const std::string& className);
    // Builds an instance from its definition (children included), in its authored state.
    ClipPtr instantiate(const ChildDef& def);

    // -- time: ticks since start; tick n happens at n * 1000 / 60 ms
    int64_t ticks() const { return ticks_; }
    double nowMs() const { return ticks_ * 1000.0 / kTicksPerSecond; }
    // One tick: playing timelines advance (and run frame scripts), per-tick
    // callbacks run, tweens move, due delayed calls fire.
    void tick();
    void advance(int n) { for (int i = 0; i < n; ++i) tick(); }
    Ticker& ticker() { return ticker_; }
    Tweens& tweens() { return tweens_; }
    void delay(double ms, std::string key, std::function<void()> fn) { ticker_.delay(nowMs(), ms, std::move(key), std::move(fn)); }
    // Something may change on every coming tick: a timeline plays, a tween runs, a
    // per-tick callback is registered, or a finger is down (its drag follows it).
    // The live loop ticks in real time while this holds.
    bool moving() const;
    // moving(), or a delayed call waits: the run is not yet at rest.
    bool busy() const;

    // -- input
    void deliver(const TouchInput& in);
    // Deepest touchable, visible clip under the stage point, or nullptr (the root itself never).
    ClipPtr hitTest(double x, double y) const;
    void setHitMasks(const HitMasks* m) { masks_ = m; }
    // Starts dragging `c` by touch `id`, keeping its offset to the finger, its
    // position clamped to `bounds` (in the parent's space). The touch captures it.
    void startTouchDrag(const ClipPtr& c, int id, const Rect& bounds);
    void stopTouchDrag(const ClipPtr& c);
    bool isDragged(const Clip* c) const;
    size_t activeTouches() const { return touches_.size(); }
    // Tick time of the last touch input delivered (down, move or up), or a negative number before any.
    double lastTouchMs() const { return lastTouchMs_; }
    // Releases every touch without delivering an end (used when the screen is cleared).
    void cancelTouches();

    // -- application-level listeners (activate, deactivate, keyDown), keyed like clip listeners
    void onApp(const std::string& type, const std::string& key, std::function<void(const std::string&)> fn);
    void dispatchApp(const std::string& type, const std::string& data = "");
    size_t appListenerCount() const;
    void offApp(const std::string& type, const std::string& key);

    // Gives the root a timeline (the screen sequence): its frames and labels. The root stays the same clip.
    void setRootClass(std::shared_ptr<const ClipClass> cls);

    // -- drawing
    std::vector<DrawItem> drawList() const;
    // What `c` draws once it is shown, whether it is hidden now or not (the clips above it give
    // their transforms and alpha; its own hidden children stay hidden): a panel that may open.
    std::vector<DrawItem> drawListOf(const Clip& c) const;
    // Bumps on every visible change; the loop redraws when it differs from the last frame's.
    uint64_t generation() const { return generation_; }
    void markChanged() { ++generation_; }
    // The grown-ups' texts' language: an authored text is drawn as the catalogue translates
    // it (a text the game sets is drawn as set: the game translates it). Null: English.
    void setTranslation(std::shared_ptr<const Translation> t);
    const Translation* translation() const { return translation_.get(); }
    std::string tr(std::string_view english) const { return translate(translation_.get(), english); }

    // -- bookkeeping used by clips
    void registerPlaying(Clip* c);
    void unregisterPlaying(Clip* c);
    size_t playingCount() const;
    size_t liveClips() const { return live_; }
    void clipBorn(Clip* c);   // counts it and remembers it, so clips outliving the env can be told
    void clipDied(Clip* c);

private:
    struct TouchState {
        ClipWeak beganOn;          // hit target at Down
        ClipWeak over;             // hit target at the last position
        ClipWeak captured;         // dragged clip, receives moves and the end
        double x = 0, y = 0;
    };
    struct Drag { ClipWeak clip; int id; double offX, offY; Rect bounds; };
    void dispatch(Event e);                 // to target, then bubbling to parents
    void dispatchNoBubble(Event e);
    void applyDrags(int id, double x, double y);
    // Places an anchored clip at its corner of the view (moved by the change since last time).
    void anchor(Clip& c) const;
    // The pieces a layer with an extension draws past its edges, up to the view's edges.
    void extendItems(const DrawItem& item, std::vector<DrawItem>& out) const;
    // A rect that reaches the view's sides (or all its edges), widened to them (and past, so its
    // corners stay out of view).
    void reachView(DrawItem& item) const;
    void collect(const Clip* c, const Affine& parent, double alpha, bool cached, std::vector<DrawItem>& out,
                 bool shown = false) const;
    ClipPtr hit(const ClipPtr& c, double x, double y) const;
    ClipPtr hitIn(const ClipPtr& c, Point inParent) const;  // the point in c's parent's space
    void dispatchChain(Event& e, bool bubbles);
    void endTouch(int id, double x, double y);
    ClipPtr follow(TouchState& st, int id, double x, double y, ClipPtr& now);
    // Constructs a clip of `cls` with the class's children, guarded against classes
    // containing themselves: by depth, and by the clips built for one instance.
    ClipPtr build(std::shared_ptr<const ClipClass> cls, const std::string& name);

    double w_, h_;
    Rect view_;
    double controlScale_ = 1;
    ClipPtr root_;
    std::unordered_map<std::string, std::shared_ptr<ClipClass>> classes_;
    std::map<std::string, int> created_;
    int64_t ticks_ = 0;
    Ticker ticker_;
    Tweens tweens_;
    const HitMasks* masks_ = nullptr;
    std::map<int, TouchState> touches_;
    double lastTouchMs_ = -1;
    std::vector<Drag> drags_;
    std::vector<Clip*> playing_;
    KeyedListeners<const std::string&> app_;
    uint64_t generation_ = 1;
    std::shared_ptr<const Translation> translation_;
    size_t live_ = 0;
    std::unordered_set<Clip*> clips_;   // every live clip of this env
    std::shared_ptr<const ClipClass> emptyClass_;
    int buildDepth_ = 0;
    size_t built_ = 0;   // clips built so far for the outermost instance being built
};

}  // namespace lp
