/*
 * Runs property animations by keeping time-stamped records beside the views, while the views' own
 * values jump to their final state at once. Inside an animation block, the hooks around each
 * property setter note the old and new values in the current BlockContext, and runBlock() turns
 * them into records for the Animator; layers build their records directly. View::presentation()
 * evaluates the records against the clock to tell what is on screen. A 60 Hz timer and a timer per
 * finite record retire those that are due, and completions are queued until the lists are
 * consistent. The shared state has no lock and the timers run on the main run loop, so all of it
 * belongs to the main thread.
 */
#include "platform/ui/Animator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace ui {

AnimationCurve curveFromOptions(AnimationOptions options) {
  // The curve is a four-bit number in bits 16 to 19, so 3 << 16 selects Linear. Zero and unlisted
  // numbers mean EaseInOut.
  switch ((options >> 16) & 0xF) {
    case 1: return AnimationCurve::EaseIn;
    case 2: return AnimationCurve::EaseOut;
    case 3: return AnimationCurve::Linear;
    default: return AnimationCurve::EaseInOut;
  }
}

// Maps linear progress to eased progress; input outside 0 to 1 is clamped. At 0.25, EaseIn gives
// 0.0625, EaseOut 0.4375 and EaseInOut 0.15625.
double applyCurve(AnimationCurve curve, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (curve) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: return t * t;
    case AnimationCurve::EaseOut: return 1 - (1 - t) * (1 - t);
    case AnimationCurve::EaseInOut: return t * t * (3 - 2 * t);
  }
  return t;
}

