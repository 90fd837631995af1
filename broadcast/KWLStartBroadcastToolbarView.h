#pragma once
// A start bar built in code: a switch between a public broadcast ("公开直播") and a group
// broadcast ("群直播"), the option buttons (camera, location and two share targets for a
// public broadcast; camera, location and the group button for a group one) and a start
// button. Taps go to one click handler as the button's tag (powers of two) with its
// selected state after the change; every tap but start shows a pop tip or locks the bar
// for 1 s. The first layout announces the first share button, which starts selected.
// Switching to a group broadcast needs the camera and microphone. Main queue only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace ui {
class Label;
class SegmentedControl;
}  // namespace ui

// The group button: its title on the left, its arrow on the right edge.
class KWLSBRightButton : public ui::Button {
 public:
  using ui::Button::Button;
  ui::Rect titleRectForContentRect(const ui::Rect& contentRect) const override;
  ui::Rect imageRectForContentRect(const ui::Rect& contentRect) const override;
};

class KWLStartBroadcastToolbarView : public ui::View {
 public:
  enum Tag : int { Camera = 1, Location = 2, FirstShare = 4, SecondShare = 8, Group = 16, Start = 32 };
  static constexpr double kPopTipSeconds = 1.0;
  static constexpr double kGroupLockSeconds = 2.0;

  static std::shared_ptr<KWLStartBroadcastToolbarView> make(const ui::Rect& frame);
  explicit KWLStartBroadcastToolbarView(const ui::Rect& frame);

  void toolbarButtonClicked(std::function<void(int tag, bool selected)> block) { clickedResponse_ = std::move(block); }
  void toolbarBroadcastTypeDidChanged(std::function<void(long index)> block) { segmentIndexChanged_ = std::move(block); }
  void setBroadcastType(unsigned long type);
  unsigned long broadcastType() const { return broadcastType_; }
  void updateRightButtonTitle(const std::optional<std::string>& title);
  void updateStartButtonTitle(const std::string& title, bool enabled);
  // A change of the switch to `index`: refused (back to public, permission panel) without
  // camera and microphone.
  void checkAuthorizationBroadcastStatus(long index);

  void layoutSubviews() override;

  ui::SegmentedControl& segmentControl() { return *segmentControl_; }
  ui::Button& changeCameraBtn() { return *changeCameraBtn_; }
  ui::Button& locationBtn() { return *locationBtn_; }
  ui::Button& firstShareBtn() { return *firstShareBtn_; }
  ui::Button& secondShareBtn() { return *secondShareBtn_; }
  KWLSBRightButton& rightBtn() { return *rightBtn_; }
  ui::Button& startBtn() { return *startBtn_; }
  bool popVisible() const { return popVisible_; }
  const std::shared_ptr<ui::Label>& popTip() const { return popTip_; }

 private:
  void build();
  void buttonClicked(ui::Button& button);
  void setupSubviewsFrame();

  unsigned long broadcastType_ = 0;
  long segmentControlLastIndex_ = 0;
  std::shared_ptr<ui::SegmentedControl> segmentControl_;
  std::shared_ptr<ui::Button> changeCameraBtn_, locationBtn_, firstShareBtn_, secondShareBtn_, startBtn_;
  std::shared_ptr<KWLSBRightButton> rightBtn_;
  std::map<std::string, std::string> popBodyDict_;
  std::shared_ptr<ui::Label> popTip_;
  bool popVisible_ = false;
  bool callBlock_ = false;
  std::function<void(int tag, bool selected)> clickedResponse_;
  std::function<void(long index)> segmentIndexChanged_;
};
