#pragma once
// Gesture recognisers see the touches of their view (and its subviews) before the view does.
// A discrete gesture (tap, swipe) goes Possible -> Ended; a continuous one (pan, pinch, long
// press) Began -> Changed... -> Ended or Cancelled. Actions run on Began, Changed, Ended and
// Cancelled. When one recognises, the others on the same touches fail unless allowed to
// recognise together; a recognised gesture cancels the view's touches when
// cancelsTouchesInView holds. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace ui {

class View;
class Touch;

enum class GestureState : unsigned char { Possible = 0, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  GestureRecognizer() = default;
  explicit GestureRecognizer(Action action) { addTarget(std::move(action)); }
  virtual ~GestureRecognizer();

  void addTarget(Action action) { actions_.push_back(std::move(action)); }
  void removeAllTargets() { actions_.clear(); }

  View* view() const { return view_; }
  GestureState state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool on) { cancelsTouchesInView_ = on; }

  // This recogniser waits until `other` fails, and fails if it recognises.
  void requireToFail(const std::shared_ptr<GestureRecognizer>& other);

  // Delegate hooks (optional).
  std::function<bool(GestureRecognizer&)> shouldBegin;
  std::function<bool(GestureRecognizer&, const Touch&)> shouldReceiveTouch;
  std::function<bool(GestureRecognizer&, GestureRecognizer& other)> shouldRecognizeSimultaneously;

  // The centroid of the current touches (or the last ones) in `view`'s coordinates.
  Point locationInView(const View* view) const;
  std::size_t numberOfTouches() const { return touches_.size(); }

  // Driven by the window.
  virtual void touchesBegan(const TouchSet& touches);
  virtual void touchesMoved(const TouchSet& touches);
  virtual void touchesEnded(const TouchSet& touches);
  virtual void touchesCancelled(const TouchSet& touches);
  // Back to Possible after a gesture ended, failed or was cancelled.
  virtual void reset();

  bool isRecognized() const {
    return state_ == GestureState::Began || state_ == GestureState::Changed || state_ == GestureState::Ended;
  }
  bool isFinished() const {
    return state_ == GestureState::Ended || state_ == GestureState::Cancelled || state_ == GestureState::Failed;
  }
  // Still waiting on its failure requirements with a recognition held back.
  bool isWaiting() const { return heldState_ != GestureState::Possible; }

 protected:
  // Moves the state and runs the actions; holds a recognition while a required failure is
  // still possible.
  void setState(GestureState state);
  const TouchSet& touches() const { return touches_; }
  double now() const;

 private:
  friend class View;
  friend class Window;
  void setView(View* view) { view_ = view; }
  void dependencyFinished(GestureRecognizer& other);
  void fireActions();

  View* view_ = nullptr;
  GestureState state_ = GestureState::Possible;
  GestureState heldState_ = GestureState::Possible;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  std::vector<Action> actions_;
  std::vector<std::weak_ptr<GestureRecognizer>> mustFail_;
  std::vector<std::weak_ptr<GestureRecognizer>> dependents_;
  TouchSet touches_;
  Point lastLocationInWindow_;
};

}  // namespace ui
