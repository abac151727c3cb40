/*
 * Implements a node of the display tree that also has a timeline of frames. Bounds, transforms and
 * layers are computed on demand from the current frame and the children. Entering a frame runs its
 * scripts, which may jump to another frame, emit an event or detach the clip. A parent owns its
 * children through shared pointers while parent_ is a plain back pointer, so each tree edit has to
 * keep the two in step. Changes to the look or the tree end in changed(), which marks the env.
 */
#include "engine/clip.hpp"

#include <algorithm>
#include <cstdlib>

#include "engine/env.hpp"

namespace lp {

namespace {

constexpr int kMaxScriptDepth = 8;  // frame scripts jumping into frames whose scripts jump...

// One blank frame, so that a clip made without a class still has a frame 1 to enter.
const std::shared_ptr<const ClipClass>& emptyClass() {
    static const std::shared_ptr<const ClipClass> c = [] {
        auto k = std::make_shared<ClipClass>();
        k->frames.resize(1);
        return k;
    }();
    return c;
}

// The whole string must be a number, otherwise the caller takes it for a label: "12" is a frame,
// "2b" a label. The clamp keeps the value within int; enterFrame later narrows it to the frames
// that exist.
bool parseFrameNumber(const std::string& s, int& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0') return false;
    out = static_cast<int>(std::clamp<long>(v, -1000000, 1000000));
    return true;
}

}  // namespace

// ---- frame scripts -------------------------------------------------------------------

std::optional<FrameScript> FrameScript::parse(const std::string& text) {
    // Splits at the first space only, so "emit a b" leaves the argument "a b", which fails oneWord
    // and gives no script.
    const size_t sp = text.find(' ');
    const std::string cmd = text.substr(0, sp);
    FrameScript s;
    s.arg = sp == std::string::npos ? "" : text.substr(sp + 1);
    const bool bare = s.arg.empty();
    const bool oneWord = !s.arg.empty() && s.arg.find(' ') == std::string::npos;
    if (cmd == "stop" && bare) s.op = Op::Stop;
    else if (cmd == "play" && bare) s.op = Op::Play;
    else if (cmd == "remove" && bare) s.op = Op::Remove;
    else if (cmd == "emit" && oneWord) s.op = Op::Emit;
    else if (cmd == "gotoAndStop" && oneWord) s.op = Op::GotoAndStop;
    else if (cmd == "gotoAndPlay" && oneWord) s.op = Op::GotoAndPlay;
    else return std::nullopt;
    // "gotoAndStop 5" stores frame 5, while "gotoAndStop idle" sets byLabel and leaves the name in
    // `arg`, to be looked up each time the script runs.
    if (s.op == Op::GotoAndStop || s.op == Op::GotoAndPlay) s.byLabel = !parseFrameNumber(s.arg, s.frame);
    return s;
}

// `arg` keeps the word as it was written, even for a numeric frame, so the result parses back to
// the same script.
std::string FrameScript::text() const {
    switch (op) {
    case Op::Stop: return "stop";
    case Op::Play: return "play";
    case Op::Remove: return "remove";
    case Op::Emit: return "emit " + arg;
    case Op::GotoAndStop: return "gotoAndStop " + arg;
    case Op::GotoAndPlay: return "gotoAndPlay " + arg;
    }
    return "";
}

// ---- layers -----------------------------------------------------------------------

Layer applySweeps(const Layer& l, double t) {
    Layer out = l;
    // A swept value replaces the layer's own instead of adding to it; a key not listed here is
    // ignored.
    for (const auto& [key, sw] : l.sweeps) {
        const double v = sw.at(t);
        if (key == "x") out.x = v;
        else if (key == "y") out.y = v;
        else if (key == "w") out.w = v;
        else if (key == "h") out.h = v;
        else if (key == "alpha") out.alpha = v;
        else if (key == "rotation") out.rotation = v;
        else if (key == "progress") out.progress = v;
    }
    // The result is a plain layer, so applying sweeps to it again changes nothing.
    out.sweeps.clear();
    return out;
}

Affine layerTransform(const Layer& l) {
    Affine t = Affine::make(l.x, l.y, 1, 1, 0);
    if (l.rotation != 0) {
        const double cx = l.w / 2, cy = l.h / 2;
        // Turns the layer about its centre. The rightmost factor acts first: the centre moves to
        // the origin, the turn is made, and the centre moves back. A layer 10 by 4 keeps its point
        // 5, 2 in place.
        t = t * Affine::make(cx, cy, 1, 1, l.rotation) * Affine::make(-cx, -cy, 1, 1, 0);
    }
    return t;
}

// ---- life -------------------------------------------------------------------------

Clip::Clip(Env* env, std::shared_ptr<const ClipClass> cls, std::string name)
    : env_(env), cls_(cls ? std::move(cls) : emptyClass()), name_(std::move(name)) {
    touchable_ = cls_->touchable;
    if (env_) env_->clipBorn(this);
    // Set before frame 1 is entered, so that a "stop" script there overrides the class's default.
    setPlaying(cls_->playing);
    // Frame 1 is entered on creation: its scripts run (an "emit" needs an owner, so it waits for a later entry).
    enterFrame(1);
}

Clip::~Clip() {
    // A child may live on through another owner, so its back pointer is cleared before it can
    // dangle.
    for (const ClipPtr& c : children_) c->parent_ = nullptr;
    if (env_) env_->clipDied(this);
}

std::string Clip::path() const {
    const Clip* root = env_ ? env_->root().get() : nullptr;
    std::vector<const Clip*> chain;
    // Stops below the env's root, so the root's name is left out and the root itself has an empty
    // path. A detached clip's path starts at its topmost ancestor.
    for (const Clip* p = this; p && p != root; p = p->parent_) chain.push_back(p);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) out += '.';
        out += (*it)->name_;
    }
    return out;
}

