#pragma once
// The start panel over the camera preview: the title field, the start button (starts as
// "正在初始化" and disabled until the stream is publishing), the close button and a
// spinner for the first seconds. Taps are reported with the button's type (5 start,
// 6 close) and selected state. Main queue only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class ActivityIndicator;
class Button;
class TextField;
}  // namespace ui

class KWLStartBroadcastView : public ui::View {
 public:
  enum ButtonType : int { Camera = 0, Location = 1, FirstShare = 2, SecondShare = 3, Start = 5, Close = 6 };
  using ClickHandler = std::function<void(int type, bool selected)>;

  static std::shared_ptr<KWLStartBroadcastView> startBroadcastView(const ui::Rect& frame);
  explicit KWLStartBroadcastView(const ui::Rect& frame);

  void setClickHandler(ClickHandler handler) { handler_ = std::move(handler); }
  void updateStartButtonTitle(const std::string& title, bool enabled);
  void beginProcessing();
  void endProcessing();

  ui::TextField& textField() { return *textField_; }
  ui::Button& startButton() { return *startButton_; }
  ui::Button& closeButton() { return *closeButton_; }

 private:
  void build();
  std::shared_ptr<ui::TextField> textField_;
  std::shared_ptr<ui::Button> startButton_;
  std::shared_ptr<ui::Button> closeButton_;
  std::shared_ptr<ui::ActivityIndicator> spinner_;
  ClickHandler handler_;
};
