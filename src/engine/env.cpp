/*
 * Runs a tree of clips: builds them from library classes, advances them tick by tick, routes
 * touches to them and flattens them into a list of things to draw. Hit testing walks the tree in
 * the reverse of drawing order, so a touch finds what is seen on top. Touch input updates the
 * touch's state and drags first and then sends events, which climb from the target through its
 * parents. Listeners may change the tree, the touches or the playing list at any moment, so loops
 * that call out work on snapshots and look state up again afterwards.
 */
#include "engine/env.hpp"

#include <algorithm>

namespace lp {

namespace {

// Climbs from `c` to the root; a null `c` gives false, which callers use for "no clip under the
// finger".
bool isAncestorOrSelf(const Clip* a, const Clip* c) {
    for (const Clip* p = c; p; p = p->parent())
        if (p == a) return true;
    return false;
}

Event touchEvent(const char* type, const ClipPtr& target, int id, double x, double y) {
    Event e;
    e.type = type;
    e.target = target;
    e.touchId = id;
    e.stageX = x;
    e.stageY = y;
    return e;
}

}  // namespace

// ---- life -------------------------------------------------------------------------------

Env::Env(double stageWidth, double stageHeight) : w_(stageWidth), h_(stageHeight), view_{0, 0, stageWidth, stageHeight} {
    // One shared class with a single empty frame stands in wherever no class is named. It must
    // exist before the root, which is built from it.
    auto empty = std::make_shared<ClipClass>();
    empty->frames.resize(1);
    emptyClass_ = empty;
    root_ = std::make_shared<Clip>(this, emptyClass_, "root");
}

Env::~Env() {
    touches_.clear();
    drags_.clear();
    // Moving the pointer out leaves `root_` null while the tree is being released, and hit testing
    // and drawing check for that.
    ClipPtr r = std::move(root_);
    r.reset();
    // Clips still held elsewhere (by callbacks, tweens' completions or game code) forget this env.
    for (Clip* c : clips_) c->env_ = nullptr;
    clips_.clear();
    playing_.clear();
}

void Env::clipBorn(Clip* c) {
    // The count goes up only when the clip was not yet in the set, so a repeated call changes
    // nothing.
    if (clips_.insert(c).second) ++live_;
}

void Env::clipDied(Clip* c) {
    // `playing_` holds raw pointers, so a dying clip has to leave it or the next tick would touch
    // freed memory.
    unregisterPlaying(c);
    if (clips_.erase(c) && live_ > 0) --live_;
}

void Env::registerPlaying(Clip* c) {
    // A clip is listed once, in order of registration, which is also the order in which a tick
    // advances clips.
    if (std::find(playing_.begin(), playing_.end(), c) == playing_.end()) playing_.push_back(c);
}

void Env::unregisterPlaying(Clip* c) {
    auto it = std::find(playing_.begin(), playing_.end(), c);
    if (it != playing_.end()) playing_.erase(it);
}

size_t Env::playingCount() const { return playing_.size(); }

// ---- library ----------------------------------------------------------------------------

void Env::addClass(std::shared_ptr<ClipClass> cls) {
    if (cls) classes_[cls->name] = std::move(cls);
}

bool Env::hasClass(const std::string& name) const { return classes_.count(name) > 0; }

std::shared_ptr<const ClipClass> Env::classOf(const std::string& name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second;
}

ClipPtr Env::build(std::shared_ptr<const ClipClass> cls, const std::string& name) {
    // `built_` counts the clips of one whole outermost build, nested children included, so it is
    // reset only at depth 0.
    if (buildDepth_ == 0) built_ = 0;
    auto c = std::make_shared<Clip>(this, cls, name);
    ++built_;
    // At the depth limit a clip is still made but gets no children, which ends the recursion for a
    // class that contains itself.
    if (buildDepth_ < kMaxBuildDepth) {
        ++buildDepth_;
        for (const ChildDef& d : cls->children) {
            if (built_ >= kMaxClipsPerInstance) break;  // the content loader has reported the class
            // A child whose class is unknown comes back null and is left out; its siblings are
            // still built.
            if (ClipPtr k = instantiate(d)) c->addChild(k);
        }
        --buildDepth_;
    }
    return c;
}

ClipPtr Env::create(const std::string& className) {
    auto cls = classOf(className);
    if (!cls) return nullptr;
    // Instances are numbered per class from 1: the first two of "Coin" are "Coin1" and "Coin2".
    // The class is looked up first, so a failed call uses up no number.
    const int n = ++created_[className];
    return build(cls, className + std::to_string(n));
}

ClipPtr Env::instantiate(const ChildDef& def) {
    std::shared_ptr<const ClipClass> cls;
    // An inline class wins over a class name, an empty name gives the empty class, and an unknown
    // name makes the result null.
    if (def.inlineClass)
        cls = def.inlineClass;
    else if (def.cls.empty())
        cls = emptyClass_;
    else
        cls = classOf(def.cls);
    if (!cls) return nullptr;
    ClipPtr c = build(cls, def.name);
    c->setX(def.x);
    c->setY(def.y);
    c->setScaleX(def.scaleX);
    c->setScaleY(def.scaleY);
    c->setRotation(def.rotation);
    c->setAlpha(def.alpha);
    if (def.touchable) c->setTouchable(*def.touchable);
    if (def.playing) c->setPlaying(*def.playing);
    // A frame that clamps to the current one is not entered a second time.
    if (def.frame && c->clampFrame(*def.frame) != c->currentFrame()) c->enterFrame(*def.frame);
    if (def.text) c->setText(*def.text);
    // The authored size is of the clip as it stands: its children exist and its frame is set.
    if (def.width) c->setWidth(*def.width);
    if (def.height) c->setHeight(*def.height);
    c->setVisible(def.visible);
    // Anchoring comes last, when the position, size and frame it may depend on have been set.
    if (def.anchor) {
        c->anchor_ = def.anchor;
        anchor(*c);
    }
    return c;
}

// Swaps the root's class in place, keeping the root clip and its children. The old timeline is
// stopped first, and the frame number is written directly, without going through `enterFrame`. A
// null class means the empty one.
void Env::setRootClass(std::shared_ptr<const ClipClass> cls) {
    root_->stop();
    root_->cls_ = cls ? std::move(cls) : emptyClass_;
    root_->frame_ = 1;
    markChanged();
}

// ---- time ---------------------------------------------------------------------------------

void Env::tick() {
    ++ticks_;
    const double ms = nowMs();
    // Tweens take seconds: 1500 ms becomes 1.5. The clock is set before any timeline runs and
    // `update` gets the same value, so the whole tick shares one time.
    tweens_.setNow(ms / 1000.0);
    // (1) timelines: the ones playing as the tick starts, each one frame.
    std::vector<ClipWeak> snap;
    snap.reserve(playing_.size());
    // Advancing a frame may start, stop or destroy clips, which would upset a loop over
    // `playing_`. Weak pointers let clips that died meanwhile be skipped, and the lock keeps each
    // one alive during its own step. A clip that starts playing here waits for the next tick.
    for (Clip* c : playing_) snap.push_back(c->weak_from_this());
    for (const ClipWeak& w : snap)
        if (ClipPtr c = w.lock()) c->advanceFrame();
    // (2) per-tick callbacks, (3) tweens, (4) delayed calls.
    ticker_.runTick();
    tweens_.update(ms / 1000.0);
    ticker_.runDelayed(ms);
}

bool Env::moving() const {
    return !playing_.empty() || tweens_.active() > 0 || ticker_.count() > 0 || !touches_.empty();
}

// A pending delayed call makes the env busy but not moving, since nothing changes until it is due.
bool Env::busy() const { return moving() || ticker_.pendingDelayed() > 0; }

// ---- hit testing -----------------------------------------------------------------------------

ClipPtr Env::hitTest(double x, double y) const {
    if (!root_) return nullptr;
    ClipPtr h = hitIn(root_, {x, y});
    // The root itself never counts as hit: a touch on its own layers gives null, like a touch on
    // nothing.
    return h == root_ ? nullptr : h;
}

ClipPtr Env::hit(const ClipPtr& c, double x, double y) const {
    const Point p{x, y};
    // `hitIn` wants the point in the space of the clip's parent, so the stage point goes back
    // through the parent's transform. Unlike `hitTest`, this can return the very clip it was asked
    // about, and it does not look at whether the parents are visible.
    return hitIn(c, c->parent() ? c->parent()->stageTransform().inverse().apply(p) : p);
}

namespace {
// The point in the clip's own space; the common case (no rotation) skips the general inverse.
Point toLocal(const Clip& c, Point p) {
    // With x = 100 and scaleX = 2, a point at 140 becomes 20. A zero scale would divide by zero
    // here, so it takes the general route.
    if (c.rotation() == 0 && c.scaleX() != 0 && c.scaleY() != 0)
        return {(p.x - c.x()) / c.scaleX(), (p.y - c.y()) / c.scaleY()};
    return c.localTransform().inverse().apply(p);
}

bool layerHit(const Layer& l, Point local, const HitMasks* masks) {
    if (!(l.w > 0) || !(l.h > 0)) return false;
    const Point p = l.rotation == 0 ? Point{local.x - l.x, local.y - l.y} : layerTransform(l).inverse().apply(local);
    // The right and bottom edges are outside, so two layers that touch do not both claim the
    // shared edge.
    if (!(p.x >= 0 && p.y >= 0 && p.x < l.w && p.y < l.h)) return false;
    // Pictures take touches only where they are opaque; text, rects and rings on their whole rect.
    return l.kind != Layer::Kind::Image || !masks || masks->opaqueAt(l.image, p.x / l.w, p.y / l.h);
}
}  // namespace

ClipPtr Env::hitIn(const ClipPtr& c, Point inParent) const {
    // A hidden or untouchable clip takes its whole subtree out of hit testing.
    if (!c->visible() || !c->touchable()) return nullptr;
    const Point local = toLocal(*c, inParent);
    const auto& kids = c->children();
    // Children are drawn after their parent's layers and later ones on top, so they are tested
    // first and from the end.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (ClipPtr h = hitIn(*it, local)) return h;
    const FrameDef* fd = c->frameDef();
    if (!fd) return nullptr;
    for (auto it = fd->layers.rbegin(); it != fd->layers.rend(); ++it) {
        // A swept layer is tested where it stands at this frame's `t`, matching what `collect`
        // draws.
        const bool hitHere = it->sweeps.empty() ? layerHit(*it, local, masks_) : layerHit(applySweeps(*it, fd->t), local, masks_);
        if (hitHere) return c;
    }
    return nullptr;
}

// ---- dispatch ----------------------------------------------------------------------------------

void Env::dispatchChain(Event& e, bool bubbles) {
    if (!e.target) return;
    e.bubbles = bubbles;
    // The path to the root is fixed, with strong references, before any listener runs; moving a
    // clip during the event does not redirect it, and no clip on the path can be destroyed under
    // the loop.
    std::vector<ClipPtr> chain;
    if (bubbles) {
        for (Clip* p = e.target.get(); p; p = p->parent_)
            if (ClipPtr s = p->weak_from_this().lock()) chain.push_back(std::move(s));
    } else {
        chain.push_back(e.target);
    }
    // Listeners may take clips off the stage; a clip off the stage hears no more of this event.
    for (const ClipPtr& c : chain) {
        if (!c->onStage()) continue;
        c->runListeners(e, true);
        // A stop takes effect after the current clip's listeners have run and keeps the event from
        // its parents.
        if (e.stopped) break;
    }
}

void Env::dispatch(Event e) { dispatchChain(e, true); }
void Env::dispatchNoBubble(Event e) { dispatchChain(e, false); }

// ---- touch --------------------------------------------------------------------------------------

void Env::deliver(const TouchInput& in) {
    lastTouchMs_ = nowMs();
    const int id = in.id;
    const double x = in.x, y = in.y;
    switch (in.phase) {
    case TouchInput::Phase::Down: {
        auto old = touches_.find(id);
        // A second Down for an id still held first ends the earlier touch at its last position,
        // with its usual events.
        if (old != touches_.end()) endTouch(id, old->second.x, old->second.y);
        ClipPtr t = hitTest(x, y);
        TouchState st;
        st.beganOn = t;
        st.over = t;
        st.x = x;
        st.y = y;
        // The state is stored before "touchBegin" goes out, because a listener that calls
        // `startTouchDrag` needs to find the touch. A touch on nothing is stored too.
        touches_[id] = st;
        if (t) dispatch(touchEvent("touchBegin", t, id, x, y));
        break;
    }
    case TouchInput::Phase::Move: {
        auto it = touches_.find(id);
        if (it == touches_.end()) return;
        ClipPtr now;
        ClipPtr target = follow(it->second, id, x, y, now);
        if (target) dispatch(touchEvent("touchMove", target, id, x, y));
        it = touches_.find(id);  // listeners may have ended or replaced the touch
        if (it == touches_.end()) return;
        ClipPtr old = it->second.over.lock();
        if (old == now) return;
        it->second.over = now;
        if (!old) return;
        // Collected before "touchOut" is sent, since listeners may rearrange the tree. If C lies
        // in B and B in A, moving from C to another child of A rolls out of C and B but not A;
        // moving to empty space rolls out of all three. The root is left out.
        std::vector<ClipPtr> rolled;
        for (Clip* p = old.get(); p && p != root_.get(); p = p->parent_)
            if (!isAncestorOrSelf(p, now.get()))
                if (ClipPtr s = p->weak_from_this().lock()) rolled.push_back(std::move(s));
        dispatch(touchEvent("touchOut", old, id, x, y));
        for (const ClipPtr& c : rolled) dispatchNoBubble(touchEvent("touchRollOut", c, id, x, y));
        break;
    }
    case TouchInput::Phase::Up:
        endTouch(id, x, y);
        break;
    }
}

// Moves a touch to (x, y): its drags follow, `now` is the clip under it, and the
// result is where its events go: the clip it captured, else the one under it.
ClipPtr Env::follow(TouchState& st, int id, double x, double y, ClipPtr& now) {
    st.x = x;
    st.y = y;
    // Drags move before the hit test, so a dragged clip is tested at its new place. The position
    // is stored even earlier because `startTouchDrag` measures from it.
    applyDrags(id, x, y);
    now = hitTest(x, y);
    ClipPtr target = st.captured.lock();
    return target ? target : now;
}

void Env::endTouch(int id, double x, double y) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    ClipPtr now;
    ClipPtr target = follow(it->second, id, x, y, now);
    // Taken before "touchEnd" is sent: a listener might drop the clip or erase the touch, after
    // which `it` must not be used.
    ClipPtr began = it->second.beganOn.lock();
    if (target) dispatch(touchEvent("touchEnd", target, id, x, y));
    // A tap: the finger lifts over the clip it went down on (or something inside it).
    if (began && now && isAncestorOrSelf(began.get(), now.get())) {
        // The tap goes to the clip the finger went down on, even when it lifts over a child of
        // that clip.
        dispatch(touchEvent("touchTap", began, id, x, y));
        if (id >= 0 && id <= 9) dispatch(touchEvent("click", began, id, x, y));
    }
    // Erased by id, as listeners may already have removed the entry. Coming after the events, this
    // lets their listeners still see the drag through `isDragged`.
    touches_.erase(id);
    drags_.erase(std::remove_if(drags_.begin(), drags_.end(), [id](const Drag& d) { return d.id == id; }), drags_.end());
}