void Clip::changed() {
    if (env_) env_->markChanged();
}

// ---- transform and look --------------------------------------------------------------

#define LP_SET(field, v)                         \
    do {                                         \
        if (!std::isfinite(v) || (v) == field) return; \
        field = (v);                             \
        changed();                               \
    } while (0)

// LP_SET returns from the setter when the value is not finite or equals the current one, so
// changed() is not called for nothing.
void Clip::setX(double v) { LP_SET(x_, v); }
void Clip::setY(double v) { LP_SET(y_, v); }
void Clip::setScaleX(double v) { LP_SET(sx_, v); }
void Clip::setScaleY(double v) { LP_SET(sy_, v); }

void Clip::setRotation(double deg) {
    if (!std::isfinite(deg)) return;
    // fmod keeps the sign, and the two shifts bring the result above -180 and up to 180: 270
    // becomes -90, and both -180 and 540 become 180.
    double r = std::fmod(deg, 360.0);
    if (r <= -180) r += 360;
    if (r > 180) r -= 360;
    LP_SET(rot_, r);
}

void Clip::setAlpha(double a) {
    if (!std::isfinite(a)) return;
    a = std::clamp(a, 0.0, 1.0);
    LP_SET(alpha_, a);
}

#undef LP_SET

void Clip::setVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    changed();
}

// Uses the size of the scale without its sign, so a mirrored clip has a positive width. The clip's
// own rotation is not counted.
double Clip::width() const { return localBounds().w * std::fabs(sx_); }
double Clip::height() const { return localBounds().h * std::fabs(sy_); }

void Clip::setWidth(double w) {
    // Width is not stored but solved for as a scale: 50 on a clip 200 wide gives 0.25. A clip with
    // no extent has no such scale and is left as it is.
    const double bw = localBounds().w;
    if (!(bw > 0) || !std::isfinite(w)) return;
    setScaleX(std::copysign(w / bw, sx_));  // a mirrored clip stays mirrored
}

void Clip::setHeight(double h) {
    const double bh = localBounds().h;
    if (!(bh > 0) || !std::isfinite(h)) return;
    setScaleY(std::copysign(h / bh, sy_));
}

