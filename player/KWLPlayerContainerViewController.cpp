/*
 * Builds the live room's overlay and routes what happens in it to the server and to other screens.
 * initWithBroadcast loads the view at once: viewDidLoad creates the orientation view, setupWidgets
 * fills its areas, and showBroadcastState then paints the room. Later, setBroadcast switches rooms
 * or refreshes the current one, while appendComment passes each line to the widget for its type,
 * including the viewer's own accepted comments and the gifts shown. shownBroadcastID_ decides
 * whether a broadcast counts as a new room. Callbacks hold the overlay weakly, because it owns the
 * widgets that keep them.
 */
#include "player/KWLPlayerContainerViewController.h"

#include <cctype>
#include <cmath>
#include <optional>

#include "account/KWLPhoneNumberLoginViewController.h"
#include "app/core/KWLPreferences.h"
#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "gifts/KWLGiftDanmakuController.h"
#include "gifts/KWLGiftListLine.h"
#include "gifts/KWLGiftSendRequest.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLMedia.h"
#include "models/app/KWLUser.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftComboTask.h"
#include "models/gifts/KWLGiftPackage.h"
#include "models/profile/KWLFollowshipSetting.h"
#include "models/profile/KWLUserExternalLink.h"
#include "models/room/KWLCommentModel.h"
#include "models/room/KWLVote.h"
#include "models/room/KWLVoteOption.h"
#include "network/KWLNetworkingManager+Broadcast.h"
#include "network/KWLNetworkingManager+Session.h"
#include "network/KWLNetworkingManager+User.h"
#include "network/KWLNetworkingManager+Wallet.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"
#include "platform/services/AnalyticsClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TopBarMessage.h"
#include "player/KWLPlayerOrienSupportView.h"
#include "player/KWLPlayerWarningView.h"
#include "profile/KWLProfileCardView.h"
#include "room/KWLAdvancedDumakuController.h"
#include "room/KWLBroadcastDetailViewController.h"
#include "room/KWLCommentModel+KWLLine.h"
#include "room/KWLCommentTableViewController.h"
#include "room/KWLCommentUIMark.h"
#include "room/KWLLiveTopBriefView.h"
#include "room/KWLPlayerInputBar.h"
#include "room/KWLSponsorsRankView.h"
#include "room/KWLUserEnterView.h"
#include "room/KWLVotingController.h"
#include "sharing/KWLShareActivityViewController.h"
#include "wallet/KWLGoldBarShortageAlert.h"

namespace {

constexpr const char* kLogName = "KWLPlayerContainerViewController";
constexpr double kMessageY = 20;

// Makes the view fill the area and follow its later size changes. The area takes a shared
// reference, so the view must already be owned by a shared_ptr.
void pin(ui::View& view, ui::View& area) {
  view.setFrame(area.bounds());
  view.setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  area.addSubview(view.sharedAs<ui::View>());
}

// An external link the overlay may hand to the system: http or https only, returned with
// its scheme in lower case; nothing for any other scheme.
std::optional<std::string> webLink(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string scheme = url.substr(0, colon);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char holds for non-ASCII bytes.
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if ((scheme != "http" && scheme != "https") || url.compare(colon, 3, "://") != 0) return std::nullopt;
  return scheme + url.substr(colon);
}

// The screens this overlay opens without knowing their classes. They are shared by all overlays,
// so installing one again replaces it for every room.
struct Presenters {
  KWLPlayerContainerViewController::GiftPanelPresenter giftPanel;
  KWLPlayerContainerViewController::SponsorRankingPresenter sponsorRanking;
};

Presenters& presenters() {
  // Built on first use, so a presenter can be installed at any point of the start-up.
  static Presenters instance;
  return instance;
}

// The caller owns the flag, so each missing presenter is logged once however often its button is
// tapped.
void logMissing(bool& logged, const char* what) {
  if (logged) return;
  logged = true;
  foundation::logError(kLogName, std::string("no ") + what + " installed; it does not open");
}

}  // namespace

void KWLPlayerContainerViewController::setGiftPanelPresenter(GiftPanelPresenter presenter) {
  presenters().giftPanel = std::move(presenter);
}

void KWLPlayerContainerViewController::setSponsorRankingPresenter(SponsorRankingPresenter presenter) {
  presenters().sponsorRanking = std::move(presenter);
}

std::shared_ptr<KWLPlayerContainerViewController> KWLPlayerContainerViewController::initWithBroadcast(
    std::shared_ptr<KWLBroadcast> broadcast) {
  // Creation takes two steps because viewDidLoad hands out weak references to the overlay, and
  // these exist only once a shared_ptr owns it. Loading the view here also means that the widgets
  // are there before the caller gets the overlay, so methods that use them without a check can be
  // called at once.
  std::shared_ptr<KWLPlayerContainerViewController> overlay(new KWLPlayerContainerViewController(std::move(broadcast)));
  overlay->loadViewIfNeeded();
  return overlay;
}

KWLPlayerContainerViewController::KWLPlayerContainerViewController(std::shared_ptr<KWLBroadcast> broadcast)
    : broadcast_(std::move(broadcast)) {}

KWLPlayerContainerViewController::~KWLPlayerContainerViewController() = default;

void KWLPlayerContainerViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
  view()->setClipsToBounds(true);
  orienSupportView_ = KWLPlayerOrienSupportView::orientationSupportView();
  orienSupportView_->setFrame(view()->bounds());
  orienSupportView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  view()->addSubview(orienSupportView_);
  // The areas must have their sizes before setupWidgets runs, since it copies some of them into
  // frames, such as the width of the top shadow and the height of the user-enter view.
  orienSupportView_->layoutIfNeeded();
  setupWidgets();
  // Comes after setupWidgets because it writes to the people button, the cover and the input bar.
  // shownBroadcastID_ is still empty here, so the first room is not treated as a swipe from
  // another one.
  showBroadcastState(true);
  requestServer();
  fetchGifts();
  // A screenshot of the room is reported to the server; its answer does not matter.
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  observers_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
      ui::kApplicationUserDidTakeScreenshotNotification, [weak](const foundation::Notification&) {
        auto self = weak.lock();
        if (!self || !self->broadcast_ || !self->broadcast_->broadcastID()) return;
        KWLNetworkingManagerBroadcast::snapshotBroadcastCallbackWithBroadcastID(*self->broadcast_->broadcastID())
            .subscribe([](bool) {}, [](const rx::Error&) {});
      }));
}

void KWLPlayerContainerViewController::setupWidgets() {
  auto& layout = *orienSupportView_;
  // Every callback below that needs the overlay captures this weak reference. A strong one would
  // form a cycle, overlay to widget to callback and back, and the overlay would never be freed.
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  const auto& mark = KWLCommentUIMark::shareInstance();

  coverImageView_ = std::make_shared<ui::ImageView>(ui::Rect{});
  coverImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  coverImageView_->setClipsToBounds(true);
  // The cover goes into the full area before the top shadow, so the shadow is drawn over it.
  pin(*coverImageView_, layout.fullAreaView());
  loadingLabel_ = std::make_shared<ui::Label>(ui::Rect{});
  loadingLabel_->setText(KWLLocalizedString("loading..."));
  loadingLabel_->setTextColor(ui::Color::whiteColor());
  loadingLabel_->setFont(mark.commentFont());
  loadingLabel_->setShadowColor(ui::Color::rgba(0, 0, 0, 0.6));
  loadingLabel_->setShadowOffset(mark.commentFontShadow());
  loadingLabel_->setTextAlignment(ui::TextAlignment::Center);
  // As a child of the cover, the loading text appears, fades and hides with it, and needs no state
  // of its own.
  pin(*loadingLabel_, *coverImageView_);

  topShadowView_ = std::make_shared<ui::ImageView>(ui::Rect{});
  topShadowView_->setImage(ui::Image::named("top-shadow"));
  topShadowView_->setFrame({0, 0, layout.fullAreaView().bounds().width(), 90});
  topShadowView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
  layout.fullAreaView().addSubview(topShadowView_);

  externalLinkBtn_ = std::make_shared<ui::Button>(ui::Rect{});
  externalLinkBtn_->layer().setCornerRadius(15);
  externalLinkBtn_->setClipsToBounds(true);
  externalLinkBtn_->setHidden(true);
  externalLinkBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->outSideLink();
  });
  pin(*externalLinkBtn_, layout.outLinkAreaView());

  inputBar_ = KWLPlayerInputBar::make();
  inputBar_->attatchToView(layout.inputAreaView());
  inputBar_->setSendTextBlock([weak](KWLPlayerInputBar&, const std::string& text) {
    if (auto self = weak.lock()) self->sendComment(text);
  });
  inputBar_->setSponsorBlock([weak](KWLPlayerInputBar& bar) {
    auto self = weak.lock();
    if (!self) return;
    // The bar is closed before the gift panel opens, so the two are not active together. The null
    // option means that these gifts are not votes.
    bar.setActive(false);
    self->showGiftViewController(nullptr);
  });
  inputBar_->setShareBlock([weak](KWLPlayerInputBar&) {
    if (auto self = weak.lock()) self->shareBroadcast();
  });
  inputBar_->setShowDetailBlock([weak](KWLPlayerInputBar&) {
    if (auto self = weak.lock()) self->showBroadcastDetail(self->broadcast_);
  });

  peopleButton_ = std::make_shared<ui::Button>(ui::Rect{});
  peopleButton_->setImage(ui::Image::named("live_people_icon"));
  peopleButton_->setImageEdgeInsets({1, -2, -1, 2});
  peopleButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(14));
  peopleButton_->titleLabel().setShadowColor(ui::Color::rgba(0, 0, 0, 0.6));
  peopleButton_->titleLabel().setShadowOffset({0, 1});
  // This button only displays the number of viewers, so touches pass it by.
  peopleButton_->setUserInteractionEnabled(false);
  peopleButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
  pin(*peopleButton_, layout.peopleNumAreaView());

  commentViewController_ = std::make_shared<KWLCommentTableViewController>();
  addChildViewController(commentViewController_);
  pin(*commentViewController_->view(), layout.commentAreaView());
  commentViewController_->setCommentTableCellDelegate(weakAs<KWLBroadcastCommentCellDelegate>());

  userEnterView_ = KWLUserEnterView::make();
  const auto enterSize = userEnterView_->preferredSize();
  // Starts to the left of its area and, with the alpha below, transparent, so nothing shows until
  // a user-enter line is added.
  userEnterView_->setFrame({-202, 0, enterSize.width, layout.userEnterLiveAreaView().bounds().height()});
  userEnterView_->setAlpha(0);
  layout.userEnterLiveAreaView().addSubview(userEnterView_);
  userEnterView_->setDelegate(weakAs<KWLBroadcastCommentCellDelegate>());

  adDanmakuVC_ = std::make_shared<KWLAdvancedDumakuController>();
  addChildViewController(adDanmakuVC_);
  pin(*adDanmakuVC_->view(), layout.advanceDanmakuAreaView());
  adDanmakuVC_->danmakuClikedResponse([](const std::shared_ptr<KWLUser>& user) {
    KWLProfileCardView::showProfileCardWithUser(user, nullptr);
  });

  votingController_ = std::make_shared<KWLVotingController>();
  votingController_->setCanVote(true);
  votingController_->setDelegate(weakAs<KWLVotingControllerDelegate>());
  addChildViewController(votingController_);
  pin(*votingController_->view(), layout.voteAreaView());
  // The voting view stays hidden until updateVote receives a vote.
  votingController_->view()->setHidden(true);

  setupBriefView();
  setupSponsorRankViewIfNeeded();
}