namespace detail {

namespace {
using foundation::Clock;

// A transform as scale, then rotation, then translation. There is no field for shear, so a sheared
// matrix does not survive the round trip.
struct Decomposed {
  double tx, ty, sx, sy, angle;
};
Decomposed decompose(const AffineTransform& t) {
  Decomposed d{};
  d.tx = t.tx;
  d.ty = t.ty;
  d.sx = std::hypot(t.a, t.b);
  d.angle = std::atan2(t.b, t.a);
  // Dividing the determinant by sx keeps the sign of a mirror: scale(-1, 1) becomes an angle of pi
  // with sy = -1. When sx is 0 that division is impossible, so the plain length is used.
  d.sy = d.sx == 0 ? std::hypot(t.c, t.d) : (t.a * t.d - t.b * t.c) / d.sx;
  return d;
}
AffineTransform compose(const Decomposed& d) {
  // This order has to mirror decompose(), which reads sx and the angle from a and b as a scale
  // followed by a rotation.
  return AffineTransform::scale(d.sx, d.sy)
      .concat(AffineTransform::rotation(d.angle))
      .concat(AffineTransform::translation(d.tx, d.ty));
}
double lerp(double a, double b, double t) { return a + (b - a) * t; }
}  // namespace

bool AnimationRecord::infinite() const { return std::isinf(repeatCount); }

double AnimationRecord::totalSeconds() const {
  // Half a second with autoreverse and three repeats lasts 3 seconds. Callers test infinite()
  // first, since infinity times a zero duration is not a number.
  return duration * (autoreverses ? 2 : 1) * std::max(repeatCount, 0.0);
}

void interpolateInto(Prop prop, const AnimValue& a, const AnimValue& b, double t, AnimValue* out) {
  switch (prop) {
    case Prop::Transform:
    case Prop::LayerTransform: {
      // The ends are copied exactly, because going through decompose() would add rounding and drop
      // any shear.
      if (t <= 0) { out->t = a.t; break; }
      if (t >= 1) { out->t = b.t; break; }
      const Decomposed da = decompose(a.t), db = decompose(b.t);
      out->t = compose({lerp(da.tx, db.tx, t), lerp(da.ty, db.ty, t), lerp(da.sx, db.sx, t), lerp(da.sy, db.sy, t),
                        lerp(da.angle, db.angle, t)});
      break;
    }
    case Prop::BackgroundColor:
    case Prop::BorderColor:
    case Prop::LayerBackgroundColor:
      out->color = Color::interpolate(a.color, b.color, t);
      break;
    default:
      for (int i = 0; i < 4; ++i) out->v[i] = lerp(a.v[i], b.v[i], t);
  }
}

// Computes the value at a given time. False means the record contributes nothing now, and the
// caller keeps the view's own value.
bool AnimationRecord::valueAt(foundation::TimePoint now, AnimValue* out) const {
  if (values.empty()) return false;
  const double local = foundation::toSeconds(now - begin);
  double p;
  double cycleIndex = 0;
  if (local < 0) {
    // During its delay a layer animation leaves the view's value showing. A block animation must
    // show its first value instead, because the view already holds the final one.
    if (layerOnly) return false;
    p = 0;
  } else if (!infinite() && local >= totalSeconds()) {
    // An ended block animation shows its last value, even after autoreversing, since that is what
    // the view was set to.
    if (!layerOnly) {
      *out = values.back();
      return true;
    }
    if (removedOnCompletion && done) return false;
    // A layer animation past its end holds its last frame: the start value if it ran back,
    // otherwise the end value.
    p = autoreverses ? 0 : 1;
    cycleIndex = std::max(repeatCount - 1, 0.0);
  } else {
    const double cycle = duration * (autoreverses ? 2 : 1);
    if (cycle <= 0) {
      // Only an endless record with zero duration gets here; this avoids dividing by a zero cycle.
      p = 1;
    } else {
      cycleIndex = std::floor(local / cycle);
      double f = (local - cycleIndex * cycle) / duration;
      // The second half of an autoreversed cycle runs backwards. With a duration of 1 s, 1.25 s in
      // gives f = 1.25, which folds to 0.75.
      if (f > 1) f = 2 - f;
      p = f;
    }
  }
  // The curve shapes the whole pass and not each segment, so the keyframe times below are compared
  // with eased progress.
  p = applyCurve(curve, p);
  // Find the keyframe segment.
  std::size_t i = 0;
  while (i + 1 < times.size() && times[i + 1] < p) ++i;
  if (i + 1 >= values.size()) {
    *out = values.back();
  } else {
    const double span = times[i + 1] - times[i];
    // A segment of no length jumps to its later value instead of dividing by zero.
    const double t = span <= 0 ? 1 : (p - times[i]) / span;
    *out = values[i];
    interpolateInto(prop, values[i], values[i + 1], t, out);
  }
  // Each finished cycle adds the full change again. A turn from 0 to 2 pi in its third cycle has
  // cycleIndex 2 and starts at 4 pi. Only the plain numbers add up, not transforms or colours.
  if (cumulative && cycleIndex > 0) {
    for (int k = 0; k < 4; ++k) out->v[k] += cycleIndex * (values.back().v[k] - values.front().v[k]);
  }
  return true;
}

AnimValue readModel(const View& view, Prop prop) {
  AnimValue v;
  switch (prop) {
    case Prop::Center:
    case Prop::Position:
      v.v[0] = view.center().x;
      v.v[1] = view.center().y;
      break;
    case Prop::Bounds:
      v.v[0] = view.bounds().x();
      v.v[1] = view.bounds().y();
      v.v[2] = view.bounds().width();
      v.v[3] = view.bounds().height();
      break;
    case Prop::Transform:
    case Prop::LayerTransform:
      v.t = view.transform();
      break;
    case Prop::Alpha:
    case Prop::Opacity:
      v.v[0] = view.alpha();
      break;
    case Prop::BackgroundColor:
    case Prop::LayerBackgroundColor:
      v.color = view.backgroundColor();
      break;
    case Prop::BorderColor:
      v.color = view.layer().borderColor();
      break;
    case Prop::RotationZ:
      // Rotation and scale have no value of their own on the view; 0 and 1 are neutral because
      // presentation() combines them with the transform.
      v.v[0] = 0;
      break;
    case Prop::Scale:
      v.v[0] = 1;
      break;
  }
  return v;
}

Animator& Animator::shared() {
  // Never deleted, so it can still be reached while static objects are being destroyed at exit.
  static Animator* animator = new Animator();
  return *animator;
}

void Animator::add(std::shared_ptr<AnimationRecord> record) {
  View& view = *record->view;
  // A new block animation of a property replaces the running one.
  std::vector<std::shared_ptr<AnimationRecord>> replaced;
  // Block records clash by property and layer records by key, and the two kinds never replace each
  // other. Matches are collected first because finish() erases from this same list.
  for (const auto& r : view.animations_) {
    if (!record->layerOnly && !r->layerOnly && r->prop == record->prop) replaced.push_back(r);
    if (record->layerOnly && r->layerOnly && !record->key.empty() && r->key == record->key) replaced.push_back(r);
  }
  // Holds completions back until the new record is in both lists; otherwise a callback could start
  // another animation on this view halfway through.
  ++completing_;
  for (const auto& r : replaced) finish(r, false);
  --completing_;
  if (record->group) ++record->group->pending;
  view.animations_.push_back(record);
  running_.push_back(record);
  if (!record->infinite()) {
    const auto end = record->begin + foundation::seconds(record->totalSeconds());
    // A begin time far enough in the past would give a negative wait, so it is cut to zero.
    const auto wait = std::max(foundation::Duration::zero(), end - Clock::current().now());
    record->endTimer = foundation::Timer::scheduled(
        wait, false, [](foundation::Timer&) { Animator::shared().finishDue(); }, foundation::RunLoopMode::Common,
        &foundation::RunLoop::main());
  }
  ensureTicking();
  runCompletions();
}

// Retires a record and queues its callbacks. The done flag makes later calls harmless, which
// matters because the tick, the end timer and a cancel can all reach the same record.
void Animator::finish(const std::shared_ptr<AnimationRecord>& record, bool finished) {
  if (record->done) return;
  record->done = true;
  if (record->endTimer) record->endTimer->invalidate();
  running_.erase(std::remove(running_.begin(), running_.end(), record), running_.end());
  // A layer animation that ran to its end with removedOnCompletion off stays in the view's list to
  // hold its last frame, although it has left running_.
  if (record->view && (record->removedOnCompletion || !finished || !record->layerOnly)) {
    auto& list = record->view->animations_;
    list.erase(std::remove(list.begin(), list.end(), record), list.end());
  }
  if (record->layerAnimation && record->layerAnimation->completion) {
    completions_.emplace_back(record->layerAnimation->completion, finished);
  }
  if (auto group = record->group) {
    // One interrupted record makes the whole group report false, even if the others run to their
    // end.
    if (!finished) group->finished = false;
    --group->pending;
    groupDone(group);
  }
  runCompletions();
}

void Animator::groupDone(const std::shared_ptr<AnimationGroup>& group) {
  // The group must be closed as well as empty, because its count can be zero while runBlock() is
  // still adding records. The fired flag limits the completion to one call.
  if (group->pending > 0 || !group->closed || group->fired) return;
  group->fired = true;
  if (group->completion) completions_.emplace_back(std::move(group->completion), group->finished);
}

void Animator::closeGroup(const std::shared_ptr<AnimationGroup>& group) {
  group->closed = true;
  groupDone(group);
  runCompletions();
}

// Serves a block that produced no records: the completion still arrives, with true, after the time
// the block would have taken. Marking the group fired keeps groupDone() from queueing it again.
void Animator::completeEmptyGroup(const std::shared_ptr<AnimationGroup>& group, double secs) {
  group->closed = true;
  group->fired = true;
  if (!group->completion) return;
  auto completion = std::move(group->completion);
  foundation::after(foundation::seconds(std::max(0.0, secs)), [completion] { completion(true); });
}

void Animator::cancelAll(View& view, bool deferCompletions) {
  auto records = view.animations_;
  ++completing_;
  for (const auto& r : records) {
    finish(r, false);
    // Other holders, such as the snapshot in finishDue(), may keep the record longer than the view
    // lives, so the raw pointer is cut.
    r->view = nullptr;
  }
  // Drops the ended records that hold a last frame, which finish() skips because they are already
  // done.
  view.animations_.clear();
  --completing_;
  // The deferred path posts the callbacks to the main queue so that none of them runs inside the
  // caller. It takes the entire queue, including callbacks queued by other views.
  if (deferCompletions) {
    auto pending = std::move(completions_);
    completions_.clear();
    if (!pending.empty()) {
      foundation::mainQueue().async([pending] {
        for (const auto& [fn, finished] : pending) fn(finished);
      });
    }
    return;
  }
  runCompletions();
}

void Animator::finishDue() {
  const auto now = Clock::current().now();
  // A copy, because finish() erases from running_. With completing_ raised, everything due now is
  // retired before the first callback runs.
  auto snapshot = running_;
  ++completing_;
  for (const auto& r : snapshot) {
    if (r->done || r->infinite()) continue;
    if (now >= r->begin + foundation::seconds(r->totalSeconds())) finish(r, true);
  }
  --completing_;
  runCompletions();
}

// The counter serves both as a hold and as a guard against nesting. A callback that starts or
// cancels animations comes back here and returns at once; the outer loop then picks up what it
// queued.
void Animator::runCompletions() {
  if (completing_ > 0) return;
  ++completing_;
  while (!completions_.empty()) {
    auto batch = std::move(completions_);
    completions_.clear();
    for (auto& [fn, finished] : batch) fn(finished);
  }
  --completing_;
}

void Animator::ensureTicking() {
  if (tick_ && tick_->isValid()) return;
  tick_ = foundation::Timer::scheduled(
      foundation::seconds(1.0 / 60), true,
      [this](foundation::Timer& timer) {
        // Due records are retired first, so the frame callback sees their final state. It still
        // runs on the tick that empties running_, and the timer stops after that; the next add()
        // starts a new one.
        finishDue();
        if (frameCallback_) frameCallback_();
        if (running_.empty()) timer.invalidate();
      },
      foundation::RunLoopMode::Common, &foundation::RunLoop::main());
}

// --- Recording block animations -------------------------------------------------------

struct BlockContext {
  // Changes made under a disabled context are not recorded, even if an enabled block is further
  // down the stack, because only the top is consulted.
  bool disabled = false;
  AnimationSpec timing;
  std::shared_ptr<AnimationGroup> group;
  foundation::TimePoint begin;
  bool keyframes = false;
  // The window of the current keyframe, as fractions of the whole duration.
  double kfStart = 0, kfDuration = 1;
  struct Segment {
    double start, end;
    AnimValue before, after;
  };
  struct Entry {
    View* view;
    Prop prop;
    AnimValue from;  // what was on screen when the block began changing it
    AnimValue to;
    std::vector<Segment> segments;
    AnimValue pendingBefore;
  };
  std::vector<Entry> entries;
  // The pointer is good only until the next push to entries, which may move them.
  Entry* find(View* v, Prop p) {
    for (auto& e : entries) {
      if (e.view == v && e.prop == p) return &e;
    }
    return nullptr;
  }
};

namespace {
// Blocks nest, and a property change belongs to the innermost one.
std::vector<BlockContext*>& blockStack() {
  static std::vector<BlockContext*> stack;
  return stack;
}
bool sameValue(Prop p, const AnimValue& a, const AnimValue& b) {
  switch (p) {
    // Transforms are compared with a tolerance because their elements come from trigonometry; the
    // other kinds must match exactly.
    case Prop::Transform: return a.t.nearlyEquals(b.t);
    case Prop::BackgroundColor:
    case Prop::BorderColor: return a.color == b.color;
    default:
      for (int i = 0; i < 4; ++i) {
        if (a.v[i] != b.v[i]) return false;
      }
      return true;
  }
}

void runBlock(BlockContext& ctx, const std::function<void()>& changes, std::function<void(bool)> completion) {
  ctx.group = std::make_shared<AnimationGroup>();
  ctx.group->completion = std::move(completion);
  // Fixed before the changes run, so every record of the block starts together however long the
  // closure takes.
  ctx.begin = Clock::current().now() + foundation::seconds(std::max(0.0, ctx.timing.delay));
  blockStack().push_back(&ctx);
  if (changes) changes();
  blockStack().pop_back();

  Animator& animator = Animator::shared();
  double repeat = ctx.timing.repeatCount;
  // An explicit positive count wins over the Repeat option; without either, the animation runs
  // once.
  if (repeat <= 0) {
    repeat = (ctx.timing.options & AnimationOption::Repeat) ? std::numeric_limits<double>::infinity() : 1;
  }
  bool any = false;
  for (auto& e : ctx.entries) {
    if (!e.view) continue;
    auto rec = std::make_shared<AnimationRecord>();
    rec->view = e.view;
    rec->prop = e.prop;
    rec->begin = ctx.begin;
    rec->duration = std::max(0.0, ctx.timing.duration);
    rec->repeatCount = repeat;
    rec->autoreverses = (ctx.timing.options & AnimationOption::Autoreverse) != 0;
    // Keyframe tracks use Linear, since a curve over the whole pass would shift the moments at
    // which the segments begin.
    rec->curve = ctx.keyframes ? AnimationCurve::Linear : curveFromOptions(ctx.timing.options);
    rec->group = ctx.group;
    if (ctx.keyframes && !e.segments.empty()) {
      // Each segment adds two points, so the value holds still until the segment starts. One
      // segment from 0.25 to 0.5 gives times 0, 0.25, 0.5, 1 with values from, from, after, to.
      rec->times.push_back(0);
      rec->values.push_back(e.from);
      for (const auto& s : e.segments) {
        rec->times.push_back(s.start);
        rec->values.push_back(rec->values.back());
        rec->times.push_back(s.end);
        rec->values.push_back(s.after);
      }
      rec->times.push_back(1);
      rec->values.push_back(e.to);
    } else {
      // A property set to what is already on screen needs no record. If that holds for the whole
      // block, the completion comes through completeEmptyGroup().
      if (sameValue(e.prop, e.from, e.to)) continue;
      rec->times = {0, 1};
      rec->values = {e.from, e.to};
    }
    if (rec->duration <= 0 && !rec->infinite()) continue;
    any = true;
    animator.add(rec);
  }
  if (!any) {
    animator.completeEmptyGroup(ctx.group, ctx.timing.delay + ctx.timing.duration);
  } else {
    // Closing comes after the last add(), so the completion cannot fire while records are still
    // missing.
    animator.closeGroup(ctx.group);
  }
}
}  // namespace

BlockContext* currentBlock() {
  auto& s = blockStack();
  return s.empty() ? nullptr : s.back();
}

}  // namespace detail