// Measured in the clip's own space, before its own position, scale and rotation.
Rect Clip::localBounds() const {
    Rect r;
    if (const FrameDef* fd = frameDef()) {
        for (const Layer& l0 : fd->layers) {
            Layer swept;
            const Layer* l = &l0;
            if (!l0.sweeps.empty()) {
                // Swept at the frame's own time, as in currentLayers(), so the bounds match the
                // layers it returns.
                swept = applySweeps(l0, fd->t);
                l = &swept;
            }
            const Rect lr = l->rotation == 0 ? Rect{l->x, l->y, l->w, l->h}
                                             : layerTransform(*l).mapRect({0, 0, l->w, l->h});
            r = r.unite(lr);
        }
    }
    for (const ClipPtr& c : children_) {
        // The child is measured in its own space and then mapped into this one. Hidden children
        // count too.
        const Rect cb = c->localBounds();
        if (!cb.empty()) r = r.unite(c->localTransform().mapRect(cb));
    }
    return r;
}

Affine Clip::localTransform() const { return Affine::make(x_, y_, sx_, sy_, rot_); }

Affine Clip::stageTransform() const {
    Affine t = localTransform();
    // Each ancestor is multiplied on the left, nearest first, so a point passes through this
    // clip's transform first and the topmost one last.
    for (const Clip* p = parent_; p; p = p->parent_) t = p->localTransform() * t;
    return t;
}

Point Clip::stagePosition() const {
    // The translation part is where the clip's registration point 0, 0 lands.
    const Affine t = stageTransform();
    return {t.tx, t.ty};
}

// ---- text -------------------------------------------------------------------------

namespace {
const Layer* firstText(const FrameDef& f) {
    for (const Layer& l : f.layers)
        if (l.kind == Layer::Kind::Text) return &l;
    return nullptr;
}
}  // namespace

std::string Clip::text() const {
    // The override wins, then the current frame's text, then the first frame that has some, so a
    // clip on a frame without text still reports one.
    if (textOverride_) return *textOverride_;
    if (const FrameDef* fd = frameDef())
        if (const Layer* l = firstText(*fd)) return l->text;
    for (const FrameDef& f : cls_->frames)
        if (const Layer* l = firstText(f)) return l->text;
    return "";
}

void Clip::setText(std::string t) {
    if (textOverride_ && *textOverride_ == t) return;
    textOverride_ = std::move(t);
    changed();
}

void Clip::clearText() {
    if (!textOverride_) return;
    textOverride_.reset();
    changed();
}

// Looks through the class's frames and ignores the override, so a clip without a text layer gives
// false even after setText().
bool Clip::hasText() const {
    for (const FrameDef& f : cls_->frames)
        if (firstText(f)) return true;
    return false;
}

std::vector<Layer> Clip::currentLayers() const {
    std::vector<Layer> out;
    const FrameDef* fd = frameDef();
    if (!fd) return out;
    bool textDone = false;
    for (const Layer& l : fd->layers) {
        out.push_back(l.sweeps.empty() ? l : applySweeps(l, fd->t));
        if (l.kind == Layer::Kind::Text && !textDone) {
            textDone = true;
            // Changes the copy in `out`; the class's layers are shared between clips and must stay
            // as they are.
            if (textOverride_) out.back().text = *textOverride_;
        }
    }
    return out;
}

// ---- tree -------------------------------------------------------------------------

void Clip::addChild(const ClipPtr& c) { addChildAt(c, children_.size()); }

void Clip::addChildAt(const ClipPtr& c, size_t index) {
    if (!c) return;
    // Refusing an ancestor prevents a cycle, in which clips would own each other and the walks up
    // parent_ would never end.
    for (const Clip* p = this; p; p = p->parent_)
        if (p == c.get()) return;  // a clip cannot go inside itself
    ClipPtr keep = c;
    if (c->parent_ == this) {
        children_.erase(std::find(children_.begin(), children_.end(), c));
    } else if (c->parent_) {
        c->parent_->removeChild(c);
    }
    // Clamped after the removal, because a move within the same parent shortens the list. With a,
    // b, c, moving a to index 3 leaves b, c, so the index becomes 2 and a goes last.
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    c->parent_ = this;
    changed();
}

