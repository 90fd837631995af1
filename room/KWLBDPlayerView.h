#pragma once
// The viewer's room detail panel (155 points): the broadcaster's avatar (a tap shows the
// broadcaster), how long the broadcast has been live, title, online and watched counts,
// likes, the viewer strip, and "more": report the broadcast and, for a room admin (the
// broadcast's permissions hold "forbid_broadcast"), stop it, stop it and ban the
// broadcaster, or warn it. Each action is confirmed in an alert first; its result (done, or
// the server's reason for refusing) shows in the top message bar. Main queue only.
#include <memory>
#include <vector>

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "room/KWLBDBaseView.h"

namespace rx {
class Disposable;
}

class KWLBDPlayerView : public KWLBDBaseView, public ui::AlertViewDelegate {
 public:
  static constexpr double kHeight = 155;
  enum class AdminAction : unsigned char { unknown = 0, report, stop, stopAndBan, warn };

  static std::shared_ptr<KWLBDPlayerView> broadcastDetailPlayerView();

  void updateInfoWithBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) override;
  void iconButtonAction();
  void showMore();
  // The action sheet on screen, and the confirmation alert on screen, if any.
  std::shared_ptr<ui::AlertView> moreSheet() const { return sheet_.lock(); }
  std::shared_ptr<ui::AlertView> confirmAlert() const { return alert_.lock(); }

  ui::Label& likeNumLabel() { return *likeNumLabel_; }
  ui::Label& viewedNumLabel() { return *viewedNumLabel_; }
  ui::Label& broadcastTitleLabel() { return *broadcastTitleLabel_; }
  ui::Label& broadcastTimeLabel() { return *broadcastTimeLabel_; }
  ui::Label& timeTipTitleLabel() { return *timeTipTitleLabel_; }
  ui::Button& broadcasterIconButton() { return *iconButton_; }
  ui::ImageView& broadcasterIconImgView() { return *broadcasterIconImgView_; }
  ui::Button& moreButton() { return *moreButton_; }

  void clickedButtonAtIndex(ui::AlertView& alert, long index) override;
  void layoutSubviews() override;

 private:
  void awakeFromNib();
  void confirm(AdminAction action);
  void send(AdminAction action);
  void showResult(const std::string& text);

  std::shared_ptr<ui::Label> likeNumLabel_, viewedNumLabel_, broadcastTitleLabel_, broadcastTimeLabel_,
      timeTipTitleLabel_;
  std::shared_ptr<ui::ImageView> broadcasterIconImgView_;
  std::shared_ptr<ui::Button> iconButton_, moreButton_;
  std::weak_ptr<ui::AlertView> sheet_, alert_;
  AdminAction pending_ = AdminAction::unknown;
  std::vector<std::shared_ptr<rx::Disposable>> requests_;
};