// --- View's animation entry points ------------------------------------------------------

void View::willChangeAnimatable(int property) {
  // Must run before the setter writes the property. The first change in a block fixes the starting
  // value; later changes to the same property move only the end value.
  auto* ctx = detail::currentBlock();
  if (!ctx || ctx->disabled) return;
  const auto prop = static_cast<detail::Prop>(property);
  auto* entry = ctx->find(this, prop);
  if (!entry) {
    detail::AnimValue shown = detail::readModel(*this, prop);
    // Start from what is on screen now.
    const ViewPresentation p = presentation();
    switch (prop) {
      case detail::Prop::Center: shown.v[0] = p.center.x, shown.v[1] = p.center.y; break;
      case detail::Prop::Bounds:
        shown.v[0] = p.bounds.x(), shown.v[1] = p.bounds.y(), shown.v[2] = p.bounds.width(),
        shown.v[3] = p.bounds.height();
        break;
      case detail::Prop::Transform: shown.t = p.transform; break;
      case detail::Prop::Alpha: shown.v[0] = p.alpha; break;
      case detail::Prop::BackgroundColor: shown.color = p.backgroundColor; break;
      case detail::Prop::BorderColor: shown.color = p.borderColor; break;
      default: break;
    }
    // Starting from the presented value lets a new animation take over from a running one without
    // a jump.
    ctx->entries.push_back({this, prop, shown, shown, {}, {}});
    entry = &ctx->entries.back();
  }
  entry->pendingBefore = detail::readModel(*this, prop);
}

