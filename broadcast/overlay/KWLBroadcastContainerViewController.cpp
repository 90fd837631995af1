/*
 * Runs the broadcaster's overlay: it fills the areas of orienSupportView_ and the root view with
 * controls, feeds them from the view model, and turns taps into model changes, sent events or
 * presented screens. Binding happens at creation, before the view exists, so handlers that touch
 * widgets test for them first, and applyCurrentValues() catches up at the end of viewDidLoad().
 * Incoming comments are split by type among the list, the banners, the paid bubbles and the
 * warning. Several parts are made on first use, and making some of them can load the view.
 */
#include "broadcast/overlay/KWLBroadcastContainerViewController.h"

#include <cmath>

#include "app/core/KWLPreferences.h"
#include "app/core/KWLShellHooks.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "broadcast/KWLBroadcastViewModel.h"
#include "broadcast/overlay/KWLBroadcastContainerHitTestView.h"
#include "broadcast/overlay/KWLBroadcastWarningView.h"
#include "broadcast/overlay/KWLBroadcasterOrienSupportView.h"
#include "chat/KWLEaseSDKHelper.h"
#include "gifts/KWLCustomGiftRecordViewController.h"
#include "gifts/KWLGiftDanmakuController.h"
#include "gifts/KWLGiftListLine.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLMedia.h"
#include "models/app/KWLUser.h"
#include "models/profile/KWLUserExternalLink.h"
#include "models/room/KWLCommentModel.h"
#include "models/room/KWLVote.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AffineTransform.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "profile/KWLProfileCardView.h"
#include "room/KWLAdvancedDumakuController.h"
#include "room/KWLBroadcastDetailViewController.h"
#include "room/KWLCommentTableViewController.h"
#include "room/KWLCommentUIMark.h"
#include "room/KWLDanmuBroadcastView.h"
#include "room/KWLLiveTopInfoView.h"
#include "room/KWLSponsorsRankView.h"
#include "room/KWLThumbUpEmitterView.h"
#include "room/KWLUserEnterView.h"
#include "room/KWLVoteStartController.h"
#include "room/KWLVotingController.h"

namespace {

constexpr const char* kLogName = "KWLBroadcastContainerViewController";

// The view fills the area and follows its size.
void pin(ui::View& view, ui::View& area) {
  // The frame is copied once from the area's current size, and later changes arrive through the
  // autoresizing mask.
  view.setFrame(area.bounds());
  view.setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  area.addSubview(view.sharedAs<ui::View>());
}

const char* voteGuideImageName() {
  if (KWLUtility::checkLanguageHans()) return "vote_guide_broadcaster_cn";
  if (KWLUtility::checkLanguageHant()) return "vote_guide_broadcaster_cn2";
  return "vote_guide_broadcaster_en";
}

}  // namespace

std::shared_ptr<KWLBroadcastContainerViewController> KWLBroadcastContainerViewController::initWithViewModel(
    std::shared_ptr<KWLBroadcastViewModel> viewModel) {
  std::shared_ptr<KWLBroadcastContainerViewController> overlay(
      new KWLBroadcastContainerViewController(std::move(viewModel)));
  // Binding takes weak references to the overlay, which need a shared owner, so it happens here
  // and not in the constructor.
  overlay->commonInit();
  return overlay;
}

KWLBroadcastContainerViewController::KWLBroadcastContainerViewController(
    std::shared_ptr<KWLBroadcastViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

// Ends the view model subscriptions, since the model is shared and may outlive the overlay.
KWLBroadcastContainerViewController::~KWLBroadcastContainerViewController() { bindings_.dispose(); }

void KWLBroadcastContainerViewController::commonInit() {
  bindViewModel();
  std::weak_ptr<KWLBroadcastContainerViewController> weak = weakAs<KWLBroadcastContainerViewController>();
  messageNumberObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLMessageNumberNotification, [weak](const foundation::Notification& note) {
        // The payload is copied because the posted block runs later, when the notification may
        // already be gone.
        auto info = std::make_shared<foundation::Value>(note.userInfo());
        // The count may come from any thread; the dot changes on the main queue.
        foundation::mainQueue().async([weak, info] {
          if (auto self = weak.lock()) self->updateUnreadDot(*info);
        });
      });
}

// ---------------------------------------------------------------- view model

