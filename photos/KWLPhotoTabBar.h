#pragma once
// The picker's bottom bar (one text button per tab over a black strip, a 4-point underline
// in the tint colour under the selected one) and the album screen's title button (title
// and arrow centred together, the title cut to fit). Main thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

class KWLPhotoTabBarDelegate {
 public:
  virtual ~KWLPhotoTabBarDelegate() = default;
  virtual void photoTabBarSelected(unsigned long index) = 0;
};

class KWLPhotoTabBar : public ui::View {
 public:
  KWLPhotoTabBar(const ui::Rect& frame, const std::vector<std::string>& buttonTitles);

  void setDelegate(std::weak_ptr<KWLPhotoTabBarDelegate> d) { delegate_ = std::move(d); }
  double buttonWidth() const { return buttonWidth_; }
  double buttonHeight() const { return buttonHeight_; }
  unsigned long selectedNum() const { return selectedNum_; }
  ui::View& bottomView() { return *bottomView_; }
  ui::Button* buttonAt(unsigned long index);
  void clickBtn(ui::Button& button);

 private:
  void addButton(const std::vector<std::string>& titles);

  std::weak_ptr<KWLPhotoTabBarDelegate> delegate_;
  double buttonWidth_ = 0;
  double buttonHeight_ = 0;
  unsigned long selectedNum_ = 0;
  std::shared_ptr<ui::View> bottomView_;
};

class KWLPtotoTitleButton : public ui::Button {
 public:
  explicit KWLPtotoTitleButton(const ui::Rect& frame);

  void setTitle(std::optional<std::string> title, ui::ControlState state = ui::ControlStates::Normal);
  void setImage(std::shared_ptr<const ui::Image> image, ui::ControlState state = ui::ControlStates::Normal);
  ui::Size titleSize() const { return titleSize_; }
  ui::Size imageSize() const { return imageSize_; }

  ui::Rect titleRectForContentRect(const ui::Rect& contentRect) const override;
  ui::Rect imageRectForContentRect(const ui::Rect& contentRect) const override;

 private:
  ui::Size fittedTitleSize() const;
  ui::Rect rect_;
  ui::Size titleSize_;
  ui::Size imageSize_;
};