void View::didChangeAnimatable(int property) {
  auto* ctx = detail::currentBlock();
  if (!ctx || ctx->disabled) return;
  auto* entry = ctx->find(this, static_cast<detail::Prop>(property));
  if (!entry) return;
  // Must run after the setter has written, since the end value is read back from the view.
  entry->to = detail::readModel(*this, entry->prop);
  if (ctx->keyframes) {
    const double s = ctx->kfStart, e = std::min(1.0, ctx->kfStart + ctx->kfDuration);
    // A second change within the same keyframe window updates that segment instead of adding
    // another over the same times.
    if (!entry->segments.empty() && entry->segments.back().start == s && entry->segments.back().end == e) {
      entry->segments.back().after = entry->to;
    } else {
      entry->segments.push_back({s, e, entry->pendingBefore, entry->to});
    }
  }
}

void View::animate(double duration, std::function<void()> changes, std::function<void(bool)> completion) {
  animate(duration, 0, AnimationOption::None, std::move(changes), std::move(completion));
}

void View::animate(double duration, double delay, AnimationOptions options, std::function<void()> changes,
                   std::function<void(bool)> completion) {
  AnimationSpec timing;
  timing.duration = duration;
  timing.delay = delay;
  timing.options = options;
  animate(timing, std::move(changes), std::move(completion));
}