void KWLBroadcastContainerViewController::bindViewModel() {
  if (!viewModel_) return;
  std::weak_ptr<KWLBroadcastContainerViewController> weak = weakAs<KWLBroadcastContainerViewController>();
  auto& vm = *viewModel_;
  bindings_.add(vm.topSponsors.signal().subscribe([weak](const std::vector<std::shared_ptr<KWLUser>>& sponsors) {
    if (auto self = weak.lock()) self->showTopSponsors(sponsors);
  }));
  bindings_.add(vm.mute.signal().subscribe([weak](bool muted) {
    auto self = weak.lock();
    // The button only mirrors the model. A tap changes mute in muteButtonAction(), and the
    // selected state comes back through this subscription, so a change made elsewhere shows as
    // well.
    if (self && self->muteButton_) self->muteButton_->setSelected(muted);
  }));
  bindings_.add(vm.topInfoArray.signal().subscribe([weak](const std::vector<std::string>& texts) {
    auto self = weak.lock();
    if (!self || !self->liveInfoView_) return;
    // The strip is stopped before its texts are replaced and then started again with the new
    // array.
    self->liveInfoView_->stop();
    self->liveInfoView_->setInfoArray(texts);
    self->liveInfoView_->start();
  }));
  bindings_.add(vm.watchingCountStr.signal().subscribe([weak](const std::optional<std::string>& count) {
    auto self = weak.lock();
    if (self && self->peopleButton_) self->peopleButton_->setTitle(count.value_or(""));
  }));
  // The first value is skipped; broadcastDetailVC() reads the current broadcast itself when it
  // makes the panel. A null broadcast is ignored, so the last details and vote stay as they are.
  bindings_.add(vm.broadcast.signal().skip(1).subscribe([weak](const std::shared_ptr<KWLBroadcast>& broadcast) {
    auto self = weak.lock();
    if (!self || !broadcast) return;
    self->broadcastDetailVC()->updateBroadcast(broadcast);
    self->updateVote(broadcast->vote());
  }));
  bindings_.add(vm.receiveCommentSubject.signal().subscribe([weak](const std::shared_ptr<KWLCommentModel>& comment) {
    if (auto self = weak.lock()) self->routeComment(comment);
  }));
  bindings_.add(vm.receiveGiftDanmakuSubject.signal().subscribe([weak](const std::shared_ptr<KWLGiftComboTask>& task) {
    auto self = weak.lock();
    if (self && task && self->isViewLoaded()) self->gfitDanmakuController()->addNewTask(task);
  }));
  bindings_.add(vm.receiveLikeSubject.signal().subscribe([weak](const std::shared_ptr<const foundation::Value>& color) {
    auto self = weak.lock();
    if (!self || !self->heartView_) return;
    // A colour that is missing or not a number leaves this empty, and the heart is still emitted.
    // Likes that arrive before the views exist are dropped.
    std::optional<std::int64_t> number;
    if (color && color->is_number()) number = static_cast<std::int64_t>(color->get<double>());
    self->heartView_->emitHeartWithColor(number, 1.0);
  }));
}

void KWLBroadcastContainerViewController::applyCurrentValues() {
  // The values current when the views were made, so they never show stale defaults.
  if (!viewModel_) return;
  showTopSponsors(viewModel_->topSponsors.get());
  muteButton_->setSelected(viewModel_->mute.get());
  peopleButton_->setTitle(viewModel_->watchingCountStr.get().value_or(""));
  if (!viewModel_->topInfoArray.get().empty()) {
    liveInfoView_->setInfoArray(viewModel_->topInfoArray.get());
    liveInfoView_->start();
  }
}

void KWLBroadcastContainerViewController::showTopSponsors(const std::vector<std::shared_ptr<KWLUser>>& sponsors) {
  if (!sponsorsRankView_) return;
  // An empty list leaves the strip's old content, so the strip goes away instead.
  sponsorsRankView_->setHidden(sponsors.empty());
  if (!sponsors.empty()) sponsorsRankView_->updateWithUserArray(sponsors);
}

void KWLBroadcastContainerViewController::routeComment(const std::shared_ptr<KWLCommentModel>& comment) {
  // The targets below are made in viewDidLoad() and used without null checks, so a comment that
  // comes before the view is loaded is dropped and not queued.
  if (!comment || !isViewLoaded()) return;
  switch (comment->commentType()) {
    case KWLCommentTypeWarn: {
      const auto seconds = comment->extraNumber("warn_broadcast_duration");
      // Fractions are cut off before the test for zero: 7.9 gives 7 seconds, while 0.4 becomes 0
      // and takes the default. A missing, infinite or NaN duration takes the default too.
      const double whole = seconds && std::isfinite(*seconds) ? std::trunc(*seconds) : 0;
      showWarningViewForDuration(whole == 0 ? kDefaultWarningSeconds : whole);
      return;
    }
    case KWLCommentTypeFixedPosition:
      userEnterView_->addUserEnterDanmuku(comment);
      return;
    case KWLCommentTypeCharge:
      addAdvacnedDanamkuTask(comment);
      return;
    case KWLCommentTypePublic:
      danmuBroadcastView_->addAllBroadcastDanmu(comment);
      return;
    default:
      // Types without a branch of their own end up in the comment list, so a new type appears
      // there until it gets a case.
      commentViewController_->appendComment(comment);
  }
}

void KWLBroadcastContainerViewController::updateVote(const std::shared_ptr<KWLVote>& vote) {
  if (!votingVC_) return;
  // A null vote hides the panel but leaves its old content, which is replaced before it is of use
  // again because each vote shown also updates it.
  votingVC_->view()->setHidden(!vote);
  if (vote) votingVC_->updateWithVote(vote);
}

