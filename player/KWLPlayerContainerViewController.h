#pragma once
// The viewer's room overlay, laid over the playing video by the viewer's screen: cover
// picture, top shadow, the broadcaster brief strip, external link, viewer count, the top
// sponsors strip, the comment list, the input bar, the user-enter banner, the paid danmaku
// band, the gift lines, the voting panel and the warning notice, each in its area of the
// layout view. The viewer's screen drives it one way (comments, broadcast refreshes, top
// sponsors, votes, gift tasks, cover and input-bar state); the overlay owns what the viewer
// does in the room: sending plain and paid comments and gifts (also as votes), following the
// broadcaster, opening profile cards, links, the gift panel and the room detail panel.
// Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "player/KWLGiftPanelRequest.h"
#include "room/KWLBroadcastCommentCellDelegate.h"
#include "room/KWLVotingControllerDelegate.h"

class KWLAdvancedDumakuController;
class KWLBroadcast;
class KWLBroadcastDetailViewController;
class KWLGift;
class KWLGiftPackage;
class KWLLiveTopBriefView;
class KWLSponsorsRankView;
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

class KWLPlayerContainerViewController : public KWLBaseViewController,
                                         public KWLBroadcastCommentCellDelegate,
                                         public KWLVotingControllerDelegate {
 public:
  // The gift panel and the sponsor ranking are screens of other parts of the app; the shell
  // installs how they open. Without one, opening them logs once and does nothing.
  using GiftPanelPresenter = std::function<void(const KWLGiftPanelRequest&)>;
  using SponsorRankingPresenter =
      std::function<void(const std::shared_ptr<KWLUser>& broadcaster, const std::shared_ptr<ui::ViewController>& from)>;
  static void setGiftPanelPresenter(GiftPanelPresenter presenter);
  static void setSponsorRankingPresenter(SponsorRankingPresenter presenter);
  // A note longer than this (UTF-16 units) sends the gifts without showing the local lines.
  static constexpr std::size_t kMaxShownNoteLength = 70;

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
  // The text over the cover until the first picture: "loading...", or why the stream
  // cannot be played. A new broadcast's cover says "loading..." again.
  void setCoverText(const std::string& text);
  const ui::Label& coverLabel() const { return *loadingLabel_; }
  bool enableFullScreen() const;
  void deactiveInputBarIfNeeded();
  void hideTopInfoView(bool hidden);
  // Runs the external link's tap: opens it outside the app when it is an http(s) URL.
  void outSideLink();
  // Shows the warning notice for these seconds unless one is showing.
  void showWarningViewForDuration(double seconds);

  // The broadcast's top sponsors from each read: an empty list hides the strip, none
  // changes nothing, a repeated list is skipped.
  void setTopSponsors(const std::optional<std::vector<std::shared_ptr<KWLUser>>>& sponsors);
  const std::shared_ptr<KWLSponsorsRankView>& sponsorRankView() const { return sponsorRankView_; }
  const std::shared_ptr<KWLLiveTopBriefView>& briefView() const { return briefView_; }
  // Follows `user`, or unfollows one already followed; on success flips the user's following
  // state and records `noDisturb`. A failure changes nothing and shows nothing. `complete`
  // runs either way.
  void toggleFollowStatusWithNoDisturb(const std::shared_ptr<KWLUser>& user, bool noDisturb,
                                       std::function<void()> complete);
  // Opens the gift panel; with an option, the gifts sent from it are votes for it.
  void showGiftViewController(const std::shared_ptr<KWLVoteOption>& voteOption);
  // The chosen gifts: local gift lines at once (unless the note is too long to show), then
  // one request; a refusal shows the server's text at the top.
  void giftViewControllerDidSponsorGifts(const std::vector<std::shared_ptr<KWLGiftPackage>>& packages,
                                         const std::shared_ptr<KWLVoteOption>& voteOption,
                                         const std::optional<std::string>& note);
  // The same for the broadcast a gift panel was opened for: the gifts go to it even when the
  // room has moved on meanwhile (then without local lines in the new room).
  void giftViewControllerDidSponsorGifts(const std::vector<std::shared_ptr<KWLGiftPackage>>& packages,
                                         const std::shared_ptr<KWLVoteOption>& voteOption,
                                         const std::optional<std::string>& note,
                                         const std::shared_ptr<KWLBroadcast>& target);
  void votingControllerVoteWithVoteOption(const std::shared_ptr<KWLVoteOption>& option) override;
  void hideVote();
  const std::vector<std::shared_ptr<KWLGift>>& giftArray() const { return giftArray_; }
  // The one-time vote guide over the overlay, while it shows.
  const std::shared_ptr<ui::Button>& voteGuideBtn() const { return voteGuideBtn_; }
  // The room detail panel: slides up over the room, closes on a touch of its background.
  void showBroadcastDetail(const std::shared_ptr<KWLBroadcast>& broadcast);
  // When playback starts: the play guide over the overlay, while the installation's counter
  // is at least 2 and at most once per overlay; a touch (or landscape) fades it out.
  void showGuideViewIfNeeded();
  void hideGuideView();
  const std::shared_ptr<ui::ImageView>& guideView() const { return guideView_; }
  void dismissBroadastDetailView();
  bool showingBroadcastDetailView() const { return showingBroadcastDetailView_; }
  const std::shared_ptr<KWLBroadcastDetailViewController>& broadcastDetailController() const {
    return broadcastDetailController_;
  }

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
  void fetchGifts();
  void setupBriefView();
  void setupSponsorRankViewIfNeeded();
  void followBroadcaster(const std::shared_ptr<KWLUser>& user);
  void shareBroadcast();
  void showBindPhoneViewController();
  void removeVoteGuideBtn();

  std::shared_ptr<KWLBroadcast> broadcast_;
  std::vector<foundation::Observer> observers_;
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
  std::shared_ptr<KWLLiveTopBriefView> briefView_;
  std::shared_ptr<KWLSponsorsRankView> sponsorRankView_;
  std::optional<std::vector<std::shared_ptr<KWLUser>>> topSponsors_;
  std::vector<std::shared_ptr<KWLGift>> giftArray_;
  std::shared_ptr<ui::Button> voteGuideBtn_;
  std::shared_ptr<KWLBroadcastDetailViewController> broadcastDetailController_;
  bool showingBroadcastDetailView_ = false;
  std::shared_ptr<ui::ImageView> guideView_;
  bool guideViewHasShown_ = false;
};
