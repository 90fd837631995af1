#pragma once
// The broadcaster's room overlay: a transparent child screen the live screen lays over the
// camera preview for the whole broadcast. It hosts the room views the broadcaster shares
// with the viewers (comment list, paid danmaku, broadcast-wide banner, user-enter banner,
// hearts, vote panel, top status strip, room detail panel, gift lines with the precious
// animations), the broadcaster's own controls (microphone, viewer count, details,
// conversations, vote, custom-gift records, personal link, close), a one-time vote guide
// and the warning notice. It follows the view model (values and room events) and acts only
// through it (close, mute) or by opening room panels over the live screen. Its root view
// and area view let touches through where no hosted view takes them, so the preview's
// gestures keep working under it. Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/rx/Disposable.h"
#include "room/KWLBroadcastCommentCellDelegate.h"

class KWLAdvancedDumakuController;
class KWLBroadcastDetailViewController;
class KWLBroadcastViewModel;
class KWLBroadcastWarningView;
class KWLBroadcasterOrienSupportView;
class KWLCommentModel;
class KWLCommentTableViewController;
class KWLDanmuBroadcastView;
class KWLGiftDanmakuController;
class KWLLiveTopInfoView;
class KWLSponsorsRankView;
class KWLThumbUpEmitterView;
class KWLUser;
class KWLUserEnterView;
class KWLVote;
class KWLVotingController;
namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class KWLBroadcastContainerViewController : public KWLBaseViewController, public KWLBroadcastCommentCellDelegate {
 public:
  static constexpr double kDetailSlideSeconds = 0.5;
  static constexpr double kSwitchCameraTipSeconds = 4.8;
  // The warning's seconds when a warning comment carries none.
  static constexpr double kDefaultWarningSeconds = 5;

  // The overlay, bound to the view model (views are made when its view is first used).
  static std::shared_ptr<KWLBroadcastContainerViewController> initWithViewModel(
      std::shared_ptr<KWLBroadcastViewModel> viewModel);
  ~KWLBroadcastContainerViewController() override;

  // Called by the detail panel with 1 (switch cameras) or 2 (share).
  void setDetailButtonTouchDown(std::function<void(unsigned long kind, bool flag)> block) {
    detailButtonTouchDown_ = std::move(block);
  }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // ---- What the live screen calls once the broadcast has started.
  void hideCloseButton(bool hidden);
  // The double-tap hint: fades in over 0.8 s, stays 3 s, fades out over 1 s.
  void showSwitchCameraTipAnimation();
  void enableGoPro(bool enable);
  void dismissBroadcastDetailView();

  // ---- Room events (the view model's subjects drive these).
  // Routes one comment by type: warning, user-enter banner, paid danmaku, broadcast-wide
  // banner, or the comment list.
  void routeComment(const std::shared_ptr<KWLCommentModel>& comment);
  void updateVote(const std::shared_ptr<KWLVote>& vote);
  void addAdvacnedDanamkuTask(const std::shared_ptr<KWLCommentModel>& comment);
  void clearAdvancedDanmaku();
  // Shows the warning notice over the overlay unless one is showing.
  void showWarningViewForDuration(double seconds);
  // The unread dot follows a message-count notification's "normalUnread" (or "count").
  void updateUnreadDot(const foundation::Value& userInfo);

  // ---- Actions of the overlay's controls.
  void closeButtonAction();
  void muteButtonAction();
  void showBroadcastDetailView();
  void showChatViewController();
  void showVoteStartView();
  void externalLinkBtnClicked();
  // The card of a user of this room, with the broadcast's identifier.
  void showProfileCardWithUser(const std::shared_ptr<KWLUser>& user);
  void showRankViewController();
  void commentCellShowCard(const std::shared_ptr<KWLUser>& user) override;
  void commentCellSkipURL(const std::string& url) override;

  // ---- Members, for the live screen and tests.
  const std::shared_ptr<KWLBroadcastViewModel>& viewModel() const { return viewModel_; }
  KWLBroadcasterOrienSupportView& orienSupportView();
  const std::shared_ptr<KWLCommentTableViewController>& commentViewController() const { return commentViewController_; }
  const std::shared_ptr<KWLAdvancedDumakuController>& advacnedDumakuVC();
  const std::shared_ptr<KWLGiftDanmakuController>& gfitDanmakuController();
  const std::shared_ptr<KWLBroadcastDetailViewController>& broadcastDetailVC();
  const std::shared_ptr<KWLVotingController>& votingVC() const { return votingVC_; }
  const std::shared_ptr<KWLUserEnterView>& userEnterView() const { return userEnterView_; }
  const std::shared_ptr<KWLDanmuBroadcastView>& danmuBroadcastView() const { return danmuBroadcastView_; }
  const std::shared_ptr<KWLLiveTopInfoView>& liveInfoView() const { return liveInfoView_; }
  const std::shared_ptr<KWLSponsorsRankView>& sponsorsRankView() const { return sponsorsRankView_; }
  const std::shared_ptr<KWLThumbUpEmitterView>& heartView() const { return heartView_; }
  const std::shared_ptr<KWLBroadcastWarningView>& warningView() const { return warningView_; }
  ui::Label& switchCameraTipLabel() { return *switchCameraTipLabel_; }
  ui::Button& externalLinkBtn() { return *externalLinkBtn_; }
  ui::Button& muteButton() { return *muteButton_; }
  ui::Button& peopleButton() { return *peopleButton_; }
  ui::Button& closeButton() { return *closeButton_; }
  ui::Button& infoBtn();
  ui::Button& chatBtn();
  ui::Button& voteBtn();
  ui::Button& giftBtn();
  ui::View& chatTipView();
  // The vote guide while it is offered, else null.
  const std::shared_ptr<ui::Button>& voteGuideBtn() const { return voteGuideBtn_; }
  bool isDetailShown() const { return detailShown_; }

 private:
  explicit KWLBroadcastContainerViewController(std::shared_ptr<KWLBroadcastViewModel> viewModel);
  void commonInit();
  void bindViewModel();
  void setupWidgets();
  void setupVoteGuide();
  void applyCurrentValues();
  void showTopSponsors(const std::vector<std::shared_ptr<KWLUser>>& sponsors);
  void appendGiftLine(const std::shared_ptr<KWLCommentModel>& line);
  std::shared_ptr<ui::Button> makeIconButton(const char* image, std::function<void()> action);

  std::shared_ptr<KWLBroadcastViewModel> viewModel_;
  std::function<void(unsigned long, bool)> detailButtonTouchDown_;
  std::shared_ptr<KWLBroadcasterOrienSupportView> orienSupportView_;
  std::shared_ptr<ui::ImageView> topShadowView_;
  std::shared_ptr<ui::Label> switchCameraTipLabel_;
  std::shared_ptr<KWLLiveTopInfoView> liveInfoView_;
  std::shared_ptr<KWLSponsorsRankView> sponsorsRankView_;
  std::shared_ptr<ui::Button> externalLinkBtn_;
  std::shared_ptr<KWLUserEnterView> userEnterView_;
  std::shared_ptr<KWLDanmuBroadcastView> danmuBroadcastView_;
  std::shared_ptr<KWLCommentTableViewController> commentViewController_;
  std::shared_ptr<ui::Button> muteButton_, peopleButton_, closeButton_;
  std::shared_ptr<KWLThumbUpEmitterView> heartView_;
  std::shared_ptr<ui::Button> infoBtn_, chatBtn_, voteBtn_, giftBtn_;
  std::shared_ptr<ui::View> chatTipView_;
  std::shared_ptr<KWLVotingController> votingVC_;
  std::shared_ptr<ui::Button> voteGuideBtn_;
  std::shared_ptr<KWLBroadcastDetailViewController> broadcastDetailVC_;
  std::shared_ptr<KWLGiftDanmakuController> gfitDanmakuController_;
  std::shared_ptr<KWLAdvancedDumakuController> advacnedDumakuVC_;
  std::shared_ptr<KWLBroadcastWarningView> warningView_;
  bool detailShown_ = false;
  rx::CompositeDisposable bindings_;
  foundation::Observer messageNumberObserver_;
};