void View::animate(const AnimationSpec& timing, std::function<void()> changes, std::function<void(bool)> completion) {
  detail::BlockContext ctx;
  ctx.timing = timing;
  // The new context will sit on top of the stack and hide a disabled one below, so the disabled
  // state has to be carried over. The changes still apply, and the completion follows after the
  // delay plus the duration.
  if (!areAnimationsEnabled()) ctx.disabled = true;
  detail::runBlock(ctx, changes, std::move(completion));
}

void View::animateKeyframes(double duration, double delay, AnimationOptions options, std::function<void()> changes,
                            std::function<void(bool)> completion) {
  detail::BlockContext ctx;
  ctx.timing.duration = duration;
  ctx.timing.delay = delay;
  ctx.timing.options = options;
  ctx.keyframes = true;
  detail::runBlock(ctx, changes, std::move(completion));
}

void View::addKeyframe(double relativeStart, double relativeDuration, const std::function<void()>& changes) {
  auto* ctx = detail::currentBlock();
  // Outside a keyframe block the changes simply run, and any ordinary block around them records
  // them as usual.
  if (!ctx || !ctx->keyframes) {
    if (changes) changes();
    return;
  }
  // Saved and restored so that keyframes can nest. An inner window is a fraction of the whole
  // animation, not of the outer keyframe.
  const double s0 = ctx->kfStart, d0 = ctx->kfDuration;
  ctx->kfStart = std::clamp(relativeStart, 0.0, 1.0);
  ctx->kfDuration = std::clamp(relativeDuration, 0.0, 1.0);
  if (changes) changes();
  ctx->kfStart = s0;
  ctx->kfDuration = d0;
}