void KWLPlayerContainerViewController::setupBriefView() {
  auto& area = orienSupportView_->broadcasterInfoAreaView();
  briefView_ = KWLLiveTopBriefView::make();
  briefView_->setFrame({0, 0, 0, area.bounds().height()});
  briefView_->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
  area.addSubview(briefView_);
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  briefView_->setFollowBlock([weak](const std::shared_ptr<KWLUser>& user) {
    if (auto self = weak.lock()) self->followBroadcaster(user);
  });
  briefView_->setShowUserBlock([weak](const std::shared_ptr<KWLUser>& user) {
    if (auto self = weak.lock()) self->commentCellShowCard(user);
  });
  if (broadcast_) briefView_->setLive(broadcast_);
}

void KWLPlayerContainerViewController::setupSponsorRankViewIfNeeded() {
  // Runs from both setupWidgets and setTopSponsors; the check keeps the second call from adding
  // another rank view.
  if (sponsorRankView_) return;
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  sponsorRankView_ = KWLSponsorsRankView::initWithFrame(
      {}, {},
      [weak](const std::shared_ptr<KWLUser>& user) {
        if (auto self = weak.lock()) self->commentCellShowCard(user);
      },
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        // The flag is static, so the message is logged once per run of the app and not once per
        // room.
        static bool logged = false;
        if (!presenters().sponsorRanking) return logMissing(logged, "sponsor ranking");
        presenters().sponsorRanking(self->broadcast_ ? self->broadcast_->user() : nullptr,
                                    self->sharedAs<ui::ViewController>());
      });
  // Hidden until setTopSponsors brings a list with someone in it.
  sponsorRankView_->setHidden(true);
  pin(*sponsorRankView_, orienSupportView_->sopsorAreaView());
}

void KWLPlayerContainerViewController::setTopSponsors(
    const std::optional<std::vector<std::shared_ptr<KWLUser>>>& sponsors) {
  // No list means no news and leaves the rank as it is, while an empty list hides it. The
  // comparison is between pointers, so a list of newly created user objects counts as changed even
  // when it names the same people.
  if (!sponsors || sponsors == topSponsors_) return;
  topSponsors_ = sponsors;
  setupSponsorRankViewIfNeeded();
  sponsorRankView_->setHidden(sponsors->empty());
  if (!sponsors->empty()) sponsorRankView_->updateWithUserArray(*sponsors);
}

void KWLPlayerContainerViewController::followBroadcaster(const std::shared_ptr<KWLUser>& user) {
  toggleFollowStatusWithNoDisturb(user, false, [] {});
}

// Follows the broadcaster, or unfollows one already followed. Success flips the user's
// following state (the brief restyles its button) and records the no-disturb choice; a
// failure changes nothing and says nothing, so a tap that did not reach the server leaves the
// button as it was. The completion runs either way.
void KWLPlayerContainerViewController::toggleFollowStatusWithNoDisturb(const std::shared_ptr<KWLUser>& user,
                                                                       bool noDisturb, std::function<void()> complete) {
  if (!user || !user->userID()) {
    if (complete) complete();
    return;
  }
  // Read once, before the request, and captured below. The reply therefore sets the opposite of
  // the state that chose the request: a user not followed yet gets a follow request and ends as
  // true, even if the object was changed in between.
  const bool following = user->isFollowing().value_or(false);
  auto request = following ? KWLNetworkingManagerUser::unfollowUserByUserID(user->userID())
                           : KWLNetworkingManagerUser::followUserByUserID(user->userID(), noDisturb);
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  request.subscribe(
      [weak, user, following, noDisturb, complete](bool) {
        user->setIsFollowing(!following);
        // A user may come without a setting object, so one is created before the choice is written
        // to it.
        if (!user->followshipSetting()) user->setFollowshipSetting(std::make_shared<KWLFollowshipSetting>());
        user->followshipSetting()->setNoDisturb(noDisturb);
        // The brief is told after the user object has changed, because the call carries no state.
        // The user is updated and the completion runs even when the overlay is already gone.
        if (auto self = weak.lock(); self && self->briefView_) self->briefView_->followStateChanged();
        if (complete) complete();
      },
      [complete](const rx::Error&) {
        if (complete) complete();
      });
}