void KWLBroadcastContainerViewController::addAdvacnedDanamkuTask(const std::shared_ptr<KWLCommentModel>& comment) {
  advacnedDumakuVC()->addDanmakuWithComment(comment);
}

// Goes through the lazy getter, so clearing before anything was shown still creates the controller
// and loads the view.
void KWLBroadcastContainerViewController::clearAdvancedDanmaku() { advacnedDumakuVC()->clearDanmaku(); }

void KWLBroadcastContainerViewController::showWarningViewForDuration(double seconds) {
  // A warning on screen wins: if one of 30 seconds is showing, another of 60 neither extends nor
  // replaces it. The end callback drops the view, so the following warning gets a fresh one.
  if (warningView_ && warningView_->superview()) return;
  if (!warningView_) warningView_ = KWLBroadcastWarningView::make();
  std::weak_ptr<KWLBroadcastContainerViewController> weak = weakAs<KWLBroadcastContainerViewController>();
  warningView_->showInView(*view(), seconds, [weak] {
    auto self = weak.lock();
    if (!self || !self->warningView_) return;
    self->warningView_->removeFromSuperview();
    self->warningView_.reset();
  });
}

void KWLBroadcastContainerViewController::updateUnreadDot(const foundation::Value& userInfo) {
  // normalUnread takes precedence over count, even when it is zero: with normalUnread 0 and count
  // 5 the dot is hidden. When neither is present the dot keeps its state. The dot is made on
  // demand, so a number that arrives before the view loads is kept for when chatBtn() adopts it.
  auto count = foundation::integerAt(userInfo, "normalUnread");
  if (!count) count = foundation::integerAt(userInfo, "count");
  if (!count) return;
  chatTipView().setHidden(*count <= 0);
}

void KWLBroadcastContainerViewController::appendGiftLine(const std::shared_ptr<KWLCommentModel>& line) {
  // The gift controller is made before the comment list, so the list may not exist yet; a record
  // that gave no model is dropped here as well.
  if (line && commentViewController_) commentViewController_->appendComment(line);
}

// ---------------------------------------------------------------- views

void KWLBroadcastContainerViewController::loadView() {
  KWLBaseViewController::loadView();
  // Replaces the root made by the base class with the pass-through view, since an ordinary root
  // would claim touches over its empty parts.
  auto root = std::make_shared<KWLBroadcastContainerHitTestView>(ui::Screen::main().bounds());
  setView(root);
  root->addSubview(orienSupportView_ = KWLBroadcasterOrienSupportView::broadcasterOrienSupportView());
}

KWLBroadcasterOrienSupportView& KWLBroadcastContainerViewController::orienSupportView() {
  // loadView() creates the area view, so asking for an area is enough to load the whole overlay.
  if (!orienSupportView_) loadViewIfNeeded();
  return *orienSupportView_;
}

void KWLBroadcastContainerViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
  orienSupportView_->setFrame(view()->bounds());
  orienSupportView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  // setupWidgets() computes frames from the bounds of the areas, so they must have their sizes by
  // now. Without this pass the tip label, for example, would be centred in an area not yet laid
  // out.
  orienSupportView_->layoutIfNeeded();
  gfitDanmakuController();
  advacnedDumakuVC();
  setupWidgets();
  setupVoteGuide();
  // Comes last because it writes to the mute button, the viewer count and the status strip without
  // checking that they exist.
  applyCurrentValues();
}

const std::shared_ptr<KWLGiftDanmakuController>& KWLBroadcastContainerViewController::gfitDanmakuController() {
  if (!gfitDanmakuController_) {
    // The member is set before the area is asked for. orienSupportView() may load the view, and
    // viewDidLoad() calls this getter again; that inner call finds the controller and does not
    // build a second one.
    gfitDanmakuController_ = std::make_shared<KWLGiftDanmakuController>();
    addChildViewController(gfitDanmakuController_);
    pin(*gfitDanmakuController_->view(), orienSupportView().giftDanmakuArea());
    // Gift lines have no action on the broadcaster's side: touches there reach the preview.
    gfitDanmakuController_->view()->setUserInteractionEnabled(false);
    // Each gift shown on a line is listed once in the comment list, in amber.
    std::weak_ptr<KWLBroadcastContainerViewController> weak = weakAs<KWLBroadcastContainerViewController>();
    gfitDanmakuController_->setTaskShown([weak](const std::shared_ptr<KWLGiftComboTask>& shown) {
      auto self = weak.lock();
      if (!self || !shown) return;
      self->appendGiftLine(KWLBaseModel::objectWithKeyValues<KWLCommentModel>(kwl_giftListLineRecord(*shown)));
    });
  }
  return gfitDanmakuController_;
}