// Applies the changes at once and unanimated. No record exists, so cancelling the view's
// animations does not stop the delayed completion.
void View::transition(View& /*view*/, double duration, AnimationOptions /*options*/, std::function<void()> changes,
                      std::function<void(bool)> completion) {
  performWithoutAnimation(changes);
  if (!completion) return;
  foundation::after(foundation::seconds(std::max(0.0, duration)), [completion] { completion(true); });
}

namespace {
int& animationsDisabledDepth() {
  // A depth and not a flag, so that leaving an inner call does not enable animations for the outer
  // one.
  static int depth = 0;
  return depth;
}
}  // namespace

void View::performWithoutAnimation(const std::function<void()>& changes) {
  detail::BlockContext ctx;
  ctx.disabled = true;
  auto& stack = detail::blockStack();
  // The stacked context stops direct changes from being recorded by an enclosing block; the depth
  // makes animate() calls inside the closure disabled as well.
  stack.push_back(&ctx);
  ++animationsDisabledDepth();
  if (changes) changes();
  --animationsDisabledDepth();
  stack.pop_back();
}

bool View::areAnimationsEnabled() { return animationsDisabledDepth() == 0; }

void View::removeAllAnimations() { detail::Animator::shared().cancelAll(*this, false); }

ViewPresentation View::presentation() const {
  ViewPresentation p;
  p.center = center_;
  p.bounds = bounds_;
  p.transform = transform_;
  p.alpha = alpha_;
  p.backgroundColor = backgroundColor_;
  p.borderColor = layer_.borderColor();
  if (animations_.empty()) return p;
  const auto now = foundation::Clock::current().now();
  AffineTransform extra;
  // Records apply in the order they were added, so a later one overrides an earlier one for the
  // same property. Rotation and scale are gathered in extra instead.
  for (const auto& r : animations_) {
    detail::AnimValue v;
    if (!r->valueAt(now, &v)) continue;
    switch (r->prop) {
      case detail::Prop::Center:
      case detail::Prop::Position: p.center = {v.v[0], v.v[1]}; break;
      case detail::Prop::Bounds: p.bounds = {v.v[0], v.v[1], v.v[2], v.v[3]}; break;
      case detail::Prop::Transform:
      case detail::Prop::LayerTransform: p.transform = v.t; break;
      case detail::Prop::Alpha:
      case detail::Prop::Opacity: p.alpha = v.v[0]; break;
      case detail::Prop::BackgroundColor:
      case detail::Prop::LayerBackgroundColor: p.backgroundColor = v.color; break;
      case detail::Prop::BorderColor: p.borderColor = v.color; break;
      case detail::Prop::RotationZ: extra = extra.concat(AffineTransform::rotation(v.v[0])); break;
      case detail::Prop::Scale: extra = extra.concat(AffineTransform::scale(v.v[0], v.v[0])); break;
    }
  }
  // The extra part applies before the view's transform, so it does not scale the view's offset:
  // doubling a view translated by 10 leaves tx at 10.
  if (!extra.isIdentity()) p.transform = extra.concat(p.transform);
  return p;
}