void KWLPlayerContainerViewController::fetchGifts() {
  // The two arms have different types, so the conditional yields a temporary shared_ptr. The
  // reference keeps it alive to the end of the method, and a missing broadcast simply gives a null
  // user.
  const auto& user = broadcast_ ? broadcast_->user() : nullptr;
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  KWLNetworkingManagerWallet::sponsorProductsWithBroadcastUserID(
      user ? user->userID() : std::nullopt,
      [weak](const foundation::Value& reply) {
        auto self = weak.lock();
        // The shape of the reply is checked step by step before it is read. A reply without the
        // expected objects, like a failed request, leaves the gift list as it was.
        if (!self || !reply.is_object() || !reply.contains("data") || !reply["data"].is_object()) return;
        const auto& data = reply["data"];
        if (!data.contains("sponsor_products") || !data["sponsor_products"].is_array()) return;
        self->giftArray_ = KWLBaseModel::objectArrayWithKeyValuesArray<KWLGift>(data["sponsor_products"]);
      },
      [](const net::HttpError&) {});
}

// A vote is cast by sending gifts: the chosen option travels through the panel and comes back with
// the packages.
void KWLPlayerContainerViewController::votingControllerVoteWithVoteOption(const std::shared_ptr<KWLVoteOption>& option) {
  showGiftViewController(option);
}

void KWLPlayerContainerViewController::showGiftViewController(const std::shared_ptr<KWLVoteOption>& voteOption) {
  static bool logged = false;
  if (!presenters().giftPanel) return logMissing(logged, "gift panel");
  KWLGiftPanelRequest request;
  request.presenter = sharedAs<ui::ViewController>();
  request.broadcast = broadcast_;
  request.voteOption = voteOption;
  // A copy of the list as it is now. If fetchGifts has not been answered yet it is empty, and a
  // later answer does not reach this request.
  request.giftArray = giftArray_;
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  // The panel is for the broadcast shown now; a confirm after a switch still sends to it.
  request.sponsorGifts = [weak, target = broadcast_](const std::vector<std::shared_ptr<KWLGiftPackage>>& packages,
                                                     const std::shared_ptr<KWLVoteOption>& option,
                                                     const std::optional<std::string>& note) {
    if (auto self = weak.lock()) self->giftViewControllerDidSponsorGifts(packages, option, note, target);
  };
  presenters().giftPanel(request);
}

void KWLPlayerContainerViewController::giftViewControllerDidSponsorGifts(
    const std::vector<std::shared_ptr<KWLGiftPackage>>& packages, const std::shared_ptr<KWLVoteOption>& voteOption,
    const std::optional<std::string>& note) {
  // Without an explicit target the gifts go to the broadcast shown at the moment of the call.
  giftViewControllerDidSponsorGifts(packages, voteOption, note, broadcast_);
}

// Two things happen here independently: the gifts are shown in this room where that fits, and the
// whole list is sent to the target. The lines are queued before the request goes out, so the
// viewer sees the gift without waiting for the server.
void KWLPlayerContainerViewController::giftViewControllerDidSponsorGifts(
    const std::vector<std::shared_ptr<KWLGiftPackage>>& packages, const std::shared_ptr<KWLVoteOption>& voteOption,
    const std::optional<std::string>& note, const std::shared_ptr<KWLBroadcast>& target) {
  const auto broadcastID = target ? target->broadcastID() : std::nullopt;
  // If the panel was opened in room 7 and the viewer has moved on to room 8, the gifts still go to
  // 7 but no lines appear in 8. The test of broadcastID comes first because two missing ids would
  // otherwise compare as equal.
  const bool sameRoom = broadcastID && broadcast_ && broadcast_->broadcastID() == broadcastID;
  // The length is counted in UTF-16 units, so a character outside the basic plane, such as many
  // emoji, counts as two. A note over the limit suppresses only the lines; the gifts are still
  // sent with it.
  const bool showLines = sameRoom && (!note || foundation::utf16Length(*note) <= kMaxShownNoteLength);
  for (const auto& package : packages) {
    // Packages without a gift id are passed over for display only; the request below receives the
    // list as it came.
    if (!package || !package->gift() || !package->gift()->giftID()) continue;
    if (showLines) {
      addGiftDanmakuTask(std::make_shared<KWLGiftComboTask>(package->gift(), KWLUtility::currentUser(), voteOption,
                                                            package->gpCount(), std::string()));
    }
  }
  // One sending under its own request identifier: a retry after a lost reply is charged once.
  KWLGiftSendRequest sending(packages, broadcastID.value_or(0), voteOption ? voteOption->optID() : std::nullopt, note);
  if (!broadcastID || sending.isEmpty()) {
    foundation::logInfo(kLogName, "gifts not sent: no broadcast or no gift");
    return;
  }
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  // Success needs no action because the lines are already queued. An error is shown at the top of
  // the overlay, if it still exists.
  sending.send(
      [](const foundation::Value&) {},
      [weak](const net::HttpError& error) {
        auto self = weak.lock();
        if (!self) return;
        ui::TopBarMessageOptions options;
        options.offsetY = kMessageY;
        ui::TopBarMessage::show(*self->view(), KWLNetworkingManager::errorMessage(error), options);
      });
}

void KWLPlayerContainerViewController::hideVote() { votingController_->view()->setHidden(true); }

// Called from a touch on the guide and from every landscape layout, so it must do nothing when the
// guide is already gone.
void KWLPlayerContainerViewController::removeVoteGuideBtn() {
  if (!voteGuideBtn_) return;
  if (voteGuideBtn_->superview()) voteGuideBtn_->removeFromSuperview();
  voteGuideBtn_.reset();
}

