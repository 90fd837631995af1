#pragma once
// The profile card's bottom bar: the message button at the left, the follow button in the
// middle, the notification bell at the right (selected: the followed user's live
// notifications are off) and, in place of the follow button while the viewer has
// blacklisted the user, a framed "已加入黑名单" button. A short tip above the bell tells the
// notification state. The bar only shows state and reports taps; the card acts. Main queue
// only.
#include <memory>
#include <string>

#include "platform/foundation/Timer.h"
#include "platform/ui/AffineTransform.h"
#include "platform/ui/View.h"

class KWLUser;
class KWLFollowButton;

namespace ui {
class Button;
class Label;
}  // namespace ui

class KWLProfileCardBottomDelegate {
 public:
  virtual ~KWLProfileCardBottomDelegate() = default;
  virtual void cardBottomFollowingAction(ui::Button&) {}
  virtual void cardBottomSettingAction(ui::Button&) {}
  virtual void cardBottomSendMessageAction(ui::Button&) {}
  virtual void cardBottomNotificationAction(ui::Button&) {}
};

class KWLProfileCardBottomView : public ui::View {
 public:
  explicit KWLProfileCardBottomView(const ui::Rect& frame);

  void cardBottomViewInfo(const std::shared_ptr<KWLUser>& user, bool showMessageButton);
  void showPopTip();
  // The tip label while it shows (or until the card drops it), else null.
  const std::shared_ptr<ui::Label>& popTip() const { return popTip_; }
  void removePopTip();
  void animationWithFollowButtonFrame(const ui::Rect& frame, const ui::AffineTransform& transform);
  void setDelegate(std::weak_ptr<KWLProfileCardBottomDelegate> delegate) { delegate_ = std::move(delegate); }

  KWLFollowButton& followingButton() { return *followingButton_; }
  ui::Button& notificationButton() { return *notificationButton_; }
  ui::Button& blockingButton() { return *blockingButton_; }
  ui::Button& sendMessageButton() { return *sendMessageButton_; }

 private:
  void showTip(const std::string& text);
  bool userFollowed() const;

  std::shared_ptr<KWLFollowButton> followingButton_;
  std::shared_ptr<ui::Button> notificationButton_;
  std::shared_ptr<ui::Button> blockingButton_;
  std::shared_ptr<ui::Button> sendMessageButton_;
  std::shared_ptr<KWLUser> user_;
  std::shared_ptr<ui::Label> popTip_;
  std::shared_ptr<foundation::Timer> tipTimer_;
  std::weak_ptr<KWLProfileCardBottomDelegate> delegate_;
};
