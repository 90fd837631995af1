#pragma once
// The profile card's user section under the top bar: the round avatar with the level badge
// on it, the "正在直播" button while the user is live, the station-number button and up to
// two lines of bio. Taps go to the delegate. Main queue only.
#include <memory>
#include <string>

#include "platform/ui/View.h"

class KWLUser;

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class KWLProfileCardUserDelegate {
 public:
  virtual ~KWLProfileCardUserDelegate() = default;
  virtual void cardUserwatchAvatar() {}
  virtual void cardUserWatchLive() {}
  virtual void cardUserDomain() {}
};

class KWLProfileCardUserView : public ui::View {
 public:
  explicit KWLProfileCardUserView(const ui::Rect& frame);

  void cardUserViewInfo(const std::shared_ptr<KWLUser>& user);
  // Loads the new avatar (already sized) without a placeholder.
  void cardUserChangeAvatar(const std::string& url);
  void setDelegate(std::weak_ptr<KWLProfileCardUserDelegate> delegate) { delegate_ = std::move(delegate); }

  ui::View& avatarContainer() { return *avatarContainer_; }
  ui::ImageView& avatarImageView() { return *avatarImageView_; }
  ui::Button& avatarButton() { return *avatarButton_; }
  ui::Button& levelButton() { return *levelButton_; }
  ui::Label& bioLabel() { return *bioLabel_; }
  ui::Button& liveButton() { return *liveButton_; }
  ui::Button& domainButton() { return *domainButton_; }
  void layoutSubviews() override;

 private:
  void setupUI();
  std::shared_ptr<ui::View> avatarContainer_;
  std::shared_ptr<ui::ImageView> avatarImageView_;
  std::shared_ptr<ui::Button> avatarButton_;
  std::shared_ptr<ui::Button> levelButton_;
  std::shared_ptr<ui::Label> bioLabel_;
  std::shared_ptr<ui::Button> liveButton_;
  std::shared_ptr<ui::Button> domainButton_;
  std::weak_ptr<KWLProfileCardUserDelegate> delegate_;
};