void KWLPlayerContainerViewController::shareBroadcast() {
  // A broadcast of type 1 gets a two-second message in place of the share screen.
  if (broadcast_ && broadcast_->typeNum() == 1) {
    ui::TopBarMessageOptions options;
    options.offsetY = kMessageY;
    options.backgroundColor = ui::Color::rgb255(236, 77, 73);
    options.durationSeconds = 2;
    ui::TopBarMessage::show(*view(), KWLLocalizedString("群直播不能分享"), options);
    return;
  }
  KWLShareActivityViewController::showInViewController(sharedAs<ui::ViewController>(), broadcast_);
}

void KWLPlayerContainerViewController::showBroadcastDetail(const std::shared_ptr<KWLBroadcast>& broadcast) {
  // The flag stays set from the first tap until the closing animation has ended, so a tap during
  // either slide does not add the panel a second time.
  if (showingBroadcastDetailView_) return;
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  // The controller is created once and reused for later rooms. The broadcast given to the
  // constructor may then be out of date, which is why the completion below hands over the current
  // one.
  if (!broadcastDetailController_) {
    broadcastDetailController_ = std::make_shared<KWLBroadcastDetailViewController>(broadcast, 0);
    broadcastDetailController_->backgroundTouched([weak] {
      if (auto self = weak.lock()) self->dismissBroadastDetailView();
    });
  }
  showingBroadcastDetailView_ = true;
  addChildViewController(broadcastDetailController_);
  auto panel = broadcastDetailController_->view();
  const auto screen = view()->bounds();
  // The transform is cleared before the frame is set, because a frame is not meaningful while
  // another transform applies. The panel is then placed just below the screen: with a height of
  // 667 it starts at y 667, and the translation by -667 brings it to 0.
  panel->setTransform(ui::AffineTransform::identity());
  panel->setFrame({0, screen.height(), screen.width(), screen.height()});
  orienSupportView_->addSubview(panel);
  ui::View::animate(
      0.5, [panel, screen] { panel->setTransform(ui::AffineTransform::translation(0, -screen.height())); },
      [weak](bool) {
        auto self = weak.lock();
        // Viewers are loaded only after the slide has ended, and not if the panel has been closed
        // by then.
        if (!self || !self->showingBroadcastDetailView_) return;
        self->broadcastDetailController_->updateBroadcast(self->broadcast_);
        self->broadcastDetailController_->loadBroadcastViewersWithURL(std::nullopt);
      });
}

void KWLPlayerContainerViewController::dismissBroadastDetailView() {
  if (!broadcastDetailController_ || !showingBroadcastDetailView_) return;
  auto panel = broadcastDetailController_->view();
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  ui::View::animate(
      0.5, [panel] { panel->setTransform(ui::AffineTransform::identity()); },
      [weak, panel](bool) {
        auto self = weak.lock();
        if (!self) return;
        // Cleared here rather than at the start, so that showBroadcastDetail cannot add the panel
        // again while this completion is still due to remove it.
        self->showingBroadcastDetailView_ = false;
        panel->removeFromSuperview();
        self->broadcastDetailController_->removeFromParentViewController();
      });
}

void KWLPlayerContainerViewController::updateVote(const std::shared_ptr<KWLVote>& vote) {
  // A null vote hides the voting view and leaves its content alone.
  votingController_->view()->setHidden(!vote);
  if (!vote) return;
  auto& preferences = KWLPreferences::sharedInstance();
  // The guide is shown until the preference is set, which happens as soon as it has been put on
  // screen once. A missing preference counts as 0, that is, not shown yet.
  if (!preferences.KWLDisableUserVoteGuideKey().value_or(0) && !voteGuideBtn_) {
    const char* picture = KWLUtility::checkLanguageHans()   ? "vote_guide_user_cn"
                          : KWLUtility::checkLanguageHant() ? "vote_guide_user_cn2"
                                                            : "vote_guide_user_en";
    voteGuideBtn_ = std::make_shared<ui::Button>(view()->bounds());
    voteGuideBtn_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    voteGuideBtn_->setImage(ui::Image::named(picture));
    voteGuideBtn_->setAccessibilityIdentifier("voteGuide");
    std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
    // The button covers the whole overlay, so the first touch anywhere removes the guide, already
    // on touch down.
    voteGuideBtn_->addAction(ui::ControlEvent::TouchDown, [weak](ui::Control&) {
      if (auto self = weak.lock()) self->removeVoteGuideBtn();
    });
    view()->addSubview(voteGuideBtn_);
    preferences.setKWLDisableUserVoteGuideKey(1);
  }
  votingController_->updateWithVote(vote);
}

void KWLPlayerContainerViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  orienSupportView_->setFrame(view()->bounds());
  // A square view counts as portrait, since the width must be strictly greater.
  const bool landscape = view()->bounds().width() > view()->bounds().height();
  // The area is hidden, not the rank view inside it. The rank view's own hidden state, set by
  // setTopSponsors, thus survives a rotation and applies again in portrait.
  orienSupportView_->sopsorAreaView().setHidden(landscape);
  if (landscape) {
    // Both guides are taken down in landscape and do not return with the next rotation.
    removeVoteGuideBtn();
    hideGuideView();
  }
}

