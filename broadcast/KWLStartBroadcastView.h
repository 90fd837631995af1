#pragma once
// The start panel over the camera preview: the title field, the option buttons with their
// captions (camera, location, two share targets, GoPro and its help), the start button
// (starts as "正在初始化" and disabled until the stream is publishing), the close button
// and a spinner for the first seconds. Each option change shows a pop tip for 1 s, during
// which option taps are ignored. While the keyboard shows, the bottom bar rides on it and
// the placeholder is empty; a tap on the background ends editing. Taps are reported to one click handler with the button's
// type and its selected state after the change; the options screen decides what they mean.
// Main queue only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class ActivityIndicator;
class Button;
class Label;
class TextField;
}  // namespace ui

class KWLKeyboardMan;

class KWLStartBroadcastView : public ui::View {
 public:
  enum ButtonType : int {
    Camera = 0,
    Location = 1,
    FirstShare = 2,
    SecondShare = 3,
    ChatGroups = 4,
    Start = 5,
    Close = 6,
    GoPro = 7,
    GoProHelp = 8,
  };
  using ClickHandler = std::function<void(int type, bool selected)>;
  static constexpr double kPopTipSeconds = 1.0;

  static std::shared_ptr<KWLStartBroadcastView> startBroadcastView(const ui::Rect& frame);
  explicit KWLStartBroadcastView(const ui::Rect& frame);
  ~KWLStartBroadcastView() override;

  void setClickHandler(ClickHandler handler) { handler_ = std::move(handler); }
  void updateStartButtonTitle(const std::string& title, bool enabled);
  void beginProcessing();
  void endProcessing();
  // Whether a GoPro camera is available: without one the GoPro button only shows its help.
  void enableGoPro(bool enabled) { goProIgnored_ = !enabled; }
  void updateGoProLiveState(bool living);
  void frontCameraUIStateSelected(bool selected);

  ui::TextField& textField() { return *textField_; }
  ui::Button& backgroundButton() { return *backgroundButton_; }
  ui::Button& startButton() { return *startButton_; }
  ui::Button& closeButton() { return *closeButton_; }
  ui::Button& cameraButton() { return *cameraButton_; }
  ui::Button& locationButton() { return *locationButton_; }
  ui::Button& firstShareButton() { return *firstShareButton_; }
  ui::Button& secondShareButton() { return *secondShareButton_; }
  ui::Button& goProButton() { return *goProButton_; }
  ui::Button& helpButton() { return *helpButton_; }
  ui::Label& firstShareLabel() { return *firstShareLabel_; }
  ui::Label& secondShareLabel() { return *secondShareLabel_; }
  // The pop tip on screen, or null.
  const std::shared_ptr<ui::Label>& popTip() const { return popTip_; }
  bool goProIgnored() const { return goProIgnored_; }

 private:
  // The placeholder in the light face, white at 0.6.
  void showPlaceholder(const std::string& text);
  void build();
  void buttonTapped(ui::Button& button, int type);
  void report(int type, bool selected);
  void showPopTip(const std::string& caption, ui::Button& button);
  // The keyboard lifts the bottom bar (option row and start button) above itself and moves
  // the title field up; hiding it puts them back.
  void setupKeyboardMan();
  void placeForKeyboard(double keyboardHeight);

  std::shared_ptr<ui::TextField> textField_;
  std::shared_ptr<ui::Button> backgroundButton_;
  std::shared_ptr<ui::Button> startButton_;
  std::shared_ptr<ui::Button> closeButton_;
  std::shared_ptr<ui::Button> cameraButton_, locationButton_, firstShareButton_, secondShareButton_;
  std::shared_ptr<ui::Button> goProButton_, helpButton_;
  std::shared_ptr<ui::Label> firstShareLabel_, secondShareLabel_;
  std::shared_ptr<ui::View> buttonContainer_;
  std::shared_ptr<ui::ActivityIndicator> spinner_;
  std::shared_ptr<ui::Label> popTip_;
  bool goProIgnored_ = false;
  std::unique_ptr<KWLKeyboardMan> keyboardMan_;
  ClickHandler handler_;
};