const std::shared_ptr<KWLAdvancedDumakuController>& KWLBroadcastContainerViewController::advacnedDumakuVC() {
  if (!advacnedDumakuVC_) {
    // Set before pin() for the same reason as the gift controller: loading the view re-enters this
    // getter.
    advacnedDumakuVC_ = std::make_shared<KWLAdvancedDumakuController>();
    addChildViewController(advacnedDumakuVC_);
    pin(*advacnedDumakuVC_->view(), orienSupportView().advancedDanmakuAera());
    std::weak_ptr<KWLBroadcastContainerViewController> weak = weakAs<KWLBroadcastContainerViewController>();
    advacnedDumakuVC_->danmakuClikedResponse([weak](const std::shared_ptr<KWLUser>& user) {
      // A paid bubble shows the card without the room's context.
      if (weak.lock() && user) KWLProfileCardView::showProfileCardWithUser(user, nullptr);
    });
  }
  return advacnedDumakuVC_;
}

std::shared_ptr<ui::Button> KWLBroadcastContainerViewController::makeIconButton(const char* image,
                                                                                std::function<void()> action) {
  // The origin is a placeholder, and setupWidgets() gives each button its place. The action must
  // not be empty, because calling an empty std::function throws. It should hold the overlay
  // weakly, as the overlay owns the button and the button owns the action.
  auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 38, 38});
  button->setImage(ui::Image::named(image));
  button->addAction(ui::ControlEvent::TouchUpInside, [action = std::move(action)](ui::Control&) { action(); });
  return button;
}

ui::Button& KWLBroadcastContainerViewController::infoBtn() {
  if (!infoBtn_) {
    std::weak_ptr<KWLBroadcastContainerViewController> weak = weakAs<KWLBroadcastContainerViewController>();
    infoBtn_ = makeIconButton("live_info", [weak] {
      if (auto self = weak.lock()) self->showBroadcastDetailView();
    });
  }
  return *infoBtn_;
}

ui::Button& KWLBroadcastContainerViewController::chatBtn() {
  if (!chatBtn_) {
    std::weak_ptr<KWLBroadcastContainerViewController> weak = weakAs<KWLBroadcastContainerViewController>();
    chatBtn_ = makeIconButton("live_chat_icon", [weak] {
      if (auto self = weak.lock()) self->showChatViewController();
    });
    chatBtn_->addSubview(chatTipView().sharedAs<ui::View>());
  }
  return *chatBtn_;
}

ui::View& KWLBroadcastContainerViewController::chatTipView() {
  if (!chatTipView_) {
    // The dot spans x = 27 to 37 inside the 38-point chat button, and a radius of 5 makes it a
    // circle. It takes no touches, so a tap on it still counts for the button.
    chatTipView_ = std::make_shared<ui::View>(ui::Rect{27, 9, 10, 10});
    chatTipView_->layer().setCornerRadius(5);
    chatTipView_->setClipsToBounds(true);
    chatTipView_->setBackgroundColor(ui::Color::redColor());
    chatTipView_->setHidden(true);
    chatTipView_->setUserInteractionEnabled(false);
  }
  return *chatTipView_;
}

ui::Button& KWLBroadcastContainerViewController::voteBtn() {
  if (!voteBtn_) {
    std::weak_ptr<KWLBroadcastContainerViewController> weak = weakAs<KWLBroadcastContainerViewController>();
    voteBtn_ = makeIconButton("vote_start", [weak] {
      if (auto self = weak.lock()) self->showVoteStartView();
    });
  }
  return *voteBtn_;
}

ui::Button& KWLBroadcastContainerViewController::giftBtn() {
  if (!giftBtn_) {
    std::weak_ptr<KWLBroadcastContainerViewController> weak = weakAs<KWLBroadcastContainerViewController>();
    giftBtn_ = makeIconButton("custom_gift_icon", [weak] {
      auto self = weak.lock();
      if (!self) return;
      // The custom gifts this broadcaster received, presented over the live screen.
      auto records = std::make_shared<KWLCustomGiftRecordViewController>(KWLCustomGiftRecordViewController::kReceivedType);
      records->setIsPresent(true);
      self->presentViewController(records, true);
    });
    // Decided once, when the button is made; a later change of the user does not show it. It is
    // the leftmost of the row, so hiding it leaves no gap between the others.
    const auto user = KWLUtility::currentUser();
    giftBtn_->setHidden(!(user && user->hasCustomedGift().value_or(false)));
  }
  return *giftBtn_;
}