// --- Layer animations ------------------------------------------------------------------

LayerAnimation LayerAnimation::basic(KeyPath keyPath, Value from, Value to, double duration) {
  LayerAnimation a;
  a.keyPath = keyPath;
  a.values = {from, to};
  a.duration = duration;
  return a;
}

LayerAnimation LayerAnimation::alongPath(Path path, double duration) {
  LayerAnimation a;
  a.keyPath = KeyPath::Position;
  a.path = std::move(path);
  a.duration = duration;
  return a;
}

void Layer::addAnimation(LayerAnimation animation, const std::string& key) {
  using KP = LayerAnimation::KeyPath;
  auto rec = std::make_shared<detail::AnimationRecord>();
  rec->view = &owner_;
  rec->layerOnly = true;
  // Animations without a key share this one, so a new one replaces the previous one.
  rec->key = key.empty() ? "anonymous" : key;
  switch (animation.keyPath) {
    case KP::Position: rec->prop = detail::Prop::Position; break;
    case KP::Opacity: rec->prop = detail::Prop::Opacity; break;
    case KP::TransformScale: rec->prop = detail::Prop::Scale; break;
    case KP::TransformRotationZ: rec->prop = detail::Prop::RotationZ; break;
    case KP::Transform: rec->prop = detail::Prop::LayerTransform; break;
    case KP::BackgroundColor: rec->prop = detail::Prop::LayerBackgroundColor; break;
    case KP::BorderColor: rec->prop = detail::Prop::BorderColor; break;
  }
  if (animation.keyPath == KP::Position && !animation.path.empty()) {
    const auto& pts = animation.path.points();
    const double total = animation.path.length();
    double acc = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      if (i > 0) acc += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
      detail::AnimValue v;
      v.v[0] = pts[i].x;
      v.v[1] = pts[i].y;
      rec->values.push_back(v);
      // Times follow the distance covered, which gives an even speed. Points (0,0), (30,0),
      // (30,10) get 0, 0.75 and 1. A path of zero length is spaced by index instead.
      rec->times.push_back(total > 0 ? acc / total : double(i) / std::max<std::size_t>(1, pts.size() - 1));
    }
  } else {
    for (const auto& val : animation.values) {
      detail::AnimValue v;
      v.v[0] = animation.keyPath == KP::Position ? val.point.x : val.scalar;
      v.v[1] = val.point.y;
      v.t = val.transform;
      v.color = val.color;
      rec->values.push_back(v);
    }
    const std::size_t n = rec->values.size();
    // Key times count only when there is one for each value; otherwise the values are spread
    // evenly, three of them at 0, 0.5 and 1.
    if (animation.keyTimes.size() == n) {
      rec->times = animation.keyTimes;
    } else {
      for (std::size_t i = 0; i < n; ++i) rec->times.push_back(n > 1 ? double(i) / double(n - 1) : 1.0);
    }
  }
  if (rec->values.empty()) {
    foundation::logWarning("Layer", "animation without values ignored: " + key);
    // Called directly, before addAnimation() returns, and not through the completion queue.
    if (animation.completion) animation.completion(false);
    return;
  }
  rec->begin = foundation::Clock::current().now() + foundation::seconds(std::max(0.0, animation.beginDelay));
  rec->duration = std::max(0.0, animation.duration);
  rec->repeatCount = animation.repeatCount <= 0 ? 1 : animation.repeatCount;
  rec->autoreverses = animation.autoreverses;
  rec->cumulative = animation.cumulative;
  rec->removedOnCompletion = animation.removedOnCompletion;
  rec->curve = animation.curve;
  // The move empties the parameter, so every field has to be read before this. The stored object
  // supplies the completion and the result of animationForKey().
  rec->layerAnimation = std::make_shared<LayerAnimation>(std::move(animation));
  detail::Animator::shared().add(rec);
}