// Forgets the touches without sending any events, so listeners get no "touchEnd" for them.
void Env::cancelTouches() {
    touches_.clear();
    drags_.clear();
}

void Env::startTouchDrag(const ClipPtr& c, int id, const Rect& bounds) {
    if (!c) return;
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    const Point f{it->second.x, it->second.y};
    const Point p = c->parent() ? c->parent()->stageTransform().inverse().apply(f) : f;
    // Any earlier drag of this clip goes first, so that a clip follows one finger at a time.
    drags_.erase(std::remove_if(drags_.begin(), drags_.end(), [&](const Drag& d) { return d.clip.lock() == c; }),
                 drags_.end());
    // Keeps the gap between finger and clip in the parent's space: finger at 120 and clip at 100
    // give 20, so a finger at 150 puts the clip at 130, bounds permitting.
    drags_.push_back({c, id, p.x - c->x(), p.y - c->y(), bounds});
    it->second.captured = c;
}

void Env::stopTouchDrag(const ClipPtr& c) {
    if (!c) return;
    drags_.erase(std::remove_if(drags_.begin(), drags_.end(), [&](const Drag& d) { return d.clip.lock() == c; }),
                 drags_.end());
    // Releasing the capture sends the touch's later events to whatever lies under the finger
    // again.
    for (auto& [id, st] : touches_)
        if (st.captured.lock() == c) st.captured.reset();
}