void KWLBroadcastContainerViewController::setupWidgets() {
  auto& areas = *orienSupportView_;
  auto& root = *view();
  std::weak_ptr<KWLBroadcastContainerViewController> weak = weakAs<KWLBroadcastContainerViewController>();

  // 1. Top shadow along the top of the full-screen area, its natural height.
  topShadowView_ = std::make_shared<ui::ImageView>(ui::Rect{});
  topShadowView_->setImage(ui::Image::named("top-shadow"));
  // Without the image the shadow gets a height of 90, which avoids dereferencing a null image.
  const double shadowHeight = topShadowView_->image() ? topShadowView_->image()->size().height : 90;
  topShadowView_->setFrame({0, 0, areas.fullScreenArea().bounds().width(), shadowHeight});
  topShadowView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
  topShadowView_->setUserInteractionEnabled(false);
  areas.fullScreenArea().addSubview(topShadowView_);

  // 2. The double-tap hint, centred at the bottom of the top area, transparent at rest.
  switchCameraTipLabel_ = std::make_shared<ui::Label>(ui::Rect{});
  switchCameraTipLabel_->setFont(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")));
  switchCameraTipLabel_->setTextColor(ui::Color::whiteColor());
  switchCameraTipLabel_->setTextAlignment(ui::TextAlignment::Center);
  switchCameraTipLabel_->setAlpha(0);
  switchCameraTipLabel_->setText(KWLUtility::KWLLocalizedString("双击切换摄像头"));
  {
    auto& area = areas.topInfoArea();
    // Measured after the font and text are set, because the centred frame depends on the resulting
    // size. The flexible side and top margins then keep it centred at the bottom when the area
    // changes.
    const auto size = switchCameraTipLabel_->sizeThatFits({area.bounds().width(), 20});
    switchCameraTipLabel_->setFrame({(area.bounds().width() - size.width) / 2, area.bounds().height() - size.height,
                                     size.width, size.height});
    switchCameraTipLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                                               ui::Autoresizing::FlexibleRightMargin |
                                               ui::Autoresizing::FlexibleTopMargin);
    area.addSubview(switchCameraTipLabel_);
  }

  // 3. Status strip: 200 x 20 at the left of the top area, centred vertically.
  liveInfoView_ = std::make_shared<KWLLiveTopInfoView>(ui::Rect{}, 2, std::vector<std::string>{});
  {
    auto& area = areas.topInfoArea();
    liveInfoView_->setFrame({0, (area.bounds().height() - 20) / 2, 200, 20});
    area.addSubview(liveInfoView_);
  }

  // 4. Top sponsors: an avatar opens its card, the rest of the strip the ranking.
  sponsorsRankView_ = KWLSponsorsRankView::initWithFrame(
      {}, {},
      [weak](const std::shared_ptr<KWLUser>& user) {
        if (auto self = weak.lock()) self->showProfileCardWithUser(user);
      },
      [weak] {
        if (auto self = weak.lock()) self->showRankViewController();
      });
  sponsorsRankView_->setHidden(true);
  pin(*sponsorsRankView_, areas.sponsorArea());

  // 5. Personal link, with the placeholder until the logo loads.
  externalLinkBtn_ = std::make_shared<ui::Button>(ui::Rect{});
  externalLinkBtn_->layer().setCornerRadius(15);
  externalLinkBtn_->setClipsToBounds(true);
  {
    const auto placeholder = ui::Image::named("icon_externalBoardcast_default");
    externalLinkBtn_->setImage(placeholder);
    const auto user = KWLUtility::currentUser();
    const auto& link = user ? user->externalLink() : nullptr;
    // Each step may be missing: no user, no link, no logo or no address. In those cases the
    // placeholder set above stays.
    if (link && link->logo_media() && link->logo_media()->imageURL()) {
      externalLinkBtn_->setImageWithURL(*link->logo_media()->imageURL(), ui::ControlStates::Normal, placeholder);
    }
  }
  externalLinkBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->externalLinkBtnClicked();
  });
  pin(*externalLinkBtn_, areas.outLinkArea());

  // 6. User-enter banner, waiting left of its area.
  userEnterView_ = KWLUserEnterView::make();
  {
    auto& area = areas.UserEnterArea();
    const auto size = userEnterView_->preferredSize();
    // Placed outside the left edge and transparent, so nothing shows until the banner is given a
    // comment.
    userEnterView_->setFrame({-202, 0, size.width, area.bounds().height()});
    userEnterView_->setAlpha(0);
    area.addSubview(userEnterView_);
  }
  userEnterView_->setDelegate(weakAs<KWLBroadcastCommentCellDelegate>());

  // 7. Broadcast-wide banner: while it runs, the close and link buttons step aside.
  danmuBroadcastView_ = KWLDanmuBroadcastView::make(areas.marqueeAreaView().bounds());
  pin(*danmuBroadcastView_, areas.marqueeAreaView());
  danmuBroadcastView_->animationStart([weak] {
    if (auto self = weak.lock()) {
      // The areas are hidden and not the buttons. closeButton_ has its own hidden flag, set by
      // hideCloseButton(), and toggling that here would reveal the button at the end of a banner
      // even before the broadcast has started.
      self->orienSupportView_->closeButtonArea().setHidden(true);
      self->orienSupportView_->outLinkArea().setHidden(true);
    }
  });
  danmuBroadcastView_->animationCompleted([weak] {
    if (auto self = weak.lock()) {
      self->orienSupportView_->closeButtonArea().setHidden(false);
      self->orienSupportView_->outLinkArea().setHidden(false);
    }
  });

  // 8. Comment list, as wide as the comment column.
  commentViewController_ = std::make_shared<KWLCommentTableViewController>();
  addChildViewController(commentViewController_);
  {
    auto& area = areas.commentArea();
    // The width comes from the shared comment metrics and stays fixed; only the height follows the
    // area.
    commentViewController_->view()->setFrame(
        {0, 0, KWLCommentUIMark::shareInstance().commentUIWidth(), area.bounds().height()});
    commentViewController_->view()->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    area.addSubview(commentViewController_->view());
  }
  // The same delegate serves the list and the user-enter banner, so taps in both arrive at
  // commentCellShowCard() and commentCellSkipURL().
  commentViewController_->setCommentTableCellDelegate(weakAs<KWLBroadcastCommentCellDelegate>());

  // 9-15 on the root view, above the area view.
  const double W = root.bounds().width(), H = root.bounds().height();
  muteButton_ = std::make_shared<ui::Button>(ui::Rect{-4, H - 6 - 44, 44, 44});
  muteButton_->setImage(ui::Image::named("icon-microphone"), ui::ControlStates::Normal);
  muteButton_->setImage(ui::Image::named("icon-microphone-mute"), ui::ControlStates::Selected);
  muteButton_->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin);
  muteButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->muteButtonAction();
  });
  root.addSubview(muteButton_);

  // Flexible top and left margins keep the distance to the right and bottom edges, so these
  // controls stay in their corner after a rotation.
  const auto corner = ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleLeftMargin;
  // The row is built from right to left, each frame derived from the one before, so the order
  // matters. For a 375 x 667 root the x positions are 331 for info, 283 for chat, 235 for vote and
  // 187 for gifts, with y = 619.
  infoBtn().setFrame({W - 6 - 38, H - 10 - 38, 38, 38});
  chatBtn().setFrame({infoBtn().frame().x() - 10 - 38, infoBtn().frame().y(), 38, 38});
  voteBtn().setFrame({chatBtn().frame().x() - 10 - 38, chatBtn().frame().y(), 38, 38});
  giftBtn().setFrame({voteBtn().frame().x() - 10 - 38, infoBtn().frame().y(), 38, 38});
  for (auto* button : {&infoBtn(), &chatBtn(), &voteBtn(), &giftBtn()}) {
    button->setAutoresizingMask(corner);
    root.addSubview(button->sharedAs<ui::View>());
  }

  // 14. Viewer count, right-aligned, its natural size, 45 above the microphone's centre.
  peopleButton_ = std::make_shared<ui::Button>(ui::Rect{});
  peopleButton_->setImage(ui::Image::named("live_people_icon"));
  peopleButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
  peopleButton_->setTitleEdgeInsets({0, 5, 0, -5});
  peopleButton_->titleLabel().setFont(KWLConfig::baseFontWithSize(14, KWLConfig::fontWeight("Medium")));
  peopleButton_->setTitleColor(ui::Color::whiteColor());
  peopleButton_->setTitle("0");
  peopleButton_->setUserInteractionEnabled(false);
  {
    const double width = 110, height = 24;
    // Uses the microphone's frame, which must be set first. At 375 x 667 its centre is y = 639, so
    // the count is centred at 594 and its frame starts at (253, 582). The size is fixed at 110 x
    // 24; right alignment lets longer counts grow to the left.
    const double centreY = muteButton_->frame().midY() - 45;
    peopleButton_->setFrame({W - 12 - width, centreY - height / 2, width, height});
    peopleButton_->setAutoresizingMask(corner);
  }
  root.addSubview(peopleButton_);

  // 15. Hearts rise from a 5 x 5 point above the right-hand buttons.
  heartView_ = std::make_shared<KWLThumbUpEmitterView>(ui::Rect{W - 20 - 5, H - 80 - 5, 5, 5});
  heartView_->setAutoresizingMask(corner);
  // The emitter is only decoration; without this it could claim touches meant for the preview.
  heartView_->setUserInteractionEnabled(false);
  root.addSubview(heartView_);

  // 16. Close button, hidden until the broadcast has started.
  closeButton_ = std::make_shared<ui::Button>(ui::Rect{});
  closeButton_->setImage(ui::Image::named("live_btn_close"));
  closeButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->closeButtonAction();
  });
  closeButton_->setHidden(true);
  pin(*closeButton_, areas.closeButtonArea());

  // 17. Vote panel, display only, hidden until a broadcast carries a vote.
  votingVC_ = std::make_shared<KWLVotingController>();
  // Turned off before pin() asks for the view, so the panel is already display-only when its view
  // is made.
  votingVC_->setCanVote(false);
  addChildViewController(votingVC_);
  pin(*votingVC_->view(), areas.voteArea());
  votingVC_->view()->setHidden(true);
}