void KWLPlayerContainerViewController::showGuideViewIfNeeded() {
  auto& preferences = KWLPreferences::sharedInstance();
  // The stored number is a countdown with a floor of 1: from 3, one overlay shows the guide and
  // stores 2, the next shows it and stores 1, and after that it stays away. guideViewHasShown_
  // limits it to one showing per overlay, even if the number would allow more.
  if (preferences.kFirstPlayKey() < 2 || guideViewHasShown_ || guideView_) return;
  const auto language = foundation::UserDefaults::standard().string("KWLLanguageSettingsKey").value_or("");
  const char* picture = language == "zh-Hant" ? "live_guide_zh-Hant" : language == "en" ? "live_guide_en"
                                                                                           : "live_guide_zh-Hans";
  guideView_ = std::make_shared<ui::ImageView>(ui::Image::named(picture));
  guideView_->setFrame(view()->bounds());
  guideView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  guideView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  guideView_->setUserInteractionEnabled(true);
  guideView_->setAccessibilityIdentifier("playGuide");
  auto button = std::make_shared<ui::Button>(guideView_->bounds());
  button->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  button->addAction(ui::ControlEvent::TouchDown, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->hideGuideView();
  });
  guideView_->addSubview(button);
  // Placed directly above the orientation view and not on top of everything, so a vote guide that
  // is already showing stays in front.
  view()->insertSubviewAbove(guideView_, orienSupportView_.get());
  guideViewHasShown_ = true;
  preferences.setKFirstPlayKey(preferences.kFirstPlayKey() - 1);
}

void KWLPlayerContainerViewController::hideGuideView() {
  // This copy keeps the view alive through the animation, whatever happens to the member or the
  // overlay.
  auto guide = guideView_;
  if (!guide) return;
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  ui::View::animate(0.25, [guide] { guide->setAlpha(0); },
                    [weak, guide](bool) {
                      guide->removeFromSuperview();
                      auto self = weak.lock();
                      // The member is reset only if it still points to the guide that was faded
                      // out, so a different one would not be lost.
                      if (self && self->guideView_ == guide) self->guideView_.reset();
                    });
}

// Fetches the text for the paid-comment hint and the price of a paid comment. The price is kept in
// n_bars_, where sendFailed compares it with the viewer's balance.
void KWLPlayerContainerViewController::requestServer() {
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/getChargeCommentProduct", foundation::Value::object(),
      [weak](const foundation::Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        const auto tips = foundation::textAt(reply, "data.tips");
        // A reply without a tip still sets the built-in text. A failed request sets nothing.
        self->inputBar_->setDanmuTips(tips ? *tips : KWLLocalizedString("开启弹幕，10根金条/条"));
        self->n_bars_ = foundation::integerAt(reply, "data.sponsor_product.n_bars");
      },
      [](const net::HttpError&) {});
}

// The single entry for lines of every origin: those handed in from outside, the viewer's own
// comments from sendSucceeded and the gift lines from addGiftDanmakuTask. The type alone decides
// which widgets receive a line.
void KWLPlayerContainerViewController::appendComment(const std::shared_ptr<KWLCommentModel>& comment) {
  if (!comment) return;
  switch (comment->commentType()) {
    case KWLCommentTypeWarn: {
      const auto seconds = comment->extraNumber("warn_broadcast_duration");
      const double whole = seconds ? std::trunc(*seconds) : 0;
      // Fractions are cut before the test: 7.9 becomes 7 seconds, while 0.4, a negative number or
      // a missing value falls back to the default duration.
      showWarningViewForDuration(whole > 0 ? whole : KWLPlayerWarningView::kDefaultSeconds);
      return;
    }
    case KWLCommentTypeFixedPosition:
      // Goes to the user-enter view only and does not appear in the comment list.
      userEnterView_->addUserEnterDanmuku(comment);
      return;
    case KWLCommentTypeCharge:
      // A paid comment appears twice, once as a moving line and once in the list.
      adDanmakuVC_->addDanmakuWithComment(comment);
      commentViewController_->appendComment(comment);
      return;
    default:
      commentViewController_->appendComment(comment);
  }
}

void KWLPlayerContainerViewController::showWarningViewForDuration(double seconds) {
  // A warning on screen runs to its own end; another one that arrives meanwhile neither replaces
  // nor extends it.
  if (warningView_ && warningView_->superview()) return;
  warningView_ = KWLPlayerWarningView::make();
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  warningView_->showInView(*orienSupportView_, seconds, [weak] {
    auto self = weak.lock();
    if (!self || !self->warningView_) return;
    self->warningView_->removeFromSuperview();
    self->warningView_.reset();
  });
}

void KWLPlayerContainerViewController::sendComment(const std::string& text) {
  if (sending_) {
    // One send at a time: the refusal only closes the bar.
    inputBar_->setActive(false);
    return;
  }
  inputBar_->startIndicatorAnimation();
  // The state of the button is read at the moment of sending. The local copy below goes into the
  // callbacks, so the answer is handled by the type that was sent.
  commentType_ = inputBar_->danmuButton().isSelected() ? "charge" : "text";
  // Set before the request starts and cleared in both sendSucceeded and sendFailed. Any new way
  // out of a sending must clear it too, or no further comment can be sent from this overlay.
  sending_ = true;
  const auto type = commentType_;
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  const std::optional<std::int64_t> id = broadcast_ ? broadcast_->broadcastID() : std::nullopt;
  KWLNetworkingManagerBroadcast::sendCommentToBroadcastByID(id, text, foundation::Value(type))
      .subscribe(
          [weak, text, type](const net::HttpReply&) {
            if (auto self = weak.lock()) self->sendSucceeded(text, type);
          },
          [weak, type](const rx::Error& error) {
            auto self = weak.lock();
            if (!self) return;
            self->sendFailed(KWLNetworkingManager::statusCodeForError(error), KWLNetworkingManager::errorMessage(error),
                             type == "charge");
          });
}