bool Env::isDragged(const Clip* c) const {
    return c && std::any_of(drags_.begin(), drags_.end(), [c](const Drag& d) { return d.clip.lock().get() == c; });
}

void Env::applyDrags(int id, double x, double y) {
    // Drags of destroyed clips are removed first, so the lock in the loop below does not come back
    // null.
    drags_.erase(std::remove_if(drags_.begin(), drags_.end(), [](const Drag& d) { return d.clip.expired(); }),
                 drags_.end());
    for (const Drag& d : drags_) {
        if (d.id != id) continue;
        ClipPtr c = d.clip.lock();
        const Point p = c->parent() ? c->parent()->stageTransform().inverse().apply({x, y}) : Point{x, y};
        // Bounds may have a negative size, while `clamp` needs low before high: x = 100 with w =
        // -40 gives 60 to 100.
        const double x0 = std::min(d.bounds.x, d.bounds.x + d.bounds.w), x1 = std::max(d.bounds.x, d.bounds.x + d.bounds.w);
        const double y0 = std::min(d.bounds.y, d.bounds.y + d.bounds.h), y1 = std::max(d.bounds.y, d.bounds.y + d.bounds.h);
        c->setX(std::clamp(p.x - d.offX, x0, x1));
        c->setY(std::clamp(p.y - d.offY, y0, y1));
    }
}

