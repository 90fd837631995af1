#pragma once
// An action sheet that slides up from the bottom in a window of its own above the status
// bar: a title, a grid of icon buttons (KWLButtonView, 90 x 90 cells with a gap computed
// from the screen width), an optional extra button and a cancel button. The area above the
// content cancels. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

class KWLActivityView;
class KWLButtonView;
namespace ui {
class Button;
class Label;
class Window;
}  // namespace ui

class KWLActivityViewDelegate {
 public:
  virtual ~KWLActivityViewDelegate() = default;
  virtual void activityViewCancel(KWLActivityView&) {}
  virtual void activityViewClickedButtonAtIndex(KWLActivityView&, long) {}
  virtual void activityViewDidHide(KWLActivityView&) {}
};

class KWLActivityView : public ui::View {
 public:
  KWLActivityView(std::string title, std::weak_ptr<KWLActivityViewDelegate> delegate, std::string cancelTitle,
                  std::optional<std::string> otherTitle);

  void addButtonView(const std::shared_ptr<KWLButtonView>& button);
  // The wish; a gap below zero falls back to 3 per line.
  void setNumberOfButtonPerLine(long n);
  void setBgColor(const ui::Color& color);
  void setTextColor(const ui::Color& color);

  // Both do nothing when the sheet is already in that state.
  void show();
  void hide();
  bool isShowing() const { return show_; }

  unsigned long workingNumberOfButtonPerLine() const { return working_; }
  double buttonSpace() const { return buttonSpace_; }
  unsigned long lines() const { return lines_; }
  ui::View& contentView() { return *contentView_; }
  ui::View& iconView() { return *iconView_; }
  ui::Button& cancelButton() { return *cancelButton_; }
  ui::Button* otherButton() { return otherButton_.get(); }
  ui::Button& closeButton() { return *closeButton_; }
  const std::vector<std::shared_ptr<KWLButtonView>>& buttons() const { return buttonArray_; }

  void layoutSubviews() override;

 private:
  void calculateButtonSpace(long n);
  void cancelButtonClicked();
  void otherButtonClicked();
  void layoutContent(bool up);

  std::string title_, cancelTitle_;
  std::optional<std::string> otherTitle_;
  std::weak_ptr<KWLActivityViewDelegate> delegate_;
  std::shared_ptr<ui::Button> closeButton_, cancelButton_, otherButton_;
  std::shared_ptr<ui::View> contentView_, iconView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::Window> overlayWindow_;
  std::vector<std::shared_ptr<KWLButtonView>> buttonArray_;
  long numberOfButtonPerLine_ = 3;
  unsigned long working_ = 3, lines_ = 0;
  double buttonSpace_ = 0;
  bool show_ = false, up_ = false;
};