void KWLBroadcastContainerViewController::setupVoteGuide() {
  auto& prefs = KWLPreferences::sharedInstance();
  // A missing key counts as zero, so the guide shows until the key is stored at the end of this
  // method. It is stored when the guide is put up, not when it is dismissed, so the guide is
  // offered once.
  if (prefs.KWLDisableBroadcastVoteGuideKey().value_or(0) != 0) return;
  // Covers the whole root, so while it is up touches beside the root's other controls land on the
  // guide and not on the preview.
  voteGuideBtn_ = std::make_shared<ui::Button>(view()->bounds());
  voteGuideBtn_->setImage(ui::Image::named(voteGuideImageName()), ui::ControlStates::Normal);
  voteGuideBtn_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  std::weak_ptr<KWLBroadcastContainerViewController> weak = weakAs<KWLBroadcastContainerViewController>();
  voteGuideBtn_->addAction(ui::ControlEvent::TouchDown, [weak](ui::Control&) {
    auto self = weak.lock();
    if (!self || !self->voteGuideBtn_) return;
    self->voteGuideBtn_->removeFromSuperview();
    self->voteGuideBtn_.reset();
  });
  // Directly above the area view: the controls on the root view stay above the guide.
  view()->insertSubviewAbove(voteGuideBtn_, orienSupportView_.get());
  prefs.setKWLDisableBroadcastVoteGuideKey(1);
}