// ---- application listeners -------------------------------------------------------------------------

void Env::onApp(const std::string& type, const std::string& key, std::function<void(const std::string&)> fn) {
    app_.on(type, key, std::move(fn));
}
void Env::offApp(const std::string& type, const std::string& key) { app_.off(type, key); }
void Env::dispatchApp(const std::string& type, const std::string& data) {
    app_.run(type, [] { return true; }, data);
}
size_t Env::appListenerCount() const { return app_.count(); }

// ---- drawing ----------------------------------------------------------------------------------------

void Env::setTranslation(std::shared_ptr<const Translation> t) {
    if (t == translation_) return;
    translation_ = std::move(t);
    markChanged();
}

std::vector<DrawItem> Env::drawList() const {
    std::vector<DrawItem> out;
    if (root_) collect(root_.get(), Affine{}, 1, false, out);
    return out;
}

std::vector<DrawItem> Env::drawListOf(const Clip& c) const {
    std::vector<const Clip*> above;
    for (const Clip* p = c.parent(); p; p = p->parent()) above.push_back(p);
    Affine t;
    double alpha = 1;
    bool cached = false;
    // `above` runs from the parent outwards, so it is read backwards to combine transforms from
    // the root down. The parents' visibility is ignored.
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        t = t * (*it)->localTransform();
        alpha *= (*it)->alpha_;
        cached = cached || (*it)->cache_;
    }
    std::vector<DrawItem> out;
    // `shown` lets this clip be drawn even when it is itself hidden.
    collect(&c, t, alpha, cached, out, true);
    return out;
}

