#pragma once
// The profile card's 50-point strip of the shown user's top sponsors: a divider on its top
// edge, the avatar row (KWLTopThreeView, 20 in from the left, 35 high) and at the right the
// label "赞助人" with an arrow. A tap on an avatar asks the delegate for that sponsor's card;
// a tap anywhere else on the strip (the label and arrow take no touches) asks for the
// sponsor board. Main queue only.
#include <memory>
#include <vector>

#include "platform/ui/View.h"

class KWLUser;
class KWLTopThreeView;

namespace ui {
class Button;
class ImageView;
class Label;
}

class KWLProfileCardSponorDelegate {
 public:
  virtual ~KWLProfileCardSponorDelegate() = default;
  virtual void cardSponorListAction() {}
  virtual void cardSponorUserCard(const std::shared_ptr<KWLUser>&) {}
};

class KWLProfileCardSponorView : public ui::View {
 public:
  explicit KWLProfileCardSponorView(const ui::Rect& frame);
  void cardSponorInfo(const std::vector<std::shared_ptr<KWLUser>>& sponsors);
  void setDelegate(std::weak_ptr<KWLProfileCardSponorDelegate> delegate) { delegate_ = std::move(delegate); }
  void sponorAction();
  ui::Button& listButton() { return *sponorButton_; }
  ui::Label& sponorLabel() { return *sponorLabel_; }
  KWLTopThreeView& topThreeView() { return *topThreeView_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Button> sponorButton_;
  std::shared_ptr<ui::View> divider_;
  std::shared_ptr<ui::ImageView> arrowImageView_;
  std::shared_ptr<ui::Label> sponorLabel_;
  std::shared_ptr<KWLTopThreeView> topThreeView_;
  std::weak_ptr<KWLProfileCardSponorDelegate> delegate_;
};