void KWLBroadcastContainerViewController::viewDidLayoutSubviews() {
  const auto& bounds = view()->bounds();
  // Once the view is wider than it is high the guide goes for good: turning back does not restore
  // it, because the key is already stored.
  if (voteGuideBtn_ && bounds.width() > bounds.height()) {
    voteGuideBtn_->removeFromSuperview();
    voteGuideBtn_.reset();
  }
  orienSupportView_->setFrame(bounds);
  KWLBaseViewController::viewDidLayoutSubviews();
}

void KWLBroadcastContainerViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  // The status bar belongs to the application, not to this screen, so viewWillDisappear() has to
  // bring it back.
  ui::Application::shared().setStatusBarHidden(true);
}

void KWLBroadcastContainerViewController::viewWillDisappear(bool animated) {
  KWLBaseViewController::viewWillDisappear(animated);
  ui::Application::shared().setStatusBarHidden(false);
}

// ---------------------------------------------------------------- live screen calls

void KWLBroadcastContainerViewController::hideCloseButton(bool hidden) {
  // closeButton_ is made in viewDidLoad(), and the live screen may call this earlier.
  loadViewIfNeeded();
  closeButton_->setHidden(hidden);
}

void KWLBroadcastContainerViewController::showSwitchCameraTipAnimation() {
  loadViewIfNeeded();
  auto label = switchCameraTipLabel_;
  constexpr double total = kSwitchCameraTipSeconds;
  ui::View::animateKeyframes(total, 0, {}, [label] {
    // Keyframe times are fractions of the total: 0.8 s of fading in, 3 s of rest, then 1 s of
    // fading out. The phases add up to 4.8 s, so a shorter total would push the last keyframe past
    // the end.
    ui::View::addKeyframe(0, 0.8 / total, [label] { label->setAlpha(1); });
    ui::View::addKeyframe((0.8 + 3.0) / total, 1.0 / total, [label] { label->setAlpha(0); });
  });
}

const std::shared_ptr<KWLBroadcastDetailViewController>& KWLBroadcastContainerViewController::broadcastDetailVC() {
  if (!broadcastDetailVC_) {
    // Starts with the current broadcast, or with null when there is no view model. The panel is
    // kept after it is dismissed and reused the next time, so these callbacks are set only once.
    broadcastDetailVC_ = std::make_shared<KWLBroadcastDetailViewController>(
        viewModel_ ? viewModel_->broadcast.get() : nullptr, 1);
    std::weak_ptr<KWLBroadcastContainerViewController> weak = weakAs<KWLBroadcastContainerViewController>();
    broadcastDetailVC_->backgroundTouched([weak] {
      if (auto self = weak.lock()) self->dismissBroadcastDetailView();
    });
    broadcastDetailVC_->setDetailButtonTouchDown([weak](unsigned long kind) {
      auto self = weak.lock();
      if (self && self->detailButtonTouchDown_) self->detailButtonTouchDown_(kind, true);
    });
    broadcastDetailVC_->setShowUserCard([weak](std::shared_ptr<KWLUser> user) {
      if (auto self = weak.lock()) self->showProfileCardWithUser(user);
    });
  }
  return broadcastDetailVC_;
}

void KWLBroadcastContainerViewController::enableGoPro(bool enable) { broadcastDetailVC()->enableGoPro(enable); }

