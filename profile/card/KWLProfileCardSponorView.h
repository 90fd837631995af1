#pragma once
// The profile card's strip of the shown user's top sponsors: up to three round avatars at
// the left and an arrow; a tap on an avatar opens that sponsor's card, a tap elsewhere the
// sponsor board. Main queue only.
#include <memory>
#include <vector>

#include "platform/ui/View.h"

class KWLUser;

namespace ui {
class Button;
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
  const std::vector<std::shared_ptr<ui::Button>>& avatarButtons() const { return avatarButtons_; }
  ui::Button& listButton() { return *listButton_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Button> listButton_;
  std::vector<std::shared_ptr<ui::Button>> avatarButtons_;
  std::vector<std::shared_ptr<KWLUser>> sponsors_;
  std::weak_ptr<KWLProfileCardSponorDelegate> delegate_;
};