void Clip::removeChild(const ClipPtr& c) {
    if (!c || c->parent_ != this) return;
    auto it = std::find(children_.begin(), children_.end(), c);
    if (it == children_.end()) return;
    // `c` may refer to the very element being erased, so the copy is used from here on.
    ClipPtr keep = *it;
    children_.erase(it);
    keep->parent_ = nullptr;
    changed();
}

void Clip::removeChildren() {
    if (children_.empty()) return;
    // Moved out first, so that a child losing its last owner dies when `old` goes out of scope,
    // after the links are cleared and the change is marked.
    std::vector<ClipPtr> old = std::move(children_);
    children_.clear();
    for (const ClipPtr& c : old) c->parent_ = nullptr;
    changed();
}

void Clip::removeFromParent() {
    if (!parent_) return;
    Clip* p = parent_;
    auto it = std::find_if(p->children_.begin(), p->children_.end(), [this](const ClipPtr& c) { return c.get() == this; });
    if (it == p->children_.end()) {
        parent_ = nullptr;
        return;
    }
    ClipPtr keep = *it;  // may be the last owner: this clip may die when the function returns
    p->children_.erase(it);
    parent_ = nullptr;
    p->changed();
}

ClipPtr Clip::childByName(const std::string& n) const {
    for (const ClipPtr& c : children_)
        if (c->name_ == n) return c;
    return nullptr;
}

// A dotted path is followed exactly: the first part must be a direct child, and each later part a
// direct child of the one before. A plain name is searched for depth-first through the whole
// subtree.
ClipPtr Clip::find(const std::string& nameOrPath) const {
    const size_t dot = nameOrPath.find('.');
    if (dot != std::string::npos) {
        ClipPtr cur = childByName(nameOrPath.substr(0, dot));
        size_t start = dot + 1;
        while (cur) {
            const size_t next = nameOrPath.find('.', start);
            const std::string part = nameOrPath.substr(start, next == std::string::npos ? std::string::npos : next - start);
            cur = cur->childByName(part);
            if (next == std::string::npos) break;
            start = next + 1;
        }
        return cur;
    }
    for (const ClipPtr& c : children_) {
        if (c->name_ == nameOrPath) return c;
        if (ClipPtr r = c->find(nameOrPath)) return r;
    }
    return nullptr;
}

bool Clip::onStage() const {
    if (!env_ || !env_->root()) return false;
    const Clip* root = env_->root().get();
    for (const Clip* p = this; p; p = p->parent_)
        if (p == root) return true;
    return false;
}

// ---- timeline -----------------------------------------------------------------------

const FrameDef* Clip::frameDef() const {
    if (frame_ < 1 || frame_ > totalFrames()) return nullptr;
    // Frames are numbered from 1, the vector from 0.
    return &cls_->frames[static_cast<size_t>(frame_ - 1)];
}

int Clip::clampFrame(int f) const { return std::clamp(f, 1, std::max(1, totalFrames())); }

// Returns 0 for an unknown label, which cannot clash with a frame since a found one is clamped to
// at least 1. The label forms of gotoAndStop and gotoAndPlay then do nothing and leave the play
// state alone.
int Clip::frameOfLabel(const std::string& label) const {
    auto it = cls_->labels.find(label);
    if (it == cls_->labels.end()) return 0;
    return clampFrame(it->second);
}

void Clip::gotoAndStop(int frame) {
    // Set before the frame is entered, so that a "play" or "stop" script in that frame has the
    // last word. gotoAndPlay keeps the same order.
    setPlaying(false);
    enterFrame(frame);
}

void Clip::gotoAndStop(const std::string& label) {
    if (const int f = frameOfLabel(label)) gotoAndStop(f);
}