void KWLPlayerContainerViewController::sendSucceeded(const std::string& text, const std::string& type) {
  sending_ = false;
  inputBar_->clearText();
  inputBar_->setActive(false);
  // The poller never brings the sender's own comments back, so the accepted comment is
  // shown from a local record at once, paid or not.
  appendComment(kwl_localComment(text, type));
}

// The text is not cleared, so the viewer can try again. Only status 400 leads to more than closing
// the bar, and the checks run in order: an account without a bound phone number is asked to bind
// one, a plain comment shows the server's message, and a paid one is checked against the balance.
void KWLPlayerContainerViewController::sendFailed(int status, const std::string& message, bool charge) {
  sending_ = false;
  inputBar_->setActive(false);
  inputBar_->stopIndicationAniamiton();
  if (status != 400) return;
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  const auto me = KWLUtility::currentUser();
  // With no current user this step is skipped and the failure is handled by the kind of comment.
  if (me && !me->kwl_isPhoneNumberBinded()) {
    showBindPhoneViewController();
    return;
  }
  if (!charge) {
    ui::TopBarMessageOptions options;
    options.offsetY = kMessageY;
    ui::TopBarMessage::show(*view(), message, options);
    return;
  }
  KWLNetworkingManagerSession::readMeSuccess(
      [weak](const foundation::Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        const auto bars = foundation::integerAt(reply, "data.me.n_bars").value_or(0);
        // With a price of 10, a balance of 3 opens the shortage alert and a balance of 10 does
        // not. A balance missing from the reply counts as 0. An unknown price counts as 0 as well,
        // so a balance of 0 or more then opens nothing.
        if (bars >= self->n_bars_.value_or(0)) return;
        kwl_showGoldBarShortageAlert(self->weakAs<ui::ViewController>());  // "购置金条" opens the purchase
      },
      [](const net::HttpError&) {});
}

void KWLPlayerContainerViewController::showBindPhoneViewController() {
  auto binding = std::make_shared<KWLPhoneNumberLoginViewController>();
  binding->setType(KWLPhoneNumberLoginViewController::kTypeBind);
  binding->setShowCloseButton(true);
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  binding->setBindComplete([weak](bool bound) {
    auto self = weak.lock();
    // Closing the screen without binding shows no message.
    if (!self || !bound) return;
    ui::TopBarMessageOptions options;
    options.offsetY = kMessageY;
    ui::TopBarMessage::show(*self->view(), KWLLocalizedString("手机绑定成功"), options);
  });
  presentViewController(std::make_shared<ui::NavigationController>(binding), true);
}

void KWLPlayerContainerViewController::setBroadcast(std::shared_ptr<KWLBroadcast> broadcast) {
  if (!broadcast) return;
  // Compared with the id last painted, not with broadcast_. A new object for the same room thus
  // replaces the data and refreshes the viewer count without clearing comments or bringing the
  // cover back.
  const bool newBroadcast = broadcast->broadcastID() != shownBroadcastID_;
  broadcast_ = std::move(broadcast);
  showBroadcastState(newBroadcast);
}

void KWLPlayerContainerViewController::showBroadcastState(bool newBroadcast) {
  if (!broadcast_) return;
  const auto watching = broadcast_->watching();
  peopleButton_->setTitle(watching ? std::to_string(*watching) : std::string("0"));
  // The viewer count above is refreshed on every call; the steps below are for a new room only. A
  // broadcast without an id stops here, so it does not become the shown room.
  if (!newBroadcast || !broadcast_->broadcastID()) return;
  // Must be read before the next line overwrites the id. It is false for the first room, which has
  // no earlier paid lines or typed text to clear.
  const bool swiped = shownBroadcastID_.has_value();
  shownBroadcastID_ = broadcast_->broadcastID();
  clearGiftDanmaku();  // nothing of the last room, precious gifts included, plays in this one
  if (swiped) {
    // Another broadcast of the list: the last room's paid lines and the text typed for it go.
    clearAdvanceDanmaku();
    inputBar_->clearText();
  }
  if (briefView_) briefView_->setLive(broadcast_);
  const auto placeholder = ui::Image::named("live_cover_placeholder");
  const auto& cover = broadcast_->coverMedia();
  if (cover && cover->imageURL()) {
    coverImageView_->setImageWithURL(*cover->imageURL(), placeholder);
  } else {
    coverImageView_->setImage(placeholder);
  }
  loadingLabel_->setText(KWLLocalizedString("loading..."));
  // The cover returns at once, without a fade, and hides the previous room's picture until someone
  // hides it through this same method.
  hideCoverImageView(false, false);
}

void KWLPlayerContainerViewController::setCoverText(const std::string& text) { loadingLabel_->setText(text); }

// Refreshes the widgets from newer data without storing it: broadcast_ changes only through
// setBroadcast.
void KWLPlayerContainerViewController::updateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  if (!broadcast) return;
  updateVote(broadcast->vote());
  // Data of another room, such as a late answer after a switch, must not overwrite the brief, so
  // the ids are compared first.
  if (briefView_ && broadcast->broadcastID() == shownBroadcastID_) briefView_->setLive(broadcast);
  // The flag is set only after the controller has been created, so no null check is needed here.
  if (showingBroadcastDetailView_) broadcastDetailController_->updateBroadcast(broadcast);
  const auto& user = broadcast->user();
  const auto& link = user ? user->externalLink() : nullptr;
  const bool hasLink = link && link->url();
  externalLinkBtn_->setHidden(!hasLink);
  // A link without a logo still shows the button, with whatever image it had before.
  if (hasLink && link->logo_media() && link->logo_media()->imageURL()) {
    externalLinkBtn_->setImageWithURL(*link->logo_media()->imageURL(), ui::ControlStates::Normal);
  }
}

