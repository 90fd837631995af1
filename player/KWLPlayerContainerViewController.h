#pragma once
// The viewer's room overlay, laid over the playing video by the viewer's screen: cover
// picture, top shadow, external link, viewer count, the comment list, the input bar, the
// user-enter banner, the paid danmaku band and the warning notice, each in its area of the
// layout view. The viewer's screen drives it one way (comments, broadcast refreshes, cover
// and input-bar state); the overlay owns what the viewer does in the room: sending plain and
// paid comments, opening profile cards and links. Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/KWLBaseViewController.h"
#include "room/KWLBroadcastCommentCellDelegate.h"

class KWLAdvancedDumakuController;
class KWLBroadcast;
class KWLCommentModel;
class KWLCommentTableViewController;
class KWLGiftComboTask;
class KWLGiftDanmakuController;
class KWLPlayerInputBar;
class KWLPlayerOrienSupportView;
class KWLPlayerWarningView;
class KWLUserEnterView;

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class KWLVote;
class KWLVotingController;

class KWLPlayerContainerViewController : public KWLBaseViewController, public KWLBroadcastCommentCellDelegate {
 public:
  // Creates the overlay for a broadcast and builds it (the charge product is asked for).
  static std::shared_ptr<KWLPlayerContainerViewController> initWithBroadcast(std::shared_ptr<KWLBroadcast> broadcast);
  ~KWLPlayerContainerViewController() override;

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  // Routes one comment: warnings to the notice, fixed-position notices to the user-enter
  // banner, paid comments to the danmaku band and the list, the rest to the list.
  void appendComment(const std::shared_ptr<KWLCommentModel>& comment);
  const std::shared_ptr<KWLBroadcast>& broadcast() const { return broadcast_; }
  // A new broadcast identifier clears the list and brings the cover back.
  void setBroadcast(std::shared_ptr<KWLBroadcast> broadcast);
  // After each broadcast refresh: the external-link button follows the broadcaster's link.
  void updateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast);
  // Other users' gifts from the poll (and the viewer's own when sent) go to the gift lines;
  // each gift shown there also enters the comment list.
  void addGiftDanmakuTask(const std::shared_ptr<KWLGiftComboTask>& task);
  // Clears the comment list and the gift lines, with the precious gifts still waiting.
  void clearGiftDanmaku();
  const std::shared_ptr<KWLGiftDanmakuController>& giftDanmakuController() const { return giftDanmakuVC_; }
  void clearAdvanceDanmaku();
  void hideCoverImageView(bool hidden, bool animated);
  bool enableFullScreen() const;
  void deactiveInputBarIfNeeded();
  void hideTopInfoView(bool hidden);
  // Runs the external link's tap: opens it outside the app when it is an http(s) URL.
  void outSideLink();
  // Shows the warning notice for these seconds unless one is showing.
  void showWarningViewForDuration(double seconds);

  const std::shared_ptr<KWLPlayerInputBar>& inputBar() const { return inputBar_; }
  const std::shared_ptr<KWLCommentTableViewController>& commentViewController() const { return commentViewController_; }
  const std::shared_ptr<KWLAdvancedDumakuController>& adDanmakuVC() const { return adDanmakuVC_; }
  // The voting panel in the vote area: hidden exactly while the broadcast has no vote.
  const std::shared_ptr<KWLVotingController>& votingController() const { return votingController_; }
  void updateVote(const std::shared_ptr<KWLVote>& vote);
  const std::shared_ptr<KWLUserEnterView>& userEnterView() const { return userEnterView_; }
  const std::shared_ptr<KWLPlayerWarningView>& warningView() const { return warningView_; }
  const std::shared_ptr<KWLPlayerOrienSupportView>& orienSupportView() const { return orienSupportView_; }
  ui::ImageView& coverImageView() { return *coverImageView_; }
  ui::Button& externalLinkBtn() { return *externalLinkBtn_; }
  ui::Button& peopleButton() { return *peopleButton_; }
  const std::optional<std::int64_t>& n_bars() const { return n_bars_; }
  bool isSending() const { return sending_; }

  void commentCellShowCard(const std::shared_ptr<KWLUser>& user) override;
  void commentCellSkipURL(const std::string& url) override;

 private:
  explicit KWLPlayerContainerViewController(std::shared_ptr<KWLBroadcast> broadcast);
  void setupWidgets();
  void requestServer();
  void sendComment(const std::string& text);
  void sendSucceeded(const std::string& text, const std::string& type);
  void sendFailed(int status, const std::string& message, bool charge);
  void showBroadcastState(bool newBroadcast);

  std::shared_ptr<KWLBroadcast> broadcast_;
  std::optional<std::int64_t> shownBroadcastID_;
  std::optional<std::int64_t> n_bars_;
  std::string commentType_ = "text";
  bool sending_ = false;
  std::shared_ptr<KWLPlayerOrienSupportView> orienSupportView_;
  std::shared_ptr<ui::ImageView> coverImageView_, topShadowView_;
  std::shared_ptr<ui::Label> loadingLabel_;
  std::shared_ptr<ui::Button> externalLinkBtn_, peopleButton_;
  std::shared_ptr<KWLPlayerInputBar> inputBar_;
  std::shared_ptr<KWLCommentTableViewController> commentViewController_;
  std::shared_ptr<KWLAdvancedDumakuController> adDanmakuVC_;
  std::shared_ptr<KWLGiftDanmakuController> giftDanmakuVC_;
  std::shared_ptr<KWLVotingController> votingController_;
  std::shared_ptr<KWLUserEnterView> userEnterView_;
  std::shared_ptr<KWLPlayerWarningView> warningView_;
};