void Layer::removeAnimation(const std::string& key) {
  // A copy, because finish() erases from the owner's list.
  auto records = owner_.animations_;
  for (const auto& r : records) {
    if (r->layerOnly && r->key == key) detail::Animator::shared().finish(r, false);
  }
}

// Also cancels the view's block animations, because both kinds share one list.
void Layer::removeAllAnimations() { owner_.removeAllAnimations(); }

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto& r : owner_.animations_) {
    if (r->layerOnly) keys.push_back(r->key);
  }
  return keys;
}

const LayerAnimation* Layer::animationForKey(const std::string& key) const {
  for (const auto& r : owner_.animations_) {
    // The record owns the object, so the pointer must not be kept after the animation is removed.
    if (r->layerOnly && r->key == key) return r->layerAnimation.get();
  }
  return nullptr;
}

// --- Path ------------------------------------------------------------------------------

void Path::moveTo(Point p) {
  points_.push_back(p);
  // Remembered for close(), which returns to this point.
  start_ = p;
}
void Path::lineTo(Point p) {
  if (points_.empty()) start_ = p;
  points_.push_back(p);
}
void Path::quadCurveTo(Point c, Point e) {
  const Point s = points_.empty() ? c : points_.back();
  // The curve is flattened into 16 chords. It begins at 1 because the start point is already in
  // the list; at t = 0.5 the weights are 0.25, 0.5 and 0.25.
  for (int i = 1; i <= 16; ++i) {
    const double t = i / 16.0, u = 1 - t;
    points_.push_back({u * u * s.x + 2 * u * t * c.x + t * t * e.x, u * u * s.y + 2 * u * t * c.y + t * t * e.y});
  }
}
void Path::curveTo(Point c1, Point c2, Point e) {
  const Point s = points_.empty() ? c1 : points_.back();
  // Flattened like the quadratic curve, but into 24 chords.
  for (int i = 1; i <= 24; ++i) {
    const double t = i / 24.0, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    points_.push_back({a * s.x + b * c1.x + c * c2.x + d * e.x, a * s.y + b * c1.y + c * c2.y + d * e.y});
  }
}
void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
  // The platform's flag is in a y-down world: clockwise means increasing angles on screen.
  double sweep = endAngle - startAngle;
  const double twoPi = 2 * M_PI;
  // Only a sweep of the wrong sign is corrected, by whole turns: clockwise from 3 pi / 2 to pi / 2
  // turns -pi into pi.
  if (clockwise) {
    while (sweep < 0) sweep += twoPi;
  } else {
    while (sweep > 0) sweep -= twoPi;
  }
  // Each chord spans at most pi / 16, so a half circle takes 16 steps and 17 points.
  const int steps = std::max(2, int(std::ceil(std::fabs(sweep) / (M_PI / 16))));
  for (int i = 0; i <= steps; ++i) {
    const double a = startAngle + sweep * i / steps;
    // lineTo() joins the arc to the current point by a straight line, or starts the path if it is
    // empty.
    lineTo({center.x + radius * std::cos(a), center.y + radius * std::sin(a)});
  }
}
void Path::close() {
  if (!points_.empty()) points_.push_back(start_);
}
// Sums the chords, so a curve measures slightly short. An empty path or a single point gives 0.
double Path::length() const {
  double len = 0;
  for (std::size_t i = 1; i < points_.size(); ++i) {
    len += std::hypot(points_[i].x - points_[i - 1].x, points_[i].y - points_[i - 1].y);
  }
  return len;
}

}  // namespace ui