void Clip::gotoAndPlay(int frame) {
    setPlaying(true);
    enterFrame(frame);
}

void Clip::gotoAndPlay(const std::string& label) {
    if (const int f = frameOfLabel(label)) gotoAndPlay(f);
}

void Clip::play() { setPlaying(true); }
void Clip::stop() { setPlaying(false); }

void Clip::advanceFrame() {
    if (!playing_ || totalFrames() <= 1) return;
    // Wraps round after the last frame: with 3 frames, 3 is followed by 1.
    enterFrame(frame_ >= totalFrames() ? 1 : frame_ + 1);
}

void Clip::setPlaying(bool p) {
    playing_ = p;
    if (!env_) return;
    // A one-frame timeline has nowhere to go: playing it changes nothing, so the env need not tick it.
    if (p && totalFrames() > 1)
        env_->registerPlaying(this);
    else
        env_->unregisterPlaying(this);
}

void Clip::enterFrame(int f) {
    f = clampFrame(f);
    // Entering the current frame again marks no change, but its scripts still run.
    if (f != frame_) {
        frame_ = f;
        changed();
    }
    const FrameDef* fd = frameDef();
    // The depth limit ends chains such as frame 2 jumping to 3 and 3 back to 2. Past it the frame
    // still changes, but its scripts are skipped.
    if (!fd || fd->scripts.empty() || scriptDepth_ >= kMaxScriptDepth) return;
    ClipPtr self = weak_from_this().lock();            // a "remove" may drop the last owner
    std::shared_ptr<const ClipClass> cls = cls_;       // keeps the scripts alive while they run
    const std::vector<FrameScript>& scripts = fd->scripts;
    ++scriptDepth_;
    // A jump does not end this loop: the target frame's scripts run nested, and then the rest of
    // this frame's list goes on.
    for (const FrameScript& s : scripts) runScript(s);
    --scriptDepth_;
}

void Clip::runScript(const FrameScript& s) {
    switch (s.op) {
    case FrameScript::Op::Stop: stop(); break;
    case FrameScript::Op::Play: play(); break;
    case FrameScript::Op::GotoAndStop:
        if (s.byLabel) gotoAndStop(s.arg); else gotoAndStop(s.frame);
        break;
    case FrameScript::Op::GotoAndPlay:
        if (s.byLabel) gotoAndPlay(s.arg); else gotoAndPlay(s.frame);
        break;
    case FrameScript::Op::Remove: removeFromParent(); break;
    case FrameScript::Op::Emit: {
        ClipPtr self = weak_from_this().lock();
        if (!self || s.arg.empty()) return;
        Event e;
        e.type = s.arg;
        e.target = self;
        e.bubbles = false;
        dispatchHere(e);
        break;
    }
    }
}

// ---- listeners ------------------------------------------------------------------------

void Clip::on(const std::string& type, const std::string& key, Listener fn) { listeners_.on(type, key, std::move(fn)); }
void Clip::off(const std::string& type, const std::string& key) { listeners_.off(type, key); }
void Clip::offAll() { listeners_.clear(); }
bool Clip::hasListener(const std::string& type, const std::string& key) const { return listeners_.has(type, key); }
std::vector<std::string> Clip::listenerKeys(const std::string& type) const { return listeners_.keys(type); }
size_t Clip::listenerCount() const { return listeners_.count(); }

// Listeners run here whether or not the clip is on the stage.
void Clip::dispatchHere(Event& e) { runListeners(e, false); }

void Clip::runListeners(Event& e, bool requireStage) {
    ClipPtr self = weak_from_this().lock();  // a listener may drop this clip's last owner
    // The check passed along refuses when the stage is required and the clip is off it; otherwise
    // it names this clip as the event's current target.
    listeners_.run(
        e.type,
        [&] {
            if (requireStage && !onStage()) return false;
            e.currentTarget = this;
            return true;
        },
        e);
}

}  // namespace lp