void KWLBroadcastContainerViewController::showBroadcastDetailView() {
  // The flag is set as soon as the panel is added and cleared only when the slide out has
  // finished, so a tap during either slide does not add the panel twice.
  if (detailShown_) return;
  auto panel = broadcastDetailVC();
  const auto screen = ui::Screen::main().bounds();
  const double W = screen.width(), H = screen.height();
  addChildViewController(panel);
  // The transform is reset before the frame is set, since a frame is not reliable under another
  // transform. The panel rests one screen height below, at y = H, and the animation moves it up by
  // H to y = 0.
  panel->view()->setTransform(ui::AffineTransform::identity());
  panel->view()->setFrame({0, H, W, H});
  view()->addSubview(panel->view());
  detailShown_ = true;
  std::weak_ptr<KWLBroadcastContainerViewController> weak = weakAs<KWLBroadcastContainerViewController>();
  ui::View::animate(
      kDetailSlideSeconds, [panel, H] { panel->view()->setTransform(ui::AffineTransform::translation(0, -H)); },
      [weak](bool) {
        auto self = weak.lock();
        if (!self || !self->broadcastDetailVC_) return;
        // Details and viewers are refreshed after the slide. The panel is reused, so until then it
        // may show what it held before.
        self->broadcastDetailVC_->updateBroadcast(self->viewModel_ ? self->viewModel_->broadcast.get() : nullptr);
        self->broadcastDetailVC_->loadBroadcastViewersWithURL(std::nullopt);
      });
}

void KWLBroadcastContainerViewController::dismissBroadcastDetailView() {
  if (!broadcastDetailVC_ || !detailShown_) return;
  auto panel = broadcastDetailVC_;
  std::weak_ptr<KWLBroadcastContainerViewController> weak = weakAs<KWLBroadcastContainerViewController>();
  ui::View::animate(
      kDetailSlideSeconds, [panel] { panel->view()->setTransform(ui::AffineTransform::identity()); },
      [weak, panel](bool) {
        // The panel is captured strongly, so it is detached even if the overlay has gone in the
        // meantime. Both removals undo the steps of showBroadcastDetailView(), which adds the
        // panel again next time.
        panel->view()->removeFromSuperview();
        panel->removeFromParentViewController();
        if (auto self = weak.lock()) self->detailShown_ = false;
      });
}

// ---------------------------------------------------------------- actions

void KWLBroadcastContainerViewController::closeButtonAction() {
  // Only sends the request; the overlay does not remove itself and leaves the closing to whoever
  // listens to the subject.
  if (viewModel_) viewModel_->dismissSubject.sendNext(std::nullopt);
}

void KWLBroadcastContainerViewController::muteButtonAction() {
  // Leaves the button alone: the mute subscription updates its selected state.
  if (viewModel_) viewModel_->mute.set(!viewModel_->mute.get());
}

void KWLBroadcastContainerViewController::showChatViewController() {
  // The conversation list belongs to the chat screens, which this build does not have yet.
  foundation::logInfo(kLogName, "the conversation list is not available");
}

void KWLBroadcastContainerViewController::showVoteStartView() {
  auto panel = std::make_shared<KWLVoteStartController>();
  const auto broadcast = viewModel_ ? viewModel_->broadcast.get() : nullptr;
  const auto vote = broadcast ? broadcast->vote() : nullptr;
  // A running vote shows the panel's running notice instead of the start form.
  panel->setVoteEnable(!vote || vote->voteStatus() == std::optional<std::string>("finished"));
  panel->setBroadcast(broadcast);
  presentViewController(panel, true);
}

void KWLBroadcastContainerViewController::externalLinkBtnClicked() {
  const auto user = KWLUtility::currentUser();
  const auto& link = user ? user->externalLink() : nullptr;
  if (link) {
    // An existing link with an empty address does nothing and still returns, so the editor branch
    // is reached only when the user has no link at all.
    if (link->url() && !link->url()->empty()) ui::Application::shared().openURL(*link->url());
    return;
  }
  // The personal-link editor belongs to the profile screens, which this build does not
  // have yet.
  foundation::logInfo(kLogName, "the personal-link editor is not available");
}

void KWLBroadcastContainerViewController::showProfileCardWithUser(const std::shared_ptr<KWLUser>& user) {
  if (!user) return;
  // This overlay is the broadcaster's own: the card offers them the room's timed mute.
  const auto broadcast = viewModel_ ? viewModel_->broadcast.get() : nullptr;
  // Without a broadcast the card gets an empty id and still opens.
  KWLProfileCardView::showProfileCardWithUser(user, broadcast ? broadcast->broadcastID() : std::nullopt, true, true,
                                              nullptr);
}

void KWLBroadcastContainerViewController::showRankViewController() {
  const auto broadcast = viewModel_ ? viewModel_->broadcast.get() : nullptr;
  auto screen = KWLShellHooks::makeSponsorsPage(broadcast ? broadcast->user() : nullptr, {true, false});
  // The page comes from a hook that may give nothing; then the tap is only logged, as a navigation
  // controller needs a root screen.
  if (!screen) return foundation::logInfo(kLogName, "no sponsor board is installed");
  auto navigation = std::make_shared<KWLBaseNavigationController>(screen);
  presentViewController(navigation, true);
}

void KWLBroadcastContainerViewController::commentCellShowCard(const std::shared_ptr<KWLUser>& user) {
  showProfileCardWithUser(user);
}

void KWLBroadcastContainerViewController::commentCellSkipURL(const std::string& url) {
  // The room's own router: a server's line never starts a purchase or leaves the room.
  KWLShellHooks::broadcastSkipURL(url, sharedAs<ui::ViewController>());
}
