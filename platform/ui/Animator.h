#pragma once
// Internal to platform/ui: running animations, evaluated on foundation::Clock. A 60 Hz
// Common-mode timer ticks while any run (the host redraws on each tick) and a one-shot
// timer fires at each animation's end so that completions run at that exact instant,
// which is what the manual clock in tests relies on. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/ui/ViewAnimation.h"

namespace foundation {
class Timer;
}

namespace ui {
class View;
namespace detail {

enum class Prop : int {
  Center = 0,
  Bounds,
  Transform,
  Alpha,
  BackgroundColor,
  BorderColor,
  // Layer-only key paths.
  Position,
  Opacity,
  RotationZ,
  Scale,
  LayerTransform,
  LayerBackgroundColor,
};

struct AnimValue {
  double v[4] = {0, 0, 0, 0};
  AffineTransform t;
  Color color;
};

struct AnimationGroup {
  std::function<void(bool)> completion;
  int pending = 0;
  bool finished = true;
  bool closed = false;
  bool fired = false;
};

struct AnimationRecord {
  View* view = nullptr;
  Prop prop = Prop::Center;
  bool layerOnly = false;
  std::string key;  // layer animations
  foundation::TimePoint begin;
  double duration = 0;
  double repeatCount = 1;  // cycles; infinity repeats
  bool autoreverses = false;
  bool cumulative = false;
  bool removedOnCompletion = true;
  AnimationCurve curve = AnimationCurve::EaseInOut;
  std::vector<double> times;
  std::vector<AnimValue> values;
  std::shared_ptr<AnimationGroup> group;
  std::shared_ptr<foundation::Timer> endTimer;
  std::shared_ptr<LayerAnimation> layerAnimation;
  bool done = false;

  bool infinite() const;
  double totalSeconds() const;
  // The value now; false when the record has no effect now.
  bool valueAt(foundation::TimePoint now, AnimValue* out) const;
};

AnimValue readModel(const View& view, Prop prop);
void interpolateInto(Prop prop, const AnimValue& a, const AnimValue& b, double t, AnimValue* out);

class Animator {
 public:
  static Animator& shared();

  // Adds a record to its view; cancels a block animation of the same property on that view.
  void add(std::shared_ptr<AnimationRecord> record);
  // Ends a record now (finished or cancelled).
  void finish(const std::shared_ptr<AnimationRecord>& record, bool finished);
  // Ends every record of the view.
  void cancelAll(View& view, bool deferCompletions);
  // Ends records whose time has passed; runs due completions.
  void finishDue();
  // Schedules a group's completion `seconds` from now when it animated nothing.
  void completeEmptyGroup(const std::shared_ptr<AnimationGroup>& group, double seconds);
  void closeGroup(const std::shared_ptr<AnimationGroup>& group);
  std::size_t runningCount() const { return running_.size(); }
  // Called on every display tick while animations run (the window host redraws).
  void setFrameCallback(std::function<void()> callback) { frameCallback_ = std::move(callback); }

 private:
  void groupDone(const std::shared_ptr<AnimationGroup>& group);
  void runCompletions();
  void ensureTicking();

  std::vector<std::shared_ptr<AnimationRecord>> running_;
  std::vector<std::pair<std::function<void(bool)>, bool>> completions_;
  std::shared_ptr<foundation::Timer> tick_;
  std::function<void()> frameCallback_;
  int completing_ = 0;
};

// The innermost animation block being recorded, or null.
struct BlockContext;
BlockContext* currentBlock();

}  // namespace detail
}  // namespace ui