// Walks depth first and appends bottom to top: a clip's own layers, then its children. The items
// hold a raw pointer to their clip, so the list must not outlive the clips.
void Env::collect(const Clip* c, const Affine& parent, double alpha, bool cached, std::vector<DrawItem>& out,
                  bool shown) const {
    if (!c->visible_ && !shown) return;
    const double a = alpha * c->alpha_;
    if (!(a > 0)) return;  // alpha multiplies down: nothing below can show
    const Affine t = parent * c->localTransform();
    cached = cached || c->cache_;
    if (const FrameDef* fd = c->frameDef()) {
        bool textSeen = false;
        for (const Layer& l : fd->layers) {
            const bool firstText = l.kind == Layer::Kind::Text && !textSeen;
            if (l.kind == Layer::Kind::Text) textSeen = true;
            // An override replaces the clip's first text layer only. It also blocks translation
            // there, even when it equals the authored text and no copy is needed.
            const bool retext = firstText && c->textOverride_ && *c->textOverride_ != l.text;
            const bool own = firstText && c->textOverride_;
            const bool translated = !own && l.kind == Layer::Kind::Text && translation_ && translation_->has(l.text);
            DrawItem item;
            // The layer is copied only when this clip shows it differently; otherwise the item
            // points at the class's own layer. The item owns the copy, which keeps `item.layer`
            // valid as the list grows.
            if (!l.sweeps.empty() || retext || translated) {
                auto swept = std::make_shared<Layer>(l.sweeps.empty() ? l : applySweeps(l, fd->t));
                if (retext) swept->text = *c->textOverride_;
                if (translated) swept->text = std::string(translation_->find(l.text));
                item.swept = std::move(swept);
                item.layer = item.swept.get();
            } else {
                item.layer = &l;
            }
            const Layer& L = *item.layer;
            // Tested on the final layer, because a sweep can bring alpha to 0.
            if (!(L.alpha > 0)) continue;
            item.alpha = a * L.alpha;
            item.transform = t * layerTransform(L);
            if (L.reach != Layer::Reach::None) reachView(item);
            item.clip = c;
            item.cached = cached;
            out.push_back(std::move(item));
            if (L.extend) {
                const DrawItem base = out.back();  // (out grows)
                extendItems(base, out);
            }
        }
    }
    for (const ClipPtr& k : c->children_) collect(k.get(), t, a, cached, out);
}

}  // namespace lp