void KWLPlayerContainerViewController::outSideLink() {
  const auto& user = broadcast_ ? broadcast_->user() : nullptr;
  const auto& link = user ? user->externalLink() : nullptr;
  if (!link || !link->url() || link->url()->empty()) return;
  const auto url = webLink(*link->url());
  if (!url) {
    foundation::logWarning(kLogName, "an external link that is not http(s) was not opened");
    return;
  }
  // The click is recorded only for a link that is about to be opened, and a missing analytics
  // client does not prevent the opening.
  if (auto analytics = services::AnalyticsClient::shared()) {
    analytics->event("ButtonClicked", foundation::Value{{"label", "outLinkClicked"}});
  }
  ui::Application::shared().openURL(*url);
}

void KWLPlayerContainerViewController::addGiftDanmakuTask(const std::shared_ptr<KWLGiftComboTask>& task) {
  if (!task) return;
  // The controller is created with the first gift, so a room without gifts does not carry it. The
  // other methods must therefore expect it to be null.
  if (!giftDanmakuVC_) {
    giftDanmakuVC_ = std::make_shared<KWLGiftDanmakuController>();
    addChildViewController(giftDanmakuVC_);
    pin(*giftDanmakuVC_->view(), orienSupportView_->giftDanmakuAreaView());
    std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
    // The line for the comment list is added when the controller reports the task as shown, not
    // when it is queued, so the list keeps pace with the animation. A record that does not give a
    // comment adds no line.
    giftDanmakuVC_->setTaskShown([weak](const std::shared_ptr<KWLGiftComboTask>& shown) {
      auto self = weak.lock();
      if (!self) return;
      if (auto line = KWLBaseModel::objectWithKeyValues<KWLCommentModel>(kwl_giftListLineRecord(*shown))) {
        self->appendComment(line);
      }
    });
    giftDanmakuVC_->setUserTouched([weak](const std::shared_ptr<KWLUser>& sender) {
      if (auto self = weak.lock()) self->commentCellShowCard(sender);  // the precious gift's sender
    });
  }
  giftDanmakuVC_->addNewTask(task);
}

// Clears the comment list along with the gifts, although the paid lines have their own method
// below.
void KWLPlayerContainerViewController::clearGiftDanmaku() {
  commentViewController_->clearComment();
  if (giftDanmakuVC_) giftDanmakuVC_->clearDanmaku();
}

void KWLPlayerContainerViewController::clearAdvanceDanmaku() { adDanmakuVC_->clearDanmaku(); }

void KWLPlayerContainerViewController::hideCoverImageView(bool hidden, bool animated) {
  auto cover = coverImageView_;
  if (!animated) {
    cover->setHidden(hidden);
    // An earlier fade-out leaves the alpha at 0, so unhiding alone would show nothing.
    if (!hidden) cover->setAlpha(1);
    return;
  }
  if (hidden) {
    // The cover is marked hidden only when the fade has ended. Since enableFullScreen reads that
    // mark, full screen stays unavailable during the fade.
    ui::View::animate(0.25, [cover] { cover->setAlpha(0); }, [cover](bool) { cover->setHidden(true); });
  } else {
    // Fading in takes the reverse order: the cover is unhidden first at alpha 0, because a hidden
    // view would not show the animation.
    cover->setHidden(false);
    cover->setAlpha(0);
    ui::View::animate(0.25, [cover] { cover->setAlpha(1); });
  }
}

bool KWLPlayerContainerViewController::enableFullScreen() const { return coverImageView_->isHidden(); }

void KWLPlayerContainerViewController::deactiveInputBarIfNeeded() {
  if (inputBar_->active()) inputBar_->setActive(false);
}

void KWLPlayerContainerViewController::hideTopInfoView(bool hidden) {
  orienSupportView_->broadcasterInfoAreaView().setHidden(hidden);
}

void KWLPlayerContainerViewController::commentCellShowCard(const std::shared_ptr<KWLUser>& user) {
  // The input bar closes even when there is no user and no card follows.
  deactiveInputBarIfNeeded();
  if (!user) return;
  // The card's broadcaster flag says who looks: set only when the signed-in user is this
  // room's broadcaster, whom the card then offers the room's timed mute of a viewer.
  const auto& broadcaster = broadcast_ ? broadcast_->user() : nullptr;
  const auto me = KWLUtility::currentUserId();
  // The own id is tested first, because with nobody signed in a broadcaster without an id would
  // otherwise compare as equal.
  const bool viewerIsBroadcaster = broadcaster && me && broadcaster->userID() == me;
  KWLProfileCardView::showProfileCardWithUser(user, broadcast_ ? broadcast_->broadcastID() : std::nullopt, true,
                                              viewerIsBroadcaster, nullptr);
}

void KWLPlayerContainerViewController::commentCellSkipURL(const std::string& url) {
  // A system line's link is the server's text: it takes the live rooms' router, which opens
  // pages, broadcasts and users but never a purchase or a screen that leaves the room.
  KWLShellHooks::broadcastSkipURL(url, sharedAs<ui::ViewController>());
}
