#pragma once
// A control: enabled, selected and highlighted states, touch tracking that turns touches into
// control events, and target-action. A disabled control takes no touches (they go to what is
// behind it). A control's own tap wins over a single tap recognised by a view that holds it:
// a tap on a button inside a view with a tap recogniser presses the button. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class GestureRecognizer;

using ControlState = unsigned;
namespace ControlStates {
inline constexpr ControlState Normal = 0;
inline constexpr ControlState Highlighted = 1u << 0;
inline constexpr ControlState Disabled = 1u << 1;
inline constexpr ControlState Selected = 1u << 2;
}  // namespace ControlStates

using ControlEvents = unsigned;
namespace ControlEvent {
inline constexpr ControlEvents TouchDown = 1u << 0;
inline constexpr ControlEvents TouchDownRepeat = 1u << 1;
inline constexpr ControlEvents TouchDragInside = 1u << 2;
inline constexpr ControlEvents TouchDragOutside = 1u << 3;
inline constexpr ControlEvents TouchDragEnter = 1u << 4;
inline constexpr ControlEvents TouchDragExit = 1u << 5;
inline constexpr ControlEvents TouchUpInside = 1u << 6;
inline constexpr ControlEvents TouchUpOutside = 1u << 7;
inline constexpr ControlEvents TouchCancel = 1u << 8;
inline constexpr ControlEvents ValueChanged = 1u << 12;
inline constexpr ControlEvents EditingDidBegin = 1u << 16;
inline constexpr ControlEvents EditingChanged = 1u << 17;
inline constexpr ControlEvents EditingDidEnd = 1u << 18;
inline constexpr ControlEvents EditingDidEndOnExit = 1u << 19;
inline constexpr ControlEvents AllTouchEvents = 0x0FFF;
inline constexpr ControlEvents AllEvents = 0xFFFFFFFF;
}  // namespace ControlEvent

class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;
  using View::View;

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  // Overridable: the platform lets subclasses react (call the base first).
  virtual void setHighlighted(bool highlighted);
  ControlState state() const;
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }

  // Returns an id for removeAction. `owner`, when given, is held weakly: the action stops
  // when it is gone.
  int addAction(ControlEvents events, Action action);
  int addTarget(std::weak_ptr<void> owner, ControlEvents events, Action action);
  void removeAction(int id);
  void removeAllTargets();
  std::size_t actionCount(ControlEvents events) const;
  void sendActionsForControlEvents(ControlEvents events);

  View* hitTest(Point point) override;
  // Whether a touch that lands on this control keeps `recognizer`, attached to a view that
  // holds the control, from seeing it: true for a one-finger single tap.
  virtual bool preventsGestureRecognizer(const GestureRecognizer& recognizer) const;
  void touchesBegan(const TouchSet& touches) override;
  void touchesMoved(const TouchSet& touches) override;
  void touchesEnded(const TouchSet& touches) override;
  void touchesCancelled(const TouchSet& touches) override;

 protected:
  virtual void stateDidChange() {}
  // How far outside its bounds a touch still counts as inside while tracking.
  static constexpr double kTrackingSlop = 70;

 private:
  struct Entry {
    int id;
    ControlEvents events;
    bool hasOwner;
    std::weak_ptr<void> owner;
    Action action;
  };
  bool inside(Point p) const;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
  int nextId_ = 1;
  std::vector<Entry> actions_;
};

}  // namespace ui
