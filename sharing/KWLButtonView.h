#pragma once
// One icon button of the action-sheet share view: a 44-point image button at the top of a
// 90 x 85 view and its caption 2 points below. A tap runs the action with the button view,
// then hides the sheet it belongs to. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

class KWLActivityView;
namespace ui {
class Button;
class Image;
class Label;
}  // namespace ui

class KWLButtonView : public ui::View {
 public:
  using Action = std::function<void(KWLButtonView&)>;
  static constexpr double kWidth = 90;
  static constexpr double kHeight = 85;

  KWLButtonView(std::string text, ui::Color textColor, std::shared_ptr<const ui::Image> image, Action action);

  const std::string& text() const { return text_; }
  ui::Button& imageButton() { return *imageButton_; }
  ui::Label& textLabel() { return *textLabel_; }
  void setActivityView(const std::shared_ptr<KWLActivityView>& sheet) { activityView_ = sheet; }
  void buttonClicked();

 private:
  std::string text_;
  Action action_;
  std::shared_ptr<ui::Label> textLabel_;
  std::shared_ptr<ui::Button> imageButton_;
  std::weak_ptr<KWLActivityView> activityView_;
};
