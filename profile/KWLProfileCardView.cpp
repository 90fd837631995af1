/*
 * Runs the one shared profile card, an overlay on the key window. The static show calls store
 * where the card was opened from, draw the user they were given and slide the card in, while
 * readShownUser fetches a newer copy. Callbacks of the subviews arrive here, send requests and
 * redraw from user_. showGeneration_ rejects replies meant for an earlier showing; actionsStarted_
 * and the pending flags keep a read from undoing a newer follow or block. Closing goes through
 * finishHide, which has to run before another card can appear.
 */
#include "profile/KWLProfileCardView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/core/KWLShellHooks.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLBaseViewController.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/profile/KWLFollowshipSetting.h"
#include "models/wallet/KWLAgencyRelation.h"
#include "network/KWLNetworkingManager+User.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "profile/KWLProfileNotifications.h"
#include "profile/card/KWLAvatarViewController.h"
#include "profile/card/KWLProfileScrollView.h"
#include "sharing/KWLShareActivityViewController.h"

namespace {

constexpr const char* kLog = "profile card";
constexpr double kTop = 50;
constexpr double kUserHeight = 158;
// Where the top bar and the user area end: 50 + 158 = 208.
constexpr double kListTop = 208;
// Height without the sponsor strip and the bottom buttons, which add 50 and 55: a full card is 355
// high, a card without either 250.
constexpr double kBaseHeight = 250;
constexpr double kSponsorHeight = 50;
constexpr double kBottomHeight = 55;

std::string text(const char* key) { return KWLUtility::KWLLocalizedString(key); }

std::string formatted(std::string format, const std::string& value) {
  // The value goes in first, then the doubled percent sign shrinks to one: "%@%%" with "12.5"
  // gives "12.5%". One occurrence of each is handled, and a text without them comes back
  // unchanged.
  const auto at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, value);
  const auto percent = format.find("%%");
  if (percent != std::string::npos) format.replace(percent, 2, "%");
  return format;
}

std::string ratioText(double ratio) {
  char buffer[32];
  // %g drops trailing zeros and keeps six significant digits: 30 prints as "30", 12.5 as "12.5".
  std::snprintf(buffer, sizeof buffer, "%g", ratio);
  return buffer;
}

// An absent id becomes an explicit null, so the key stays in the request or notification.
foundation::Value idOrNull(const std::optional<std::int64_t>& id) {
  return id ? foundation::Value(*id) : foundation::Value(nullptr);
}

}  // namespace

// ---- Class methods.

const std::shared_ptr<KWLProfileCardView>& KWLProfileCardView::shareInstance() {
  // Held through a pointer that is not deleted, so the card is not torn down while statics are
  // destroyed at exit. setup() runs after make_shared because it calls shared_from_this(), which
  // has no owner to share inside the constructor.
  static const auto* card = new std::shared_ptr<KWLProfileCardView>([] {
    auto made = std::make_shared<KWLProfileCardView>();
    made->setup();
    return made;
  }());
  return *card;
}

std::shared_ptr<KWLProfileCardView> KWLProfileCardView::current() {
  const auto& card = shareInstance();
  // Null while no card is up, although the shared card itself goes on existing. From the start of
  // a hide until its animation ends the card still counts as shown.
  return card->isShow_ ? card : nullptr;
}

bool KWLProfileCardView::permissionWithUser(const std::shared_ptr<KWLUser>& user) {
  // A user without a permission list counts as lacking the permission. The answer decides two
  // things: the flag the bottom buttons are drawn with and whether the settings sheet has a ban
  // row.
  if (!user || !user->userPermissions()) return false;
  const auto& p = *user->userPermissions();
  return std::find(p.begin(), p.end(), "blacklist_user") != p.end();
}

void KWLProfileCardView::setupShowSendMessageButtonWithUser(const std::shared_ptr<KWLUser>& user) {
  shareInstance()->isShowSendMessage_ = permissionWithUser(user);
}

void KWLProfileCardView::showWith(std::shared_ptr<KWLUser> user, const Context& context) {
  const auto& card = shareInstance();
  // Clearing comes first because it resets the very fields set below. The flags must be in place
  // before the card is shown, since makeWindowIfNeeded picks the screen from them.
  card->extraInfoClear();
  card->isInBroadCast_ = context.isInBroadcast;
  card->isBoradCastUser_ = context.isBroadcastUser;
  card->broadcastID_ = context.broadcastID;
  card->isOrientation_ = context.orientation;
  card->chatGroupOwnerID_ = context.ownerID;
  card->cvsID_ = context.conversationID;
  setupShowSendMessageButtonWithUser(user);
  card->showProfileCardWithUser(user);
}

void KWLProfileCardView::showProfileCardWithUser(std::shared_ptr<KWLUser> user, std::function<void()>) {
  showWith(std::move(user), {});
}

void KWLProfileCardView::showProfileCardWithUser(std::shared_ptr<KWLUser> user, std::optional<std::int64_t> broadcastID,
                                                 bool isInBroadcast, bool isBroadcastUser, std::function<void()>) {
  // Fields the caller does not name keep the defaults of Context, and showWith copies those too,
  // so nothing of the previous opening remains.
  Context context;
  context.broadcastID = broadcastID;
  context.isInBroadcast = isInBroadcast;
  context.isBroadcastUser = isBroadcastUser;
  showWith(std::move(user), context);
}

void KWLProfileCardView::showProfileCardWithUser(std::shared_ptr<KWLUser> user, bool shouldOrientation,
                                                 std::function<void()>) {
  Context context;
  context.orientation = shouldOrientation;
  showWith(std::move(user), context);
}

void KWLProfileCardView::showProfileCardWithUser(std::shared_ptr<KWLUser> user, std::optional<std::int64_t> ownerID,
                                                 std::optional<std::int64_t> conversationID, std::function<void()>) {
  Context context;
  context.ownerID = ownerID;
  context.conversationID = conversationID;
  showWith(std::move(user), context);
}

void KWLProfileCardView::hideProfileCardCompletion(std::function<void()> completion) {
  shareInstance()->hideProfileCard(std::move(completion));
}

// ---- Construction and layout.

KWLProfileCardView::KWLProfileCardView() : ui::View(ui::Screen::main().bounds()) {
  setAccessibilityIdentifier("KWLProfileCardView");
  // Starts fully transparent; showing fades it to 70 % black and hiding fades it back.
  setBackgroundColor(ui::Color::white(0, 0));
  setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
}

KWLProfileCardView::~KWLProfileCardView() = default;

void KWLProfileCardView::setup() {
  const auto b = ui::Screen::main().bounds();
  const double W = b.width(), H = b.height();
  // A first frame for the full height of 250 + 50 + 55; layoutOrientation replaces it with one
  // that fits what is visible.
  cardFrame_ = {(W - kCardWidth) / 2, (H - 355) / 2, kCardWidth, 355};
  animationScrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, H, W, H});
  animationScrollView_->setAlwaysBounceVertical(true);
  animationScrollView_->setDelegate(std::dynamic_pointer_cast<ui::ScrollViewDelegate>(shared_from_this()));
  addSubview(animationScrollView_);
  // Covers the whole screen and is added before the card container, so the card lies above it and
  // a tap beside the card closes it.
  tapHideView_ = std::make_shared<ui::View>(ui::Rect{0, 0, W, H});
  tapHideView_->setAccessibilityIdentifier("profilecard.outside");
  // The card owns the recognizer, so a strong capture would be a cycle.
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  cardhideTap_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto card = weak.lock()) card->hideProfileCard();
  });
  tapHideView_->addGestureRecognizer(cardhideTap_);
  animationScrollView_->addSubview(tapHideView_);
  cardContainerView_ = std::make_shared<ui::View>(cardFrame_);
  cardContainerView_->setBackgroundColor(KWLConfig::defaultWhiteColor());
  cardContainerView_->layer().setCornerRadius(8);
  cardContainerView_->setClipsToBounds(true);
  animationScrollView_->addSubview(cardContainerView_);

  auto self = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  topContainerView_ = std::make_shared<KWLProfileCardTopView>(ui::Rect{0, 0, kCardWidth, kTop});
  topContainerView_->setDelegate(std::static_pointer_cast<KWLProfileCardTopDelegate>(self));
  cardContainerView_->addSubview(topContainerView_);
  centerContainerView_ = std::make_shared<KWLProfileCardUserView>(ui::Rect{0, kTop, kCardWidth, kUserHeight});
  centerContainerView_->setDelegate(std::static_pointer_cast<KWLProfileCardUserDelegate>(self));
  cardContainerView_->addSubview(centerContainerView_);
  buttonContainerView_ = std::make_shared<KWLProfileCardListView>(ui::Rect{0, kListTop, kCardWidth, H - 103});
  buttonContainerView_->setup();
  buttonContainerView_->setDelegate(std::static_pointer_cast<KWLProfileCardListDelegate>(self));
  cardContainerView_->addSubview(buttonContainerView_);
  sponorContainerView_ = std::make_shared<KWLProfileCardSponorView>(ui::Rect{0, kBaseHeight, kCardWidth, kSponsorHeight});
  sponorContainerView_->setDelegate(std::static_pointer_cast<KWLProfileCardSponorDelegate>(self));
  cardContainerView_->addSubview(sponorContainerView_);
  // 300 is 250 + 50, just below a visible sponsor strip; layoutOrientation moves the buttons up
  // when there is none.
  followingButtonContainerView_ =
      std::make_shared<KWLProfileCardBottomView>(ui::Rect{0, 300, kCardWidth, kBottomHeight});
  followingButtonContainerView_->setDelegate(std::static_pointer_cast<KWLProfileCardBottomDelegate>(self));
  cardContainerView_->addSubview(followingButtonContainerView_);
}

bool KWLProfileCardView::isOrientationPortrait() {
  // An unknown orientation counts as portrait, so the card has a layout before the device has
  // reported one.
  const auto o = ui::Device::current().orientation();
  return o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::Unknown;
}

namespace {
bool isLandscape() {
  // Not the opposite of isOrientationPortrait: an orientation that is neither falls through both
  // tests, and showTabelView then keeps the card's current frame.
  const auto o = ui::Device::current().orientation();
  return o == ui::InterfaceOrientation::LandscapeLeft || o == ui::InterfaceOrientation::LandscapeRight;
}

// The card's root screen: rotating with the interface, or the portrait-only base screen.
class KWLProfileCardRotatingController : public ui::ViewController {
 public:
  ui::InterfaceOrientationMask supportedInterfaceOrientations() const override {
    return ui::InterfaceOrientations::AllButUpsideDown;
  }
  bool shouldAutorotate() const override { return true; }
};
}  // namespace

bool KWLProfileCardView::isOwnUser() const {
  // Both ids are optional, and two missing ones would compare equal; requiring me keeps a
  // signed-out viewer from being taken for the owner of the card.
  const auto me = KWLUtility::currentUserId();
  return user_ && me && user_->userID() == me;
}

std::shared_ptr<ui::ViewController> KWLProfileCardView::rootViewController() const { return overlayController_; }

void KWLProfileCardView::makeWindowIfNeeded() {
  // The controller lives until finishHide drops it, so the choice below holds for one showing. A
  // card opened in a room or with orientation support gets the screen that may rotate.
  if (overlayController_) return;
  const auto b = ui::Screen::main().bounds();
  if (isOrientation_ || isInBroadCast_) {
    overlayController_ = std::make_shared<KWLProfileCardRotatingController>();
  } else {
    overlayController_ = std::make_shared<KWLBaseViewController>();
  }
  auto view = overlayController_->view();
  view->setBackgroundColor(ui::Color::clearColor());
  view->setFrame(b);
  view->setAccessibilityIdentifier("profilecard.window");
}

void KWLProfileCardView::putOverlayOnTop() {
  auto* window = ui::Application::shared().keyWindow();
  // Without a key window the card stays unattached. A view already in this window is just raised,
  // not added a second time.
  if (!window || !overlayController_) return;
  auto view = overlayController_->view();
  if (view->superview() != window) window->addSubview(view);
  window->bringSubviewToFront(view.get());
}

void KWLProfileCardView::layoutSubviews() {
  const auto b = ui::Screen::main().bounds();
  setFrame(b);
  if (auto root = rootViewController()) root->view()->setFrame(b);
  // Layout can be asked for before setup has built the subviews.
  if (!animationScrollView_) return;
  // While the card slides, its frame belongs to the animation. At rest the width and height follow
  // the screen and y is kept, so a layout pass does not move a card waiting below the edge.
  if (!animationScrollView_->hasAnimations()) animationScrollView_->setFrame({0, animationScrollView_->frame().y(), b.width(), b.height()});
  tapHideView_->setFrame(b);
  layoutOrientation();
}

// Works out the card's height from the parts that are visible, centres the card, refreshes its
// contents and, with a list open, puts the enlarged frames over the normal ones. It runs on layout
// passes as well as after a user reply, so repeated calls with the same state have to give the
// same frames.
void KWLProfileCardView::layoutOrientation() {
  const auto b = ui::Screen::main().bounds();
  const double W = b.width(), H = b.height();
  const bool portrait = isOrientationPortrait();
  double S = 0, M = 15;
  if (portrait) {
    sponorContainerView_->setHidden(sponsorsArray_.empty());
    // The strip takes room when there are sponsors and the screen is upright. M is the margin an
    // open list leaves, split between top and bottom.
    S = sponsorsArray_.empty() ? 0 : kSponsorHeight;
    M = 40;
  } else {
    sponorContainerView_->setHidden(true);
  }
  const bool own = isOwnUser();
  followingButtonContainerView_->setHidden(own);
  const double B = own ? 0 : kBottomHeight;
  // With sponsors on somebody else's card C is 250 + 50 + 55 = 355, so at H 667 the card starts at
  // y 156. The viewer's own card without sponsors is 250 high.
  const double C = kBaseHeight + S + B;
  cardFrame_ = {(W - kCardWidth) / 2, (H - C) / 2, kCardWidth, C};
  cardContainerView_->setFrame(cardFrame_);
  // Anchored to the lower edge: y is 300 with the sponsor strip and 250 without it.
  followingButtonContainerView_->setFrame({0, C - kBottomHeight, kCardWidth, B});
  sponorContainerView_->setFrame({0, kBaseHeight, kCardWidth, S});
  // Worked out again because finishHide clears the flag, also when it makes way for the next card;
  // updateData below passes it to the bottom view.
  setupShowSendMessageButtonWithUser(user_);
  updateData();
  auto list = buttonContainerView_->frame();
  // An open list keeps its enlarged frame through a rotation or a user reply. For an upright
  // screen the numbers match showTabelView: y 20 and height H - 40.
  if (isShowScrollView_) {
    sponorContainerView_->setHidden(true);
    followingButtonContainerView_->setHidden(true);
    cardContainerView_->setFrame({cardFrame_.x(), M / 2, kCardWidth, H - M});
    buttonContainerView_->setFrame({list.x(), 58, list.width(), H - M - 58});
    return;
  }
  centerContainerView_->setHidden(false);
  // Undoes the zero scale that showTabelView leaves on the user area.
  centerContainerView_->setTransform(ui::AffineTransform::identity());
  if (portrait) sponorContainerView_->setHidden(false);
  buttonContainerView_->setFrame({list.x(), kListTop, list.width(), C - kListTop});
}

void KWLProfileCardView::updateData() {
  if (!user_) return;
  topContainerView_->cardTopViewInfo(user_);
  centerContainerView_->cardUserViewInfo(user_);
  buttonContainerView_->cardListViewInfo(user_);
  // For a blocked user the lists are taken off the card; a user whose blocking state is unknown
  // counts as not blocked.
  buttonContainerView_->setHidden(user_->isBlocking().value_or(false));
  sponorContainerView_->cardSponorInfo(sponsorsArray_);
  followingButtonContainerView_->cardBottomViewInfo(user_, isShowSendMessage_);
}

// The part of updateData that a block or unblock changes, without handing the user to the top and
// centre views again.
void KWLProfileCardView::setupSomeUI() {
  if (!user_) return;
  followingButtonContainerView_->cardBottomViewInfo(user_, isShowSendMessage_);
  buttonContainerView_->setHidden(user_->isBlocking().value_or(false));
}

// Without this, ids of the last room or group would follow the card to its next showing: a kept
// broadcastID_ would go out with a mute, and a kept chatGroupOwnerID_ could offer removal from a
// group. finishHide does not reset these ids.
void KWLProfileCardView::extraInfoClear() {
  isInBroadCast_ = false;
  isBoradCastUser_ = false;
  isShowSendMessage_ = false;
  isShowScrollView_ = false;
  isOrientation_ = false;
  broadcastID_.reset();
  chatGroupOwnerID_.reset();
  cvsID_.reset();
  if (buttonContainerView_) buttonContainerView_->hideProfileScrollView();
}

// ---- Showing and hiding.

void KWLProfileCardView::showProfileCardWithUser(const std::shared_ptr<KWLUser>& user) {
  if (!user) return;
  user_ = user;
  makeWindowIfNeeded();
  if (!superview()) {
    if (auto root = rootViewController()) root->view()->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
  }
  // One card at a time: the shown one is hidden first and this method is entered again from the
  // completion, when isShow_ is false and the old screen is gone.
  if (isShow_) {
    std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
    hideProfileCard([weak, user] {
      if (auto card = weak.lock()) card->showProfileCardWithUser(user);
    });
    return;
  }
  const bool rotate = isOrientation_ || isInBroadCast_;
  // Posted before the overlay is raised, so listeners learn whether this showing may rotate before
  // the card slides in.
  foundation::NotificationCenter::defaultCenter().post(KWLProfilecardShouldRotateNotification, nullptr,
                                                       foundation::Value{{"rotate", rotate}});
  isShow_ = true;
  // A request left over from an earlier showing must not keep the buttons of this one blocked.
  followPending_ = notificationPending_ = blockPending_ = false;
  putOverlayOnTop();

  // Raised before the read, which captures the new number; replies to earlier reads then no longer
  // match.
  ++showGeneration_;
  rereadWanted_ = false;
  readShownUser();
  // Draws the user passed in without waiting for the server, so the card does not slide in with
  // the previous user's details.
  updateData();
  layoutOrientation();

  const auto b = ui::Screen::main().bounds();
  const double W = b.width(), H = b.height();
  // Starts one screen height down with no leftover inset or offset. The slide overshoots to -20 in
  // 0.4 s, drops to 10 and settles at 0 in 0.2 s each, 0.8 s altogether.
  animationScrollView_->setFrame({0, H, W, H});
  animationScrollView_->setContentInset({});
  animationScrollView_->setContentOffset({0, 0});
  std::weak_ptr<ui::ScrollView> scroll = animationScrollView_;
  ui::View::animate(
      0.4,
      [&] {
        animationScrollView_->setFrame({0, -20, W, H});
        setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.7));
      },
      [scroll, W, H](bool) {
        // The later steps hold the scroll view weakly, since they run when the animation before
        // them has ended and must not prolong its life.
        auto s = scroll.lock();
        if (!s) return;
        ui::View::animate(
            0.2, [&] { s->setFrame({0, 10, W, H}); },
            [scroll, W, H](bool) {
              if (auto s2 = scroll.lock()) ui::View::animate(0.2, [&] { s2->setFrame({0, 0, W, H}); });
            });
      });
}

void KWLProfileCardView::readShownUser() {
  if (!user_) return;
  // Both counters are copied when the request leaves. Comparing them with the members in the reply
  // shows whether the card was closed or reopened, or an action was sent, while the read was under
  // way.
  const std::uint64_t generation = showGeneration_, actions = actionsStarted_;
  const auto requested = user_->userID();
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  KWLNetworkingManagerUser::readUserWithUserID(requested).subscribe(
      [weak, generation, actions, requested](const KWLUserTuple& value) {
        auto card = weak.lock();
        if (!card) return;
        // A read for an earlier showing, or for a user no longer shown, changes nothing.
        if (generation != card->showGeneration_ || !card->isShow_) {
          foundation::logInfo(kLog, "dropped a user reply for an earlier showing");
          return;
        }
        const auto& loaded = std::get<0>(value);
        // A reply without a user passes here: its sponsors are still used and the shown user
        // stays.
        if (loaded && loaded->userID() != requested) {
          foundation::logInfo(kLog, "dropped a user reply for another user");
          return;
        }
        // Stored even when the user below is dropped as outdated; the layout at the end needs the
        // new list to size the strip.
        card->sponsorsArray_ = std::get<1>(value);
        if (loaded && actions != card->actionsStarted_) {
          // A follow, bell or block was sent after this read: the user it carries may predate
          // it, and would undo what the card shows of it. The card reads the user again once
          // its requests have ended.
          foundation::logInfo(kLog, "dropped a user reply sent before a follow or block");
          // Example: the read left at count 4 and a follow raised it to 5. The reply's user is set
          // aside, and the next read starts when followPending_ falls, or at once if the follow
          // has already ended.
          card->rereadWanted_ = true;
          card->readAgainIfIdle();
        } else if (loaded) {
          // The shown user becomes a different object here, which is why replies to actions
          // compare pointers before they redraw.
          card->user_ = loaded;
        }
        // Also calls updateData, so contents and height change together.
        card->layoutOrientation();
      },
      [](const rx::Error&) {});
}

void KWLProfileCardView::readAgainIfIdle() {
  // Each finished follow, bell or block request calls this after clearing its own flag, and the
  // last one to end lets the read go. Clearing rereadWanted_ first makes one wish lead to one
  // read.
  if (!rereadWanted_ || !isShow_ || followPending_ || notificationPending_ || blockPending_) return;
  rereadWanted_ = false;
  readShownUser();
}

void KWLProfileCardView::hideProfileCard(std::function<void()> completion) {
  const auto b = ui::Screen::main().bounds();
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  // Just the slide happens here; isShow_ stays true until finishHide runs at the end of the
  // animation.
  ui::View::animate(
      0.3,
      [&] {
        animationScrollView_->setFrame({0, b.height(), b.width(), b.height()});
        setBackgroundColor(ui::Color::white(0, 0));
      },
      [weak, completion](bool) {
        if (auto card = weak.lock()) card->finishHide(completion);
      });
}

void KWLProfileCardView::finishHide(std::function<void()> completion) {
  // A pull leaves the scroll view pulled; the next card starts from rest.
  animationScrollView_->stopScrolling();
  animationScrollView_->setContentInset({});
  animationScrollView_->setContentOffset({0, 0});
  removeFromSuperview();
  // Dropping the controller makes makeWindowIfNeeded choose afresh for the next showing.
  if (overlayController_) {
    overlayController_->view()->removeFromSuperview();
    overlayController_.reset();
  }
  followingButtonContainerView_->removePopTip();
  if (percentagePrompt_) percentagePrompt_->removeFromSuperview();
  percentagePrompt_.reset();
  isShow_ = false;
  isShowSendMessage_ = false;
  // A second bump besides the one at showing, so a read still under way is out of date even if no
  // other card follows.
  ++showGeneration_;
  if (isShowScrollView_) buttonContainerView_->showTabelView(false);
  // Has to stay last: the completion may show the next card, which needs isShow_ false and the old
  // controller gone.
  if (completion) completion();
}

// Closes at once, without the slide. The animations are removed before the state is reset, and the
// empty completion means that no other card follows.
void KWLProfileCardView::dismiss() {
  animationScrollView_->removeAllAnimations();
  removeAllAnimations();
  finishHide(nullptr);
}

void KWLProfileCardView::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
  const double y = scrollView.contentOffset().y;
  // The offset is negative when the card is pulled down. An offset of -90, if past the limit,
  // becomes a top inset of 90, which holds the card at that height while hideProfileCard moves it
  // out.
  if (y < -kPullToDismiss) {
    // The card stays where it was let go, then leaves from there.
    scrollView.setContentInset({-y, 0, 0, 0});
    hideProfileCard();
  }
}

void KWLProfileCardView::changeAvatar(const std::optional<std::string>& url) {
  // Concerns the viewer's own picture: a card that is closed or shows somebody else is left alone.
  // The address is first turned into one for a 192 by 192 jpg, and nothing changes when that gives
  // no result.
  if (!url || !isShow_ || !isOwnUser()) return;
  if (auto sized = KWLUtility::imageURL(*url, 1, 192, 192, "jpg")) centerContainerView_->cardUserChangeAvatar(*sized);
}

// ---- The lists.

void KWLProfileCardView::cardListShow(bool shown) {
  if (shown) {
    showTabelView();
  } else {
    hideTabelView();
  }
}

void KWLProfileCardView::showTabelView() {
  // Set before the animation so that a layout pass during it takes the branch for an open list
  // instead of pulling the frames back.
  isShowScrollView_ = true;
  sponorContainerView_->setHidden(true);
  followingButtonContainerView_->setHidden(true);
  const double H = ui::Screen::main().bounds().height();
  // The card grows to nearly the full height: at H 667 upright it runs from 20 to 647, and the
  // list gets 627 - 58 = 569. In landscape it starts at 8 with height H - 15.
  double y = cardFrame_.y(), height = cardFrame_.height();
  if (isLandscape()) {
    y = 8, height = H - 15;
  } else if (isOrientationPortrait()) {
    y = 20, height = H - 40;
  }
  const auto list = buttonContainerView_->frame();
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  ui::View::animate(
      0.3,
      [&] {
        cardContainerView_->setFrame({cardFrame_.x(), y, kCardWidth, height});
        buttonContainerView_->setFrame({list.x(), 58, list.width(), height - 58});
        centerContainerView_->setTransform(ui::AffineTransform::scale(0, 0));
      },
      [weak](bool) {
        auto card = weak.lock();
        // The list state may have ended before the animation did; hiding the user area then would
        // leave a folded card without it.
        if (!card || !card->isShowScrollView_) return;
        card->topContainerView_->cardTopViewTouchEnable(true);
        card->centerContainerView_->setHidden(true);
      });
}

void KWLProfileCardView::hideTabelView() {
  // The viewer's own card has no bottom buttons, so they stay hidden there when the list closes.
  followingButtonContainerView_->setHidden(isOwnUser());
  topContainerView_->cardTopViewTouchEnable(false);
  // Made visible before the animation, so the user area is seen growing back from zero scale.
  centerContainerView_->setHidden(false);
  if (ui::Device::current().orientation() == ui::InterfaceOrientation::Portrait ||
      ui::Device::current().orientation() == ui::InterfaceOrientation::Unknown) {
    sponorContainerView_->setHidden(sponsorsArray_.empty());
  } else if (isLandscape()) {
    sponorContainerView_->setHidden(true);
  }
  const auto list = buttonContainerView_->frame();
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  ui::View::animate(
      0.3,
      [&] {
        cardContainerView_->setFrame(cardFrame_);
        // The list keeps its enlarged height while it moves back; the container clips what reaches
        // below the card.
        buttonContainerView_->setFrame({list.x(), kListTop, list.width(), list.height()});
        centerContainerView_->setTransform(ui::AffineTransform::identity());
      },
      [weak](bool) {
        // Cleared at the end, so until then the card still counts as having its list open.
        if (auto card = weak.lock()) card->isShowScrollView_ = false;
      });
}

void KWLProfileCardView::topCloseAction(ui::Button&) { hideProfileCard(); }
void KWLProfileCardView::topSettingAction(ui::Button&) { settingButtonAction(); }
void KWLProfileCardView::topHideTableView() { buttonContainerView_->showTabelView(false); }

// ---- Actions.

std::shared_ptr<ui::Button> KWLProfileCardView::messageButton() const {
  // Gives shared ownership of the bottom view's button, which requires that the button is itself
  // held by a shared_ptr.
  return std::static_pointer_cast<ui::Button>(followingButtonContainerView_->sendMessageButton().shared_from_this());
}

void KWLProfileCardView::showTopMessage(const std::string& message, std::optional<double> offsetY) {
  auto root = rootViewController();
  // Replies can arrive after the card has closed; there is no view left to show the message on
  // then.
  if (!root) return;
  ui::TopBarMessageOptions options;
  // The test is for presence, so an explicit 0 is kept and 20 stands in when no offset is given.
  options.offsetY = offsetY ? offsetY : std::optional<double>(20);
  ui::TopBarMessage::show(*root->view(), message, options);
}

void KWLProfileCardView::showMessageAlert(const std::string& message) {
  auto alert = ui::AlertView::alert("", message, {}, std::nullopt, {text("确定")});
  alert->show();
}

void KWLProfileCardView::confirm(const std::string& title, const std::string& message, const std::string& okTitle,
                                 std::function<void()> action) {
  auto alert = ui::AlertView::alert(title, message, {}, text("取消"), {okTitle});
  // Index 0 is the cancel button, so the action belongs to 1; other indexes leave everything as it
  // is.
  alert->onClick = [action](ui::AlertView&, long index) {
    if (index == 1 && action) action();
  };
  alert->show();
}

void KWLProfileCardView::postDisturbChange(const std::shared_ptr<KWLUser>& user) {
  // The user must not be null. The notification carries the plain pointer, valid during the post
  // because the caller holds the user; missing states go out as false.
  const auto& setting = user->followshipSetting();
  foundation::NotificationCenter::defaultCenter().post(
      KWLDisturbStatusChangeNotification, user.get(),
      foundation::Value{{"user_id", idOrNull(user->userID())},
                        {"is_following", user->isFollowing().value_or(false)},
                        {"no_disturb", setting && setting->noDisturb().value_or(false)}});
}

void KWLProfileCardView::cardBottomFollowingAction(ui::Button&) { followingAction(); }

void KWLProfileCardView::followingAction() {
  // A second tap while a request is out is ignored; both would otherwise start from the same
  // isFollowing value.
  if (!user_ || followPending_) return;
  followPending_ = true;
  // Marks reads already under way as older than this action.
  ++actionsStarted_;
  // The reply works on this object, even when the card has moved on to another user by then.
  auto user = user_;
  const bool unfollow = user->isFollowing().value_or(false);
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  auto request = unfollow ? KWLNetworkingManagerUser::unfollowUserByUserID(user->userID())
                          : KWLNetworkingManagerUser::followUserByUserID(user->userID(), false);
  request.subscribe(
      [weak, user, unfollow](bool) {
        // The request made decides the new state; the count moves once and never below 0.
        const std::int64_t followers = user->followerNumber().value_or(0);
        user->setIsFollowing(!unfollow);
        // 12 followers become 13 after a follow and 11 after an unfollow; a count of 0 or an
        // unknown one ends at 0 after an unfollow.
        user->setFollowerNumber(unfollow ? std::max<std::int64_t>(0, followers - 1) : followers + 1);
        // A new follow starts with notifications on, in a fresh setting object that replaces an
        // earlier one.
        if (!unfollow) {
          auto setting = std::make_shared<KWLFollowshipSetting>();
          setting->setNoDisturb(false);
          user->setFollowshipSetting(setting);
        }
        // Other lists learn of the change whatever the card shows by now.
        postDisturbChange(user);
        auto card = weak.lock();
        if (!card) return;
        // Cleared before readAgainIfIdle, which returns early while the flag stands.
        card->followPending_ = false;
        card->readAgainIfIdle();
        if (card->user_ == user) card->updateData();
      },
      [weak, user, unfollow](const rx::Error& error) {
        auto card = weak.lock();
        if (!card) return;
        card->followPending_ = false;
        card->readAgainIfIdle();
        if (unfollow && card->user_ == user) card->showTopMessage(KWLNetworkingManager::errorMessage(error));
      });
}

void KWLProfileCardView::cardBottomNotificationAction(ui::Button& bell) {
  if (!user_ || notificationPending_) return;
  notificationPending_ = true;
  ++actionsStarted_;
  // The bell turns at once, ahead of the reply; a failure sets it back.
  bell.setSelected(!bell.isSelected());
  auto user = user_;
  const auto& setting = user->followshipSetting();
  // The wanted value is the opposite of the current one. Without a setting the user counts as not
  // silenced, so the first tap asks for true.
  const bool noDisturb = !(setting && setting->noDisturb().value_or(false));
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  // The same request as a follow, carrying the new flag; the user's isFollowing and follower count
  // stay as they are.
  KWLNetworkingManagerUser::followUserByUserID(user->userID(), noDisturb)
      .subscribe(
          [weak, user, noDisturb](bool) {
            // The setting may be missing, and setNoDisturb needs one to write to.
            if (!user->followshipSetting()) user->setFollowshipSetting(std::make_shared<KWLFollowshipSetting>());
            user->followshipSetting()->setNoDisturb(noDisturb);
            postDisturbChange(user);
            auto card = weak.lock();
            if (!card) return;
            card->notificationPending_ = false;
            card->readAgainIfIdle();
          },
          [weak, user, noDisturb](const rx::Error&) {
            auto card = weak.lock();
            if (!card) return;
            card->notificationPending_ = false;
            card->readAgainIfIdle();
            // The bell goes back to what the user's setting still says.
            if (card->user_ == user) card->followingButtonContainerView_->notificationButton().setSelected(!noDisturb);
          });
}

void KWLProfileCardView::cardBottomSendMessageAction(ui::Button&) {
  // The chat opens over the card, which stays where it is under it.
  auto root = rootViewController();
  auto chat = KWLShellHooks::makeChatScreen(user_, isInBroadCast_);
  // Either may be missing: the hook can return no screen, and the root is gone once the card has
  // closed.
  if (!chat || !root) return foundation::logInfo(kLog, "message button: no chat screen to open");
  root->presentViewController(std::make_shared<ui::NavigationController>(chat), true);
}

void KWLProfileCardView::cardBottomSettingAction(ui::Button&) { settingButtonAction(); }

void KWLProfileCardView::cardUserwatchAvatar() {
  auto root = rootViewController();
  if (!user_ || !root) return;
  // Inside a live room or in landscape the picture turns with the device.
  root->presentViewController(std::make_shared<KWLAvatarViewController>(user_, isOrientation_ || isInBroadCast_), true,
                              nullptr);
}

std::shared_ptr<ui::Button> KWLProfileCardView::domainButton() const {
  return std::static_pointer_cast<ui::Button>(centerContainerView_->domainButton().shared_from_this());
}

void KWLProfileCardView::cardUserDomain() {
  if (!user_) return;
  // The sheet goes over the screen on top, above the card.
  std::shared_ptr<ui::ViewController> top;
  // From the window's root the loop follows the presented screens to the last one; the card's own
  // controller serves when the key window offers no root.
  if (auto* window = ui::Application::shared().keyWindow()) top = window->rootViewController();
  while (top && top->presentedViewControllerShared()) top = top->presentedViewControllerShared();
  if (!top) top = rootViewController();
  if (top) KWLShareActivityViewController::showInViewController(top, user_->shareKvs());
}

void KWLProfileCardView::cardUserWatchLive() {
  // Kept apart from user_, which another showing may replace. The hide comes before the check, so
  // the card closes even when the user has no broadcast.
  auto user = user_;
  hideProfileCard();
  if (!user || !user->liveBroadcastID()) return;
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/readBroadcast", foundation::Value{{"broadcast_id", *user->liveBroadcastID()}},
      [](const foundation::Value& reply) {
        const foundation::Value* data = foundation::findPath(reply, "data.broadcast");
        auto broadcast = data ? KWLBaseModel::objectWithKeyValues<KWLBroadcast>(*data) : nullptr;
        // The id was read with the user and the broadcast may have ended since, so this reply
        // decides whether the player opens.
        if (broadcast && broadcast->isLive().value_or(false)) {
          KWLShellHooks::showPlayerViewControllerWithBroadcast(broadcast, 0);
        }
      },
      [](const net::HttpError&) {});
}

void KWLProfileCardView::cardSponorListAction() {
  auto root = rootViewController();
  auto screen = KWLShellHooks::makeSponsorsPage(user_, {true, true});
  if (!screen || !root) return foundation::logInfo(kLog, "sponsor strip tapped: no sponsor board to open");
  root->presentViewController(std::make_shared<KWLBaseNavigationController>(screen), true);
}

void KWLProfileCardView::cardSponorUserCard(const std::shared_ptr<KWLUser>& sponsor) {
  // If a card is up at this point, it slides out first and the sponsor's card comes in afterwards.
  if (sponsor) showProfileCardWithUser(sponsor);
}

// ---- The settings sheet.

std::vector<KWLProfileCardSheetItem> KWLProfileCardView::settingsSheetItems() {
  using Style = KWLProfileCardSheetItem::Style;
  // Rows go in from moderation over agency and room to blocking, depending on who is looking at
  // whom. Cancel must stay last: settingButtonAction splits it off by position. Without a user the
  // list is empty and no sheet opens.
  std::vector<KWLProfileCardSheetItem> items;
  if (!user_) return items;
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  // Wraps a member function so that it runs on the card as it is when the row is tapped, or not at
  // all once the card is destroyed.
  const auto act = [weak](void (KWLProfileCardView::*method)()) {
    return [weak, method] {
      if (auto card = weak.lock()) (card.get()->*method)();
    };
  };
  if (permissionWithUser(user_)) {
    if (user_->isBlackListed().value_or(false)) {
      // Shown as information: the empty action makes a tap do nothing.
      items.push_back({text("已被封号"), Style::Destructive, {}});
    } else {
      items.push_back({text("封号"), Style::Destructive, act(&KWLProfileCardView::blackListUser)});
    }
  }
  const auto viewer = KWLUtility::currentUser();
  const auto viewerID = KWLUtility::currentUserId();
  if (viewer && viewer->isAgent().value_or(false)) {
    const auto& relation = user_->agencyRelation();
    // An agent may change the share or end the relation with a broadcaster who accepted this same
    // agent. In other cases, such as a relation not accepted or held by another agent, the row is
    // an invitation.
    if (relation && relation->status() == "accepted" && viewerID && relation->agentUserID() == viewerID) {
      const std::string ratio = ratioText(relation->revenueRatio().value_or(0));
      // A ratio of 12.5 fills the title with "12.5%"; without a stored ratio it reads 0%.
      items.push_back({formatted(text("主播分成比例%@%%"), ratio), Style::Default, act(&KWLProfileCardView::setupPercentage)});
      items.push_back({text("解除经纪关系"), Style::Default, act(&KWLProfileCardView::removeFromAgentTeam)});
    } else {
      items.push_back({text("邀请由我来经纪"), Style::Default, act(&KWLProfileCardView::inviteToAgentTeam)});
    }
  } else if (viewer && viewer->agencyRelation() && viewer->agencyRelation()->agentUserID() &&
             viewer->agencyRelation()->agentUserID() == user_->userID()) {
    // Here the card shows the viewer's own agent. The agent id is tested for presence first, since
    // two missing ids would compare equal.
    items.push_back({text("解除经纪关系"), Style::Default, act(&KWLProfileCardView::terminateAgentRelationship)});
  }
  // Owning the group goes before broadcasting, so the two rows do not appear together.
  if (chatGroupOwnerID_ && viewerID && *chatGroupOwnerID_ == *viewerID) {
    items.push_back({text("从群组中移除"), Style::Default, act(&KWLProfileCardView::removeUserFromGroup)});
  } else if (isBoradCastUser_) {
    items.push_back({text("禁言24小时"), Style::Default, act(&KWLProfileCardView::broadcastBlockWord)});
  }
  if (user_->isBlocking().value_or(false)) {
    items.push_back({text("解除黑名单"), Style::Default, act(&KWLProfileCardView::unBlockUser)});
  } else {
    items.push_back({text("加入黑名单"), Style::Destructive, act(&KWLProfileCardView::blockUser)});
  }
  items.push_back({text("取消"), Style::Cancel, {}});
  return items;
}

void KWLProfileCardView::actionSheetAction(long code) {
  switch (code) {
    case 1: return blockUser();
    case 2: return unBlockUser();
    case 3:
      if (chatGroupOwnerID_ && cvsID_) removeUserFromGroup();
      return;
    case 4: return blackListUser();
    case 6: return inviteToAgentTeam();
    case 7: return removeFromAgentTeam();
    case 8: return terminateAgentRelationship();
    case 9: return broadcastBlockWord();
    default: return;
  }
}

void KWLProfileCardView::subSubScribeActionSheet(ui::AlertView& sheet) {
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  sheet.onClick = [weak](ui::AlertView&, long index) {
    auto card = weak.lock();
    if (!card || index < 0 || static_cast<std::size_t>(index) >= card->actionSheetMutArray_.size()) return;
    card->actionSheetAction(card->actionSheetMutArray_[static_cast<std::size_t>(index)]);
  };
}

void KWLProfileCardView::settingButtonAction() {
  actionSheetMutArray_.clear();
  auto items = settingsSheetItems();
  if (items.empty()) return;
  // The sheet's buttons are the items in order, the cancel item last; each destructive
  // item is shown so, wherever it stands.
  std::vector<std::string> others;
  // Writing i + 1 < size leaves out the cancel item. Three items give two buttons at 0 and 1, with
  // cancel after them at 2, so a tapped index fits items directly.
  for (std::size_t i = 0; i + 1 < items.size(); ++i) others.push_back(items[i].title);
  auto sheet = ui::AlertView::actionSheet("", {}, items.back().title, std::nullopt, others);
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    if (items[i].style == KWLProfileCardSheetItem::Style::Destructive) sheet->setButtonDestructive(static_cast<long>(i));
  }
  sheet->setAccessibilityIdentifier("profilecard.sheet");
  // The rows are copied into the handler, so the index refers to what was shown even if the card's
  // user changes while the sheet is open. An index outside the list is ignored, and so is a row
  // without an action.
  sheet->onClick = [items](ui::AlertView&, long index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return;
    if (const auto& action = items[static_cast<std::size_t>(index)].action) action();
  };
  sheet->show();
}

void KWLProfileCardView::blockUser() {
  // Block and unblock share blockPending_, so one cannot start while the other is out.
  if (!user_ || !user_->userID() || blockPending_) return;
  blockPending_ = true;
  ++actionsStarted_;
  auto user = user_;
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  KWLNetworkingManagerUser::blockUserWithUserID(*user->userID())
      .subscribe(
          [weak, user](bool) {
            // The server ended the follows both ways: each one that was there leaves its
            // count (never below 0).
            const auto lower = [](const std::optional<std::int64_t>& n) {
              return std::max<std::int64_t>(0, n.value_or(0) - 1);
            };
            // The flags are read before they are cleared below, as they tell whether a follow
            // existed: a followed user with 10 followers drops to 9, one not followed keeps 10.
            if (user->isFollowing().value_or(false)) user->setFollowerNumber(lower(user->followerNumber()));
            if (user->isFollowedby().value_or(false)) user->setFollowingNumber(lower(user->followingNumber()));
            user->setIsBlocking(true);
            user->setIsFollowing(false);
            user->setIsFollowedby(false);
            auto card = weak.lock();
            if (!card) return;
            card->blockPending_ = false;
            card->readAgainIfIdle();
            // The user object is up to date by now; a card showing another object needs no redraw.
            if (card->user_ != user) return;
            card->buttonContainerView_->cardListViewInfo(user);
            card->setupSomeUI();
            // Blocking hides the lists, so an open one is folded back to the normal card.
            if (card->isShowScrollView_) card->buttonContainerView_->showTabelView(false);
          },
          [weak, user](const rx::Error& error) {
            auto card = weak.lock();
            if (!card) return;
            card->blockPending_ = false;
            card->readAgainIfIdle();
            if (card->user_ != user) return;
            // Redraws the buttons from the unchanged user before the error is told.
            card->setupSomeUI();
            card->showTopMessage(KWLNetworkingManager::errorMessage(error));
          });
}

void KWLProfileCardView::unBlockUser() {
  if (!user_ || !user_->userID() || blockPending_) return;
  blockPending_ = true;
  ++actionsStarted_;
  auto user = user_;
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  KWLNetworkingManagerUser::unblockUserWithUserID(*user->userID())
      .subscribe(
          [weak, user](bool) {
            // Unblocking does not bring back the follows that the block ended, so isFollowing is
            // false and the counts are not raised.
            user->setIsBlocking(false);
            user->setIsFollowing(false);
            auto card = weak.lock();
            if (!card) return;
            card->blockPending_ = false;
            card->readAgainIfIdle();
            if (card->user_ != user) return;
            card->buttonContainerView_->cardListViewInfo(user);
            card->setupSomeUI();
          },
          [weak, user](const rx::Error&) {
            auto card = weak.lock();
            if (!card) return;
            card->blockPending_ = false;
            card->readAgainIfIdle();
            if (card->user_ == user) card->setupSomeUI();
          });
}

void KWLProfileCardView::blackListUser() {
  auto user = user_;
  // The room goes along when the card was opened in one. User and room are copied now, as the card
  // may have changed by the time the question is answered.
  const auto broadcast = isInBroadCast_ ? broadcastID_ : std::nullopt;
  confirm(text("封停该用户账号"), "", text("封号"), [user, broadcast] {
    if (!user) return;
    foundation::Value parameters{{"user_id", idOrNull(user->userID())}};
    if (broadcast) parameters["broadcast_id"] = *broadcast;
    KWLNetworkingManager::postRequestWithPath("/api/v4/blacklistUser", parameters, [](const foundation::Value&) {},
                                              [](const net::HttpError&) {});
  });
}

void KWLProfileCardView::broadcastBlockWord() {
  // A timed mute in the viewer's rooms, which the server lifts after 24 hours; the user
  // still watches and stays followed, so the card's state does not change.
  // A refusal (not this room's broadcaster, say) is told in the card's alert.
  auto user = user_;
  // Stays empty when the card was opened without a broadcast, and is passed on that way.
  const auto broadcast = broadcastID_;
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  confirm(text("确定要禁言吗"), text("禁言后，24小时自动解除禁言"), text("确定"), [user, broadcast, weak] {
    if (!user || !user->userID()) return;
    KWLNetworkingManagerUser::muteUserWithUserID(*user->userID(), broadcast)
        .subscribe([](bool) {},
                   [weak](const rx::Error& e) {
                     if (auto card = weak.lock()) card->showMessageAlert(KWLNetworkingManager::errorMessage(e));
                   });
  });
}

void KWLProfileCardView::removeUserFromGroup() {
  // Group, conversation and user must be known. The sheet row depends on the owner id alone, so
  // this check also covers a card opened without a conversation.
  if (!chatGroupOwnerID_ || !cvsID_ || !user_) return;
  const auto userID = user_->userID();
  const auto conversation = cvsID_;
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/removeUserFromConversation",
      foundation::Value{{"conversation_id", idOrNull(conversation)}, {"user_id", idOrNull(userID)}},
      [weak, userID, conversation](const foundation::Value&) {
        // Listeners get the ids under other names than the request uses, and an absent one is left
        // out. The post does not depend on the card, which may be gone by now.
        foundation::Value info = foundation::Value::object();
        if (userID) info["userID"] = *userID;
        if (conversation) info["cvsID"] = *conversation;
        foundation::NotificationCenter::defaultCenter().post(KWLChatRemoveUserFromPCardNotification, nullptr, info);
        if (auto card = weak.lock()) card->hideProfileCard();
      },
      [](const net::HttpError&) {});
}

void KWLProfileCardView::inviteToAgentTeam() {
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  // user_ is the broadcaster to be invited; without one an empty id is passed on. The outcome
  // comes in an alert either way, as long as the card exists.
  KWLNetworkingManagerUser::inviteBroadcasterWithUserID(user_ ? user_->userID() : std::nullopt)
      .subscribe([weak](bool) { if (auto c = weak.lock()) c->showMessageAlert(text("操作成功")); },
                 [weak](const rx::Error& e) {
                   if (auto c = weak.lock()) c->showMessageAlert(KWLNetworkingManager::errorMessage(e));
                 });
}

void KWLProfileCardView::removeFromAgentTeam() {
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  // The relation held in the user is left as read, and the rows of the sheet follow it until a
  // newer user arrives.
  KWLNetworkingManagerUser::removeBroadcasterWithUserID(user_ ? user_->userID() : std::nullopt)
      .subscribe([weak](bool) { if (auto c = weak.lock()) c->showMessageAlert(text("成功移除")); },
                 [weak](const rx::Error& e) {
                   if (auto c = weak.lock()) c->showMessageAlert(KWLNetworkingManager::errorMessage(e));
                 });
}

void KWLProfileCardView::terminateAgentRelationship() {
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  // Here user_ is the agent and the viewer is the one who leaves, the reverse of the two methods
  // above.
  KWLNetworkingManagerUser::leaveMyAgentWithAgentUserID(user_ ? user_->userID() : std::nullopt)
      .subscribe([weak](bool) { if (auto c = weak.lock()) c->showMessageAlert(text("与经纪人成功解除关系")); },
                 [weak](const rx::Error& e) {
                   if (auto c = weak.lock()) c->showMessageAlert(KWLNetworkingManager::errorMessage(e));
                 });
}

void KWLProfileCardView::showAuthorizationRemind() {
  // From system version 8 the alert can lead to the app's settings; before that it describes the
  // way in words.
  if (ui::Device::current().systemVersionAtLeast("8")) {
    auto alert = ui::AlertView::alert(text("如何启用推送"), text("点击【去设置】，找到【通知】，打开所有权限即可"), {},
                                      text("取消"), {text("去设置")});
    alert->onClick = [](ui::AlertView&, long index) {
      if (index == 1) ui::Application::shared().openURL("app-settings:");
    };
    alert->show();
  } else {
    showMessageAlert(text("去iPhone的【设置】图标，打开【通知中心】，找到【塔沃罗】点进去，开启所有权限即可"));
  }
}

// ---- The revenue ratio prompt.

namespace {
// A number written in full ("30", "12.5"); nullopt for anything else.
std::optional<double> parseNumber(const std::string& raw) {
  // Blanks around the number are allowed, and a text of nothing but blanks is no number.
  const auto begin = raw.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::nullopt;
  const auto end = raw.find_last_not_of(" \t");
  const std::string trimmed = raw.substr(begin, end - begin + 1);
  char* stop = nullptr;
  const double value = std::strtod(trimmed.c_str(), &stop);
  // strtod stops at the first character it cannot use, so "12a" is refused because the stop is not
  // the end. isfinite turns away "inf", "nan" and an overflow such as "1e999".
  if (stop != trimmed.c_str() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}
}  // namespace

void KWLProfileCardView::setupPercentage() {
  auto root = rootViewController();
  if (!root) return;
  // At most one prompt is up: an earlier one is taken away first.
  if (percentagePrompt_) percentagePrompt_->removeFromSuperview();
  const auto b = root->view()->bounds();
  auto dim = std::make_shared<ui::View>(b);
  dim->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.4));
  dim->setAccessibilityIdentifier("profilecard.ratio");
  // A box of 270 by 150 in the middle, whose lower 50 are shared by two buttons of 135 each.
  auto box = std::make_shared<ui::View>(ui::Rect{(b.width() - 270) / 2, (b.height() - 150) / 2, 270, 150});
  box->setBackgroundColor(KWLConfig::defaultWhiteColor());
  box->layer().setCornerRadius(12);
  dim->addSubview(box);
  auto message = std::make_shared<ui::Label>(ui::Rect{15, 15, 240, 20});
  message->setText(text("请输入主播分成比例"));
  message->setTextAlignment(ui::TextAlignment::Center);
  message->setFont(KWLConfig::baseRegularFontWithSize(14));
  box->addSubview(message);
  auto field = std::make_shared<ui::TextField>(ui::Rect{15, 48, 240, 30});
  field->setKeyboardType(ui::KeyboardType::DecimalPad);
  field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
  field->setTextAlignment(ui::TextAlignment::Center);
  field->setAccessibilityIdentifier("profilecard.ratio.field");
  auto percent = std::make_shared<ui::Label>(ui::Rect{0, 0, 20, 30});
  percent->setText("%");
  percent->setFont(KWLConfig::baseRegularFontWithSize(14));
  field->setRightView(percent);
  field->setRightViewMode(ui::TextFieldViewMode::WhileEditing);
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  // The field owns its action, so capturing the field strongly would keep both alive for good.
  std::weak_ptr<ui::TextField> weakField = field;
  field->addAction(ui::ControlEvent::EditingChanged, [weak, weakField](ui::Control&) {
    auto f = weakField.lock();
    auto card = weak.lock();
    if (!f || !card) return;
    const auto value = parseNumber(f->text());
    // Corrects while typing: 150 becomes 100, and the sign is ignored, so -150 does too. Text that
    // is not yet a number, such as an emptied field, is left for submitPercentage to judge.
    if (value && std::fabs(*value) > 100) {
      card->showTopMessage(text("主播分成比例不得大于100%"), 0);
      f->setText("100");
    }
  });
  box->addSubview(field);
  auto cancel = std::make_shared<ui::Button>(ui::Rect{0, 100, 135, 50});
  cancel->setTitle(text("取消"));
  cancel->setTitleColor(KWLConfig::defaultTintColor());
  cancel->setAccessibilityIdentifier("profilecard.ratio.cancel");
  cancel->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    auto card = weak.lock();
    if (!card || !card->percentagePrompt_) return;
    card->percentagePrompt_->removeFromSuperview();
    card->percentagePrompt_.reset();
  });
  box->addSubview(cancel);
  auto ok = std::make_shared<ui::Button>(ui::Rect{135, 100, 135, 50});
  ok->setTitle(text("确定"));
  ok->setTitleColor(KWLConfig::defaultTintColor());
  ok->setAccessibilityIdentifier("profilecard.ratio.ok");
  ok->addAction(ui::ControlEvent::TouchUpInside, [weak, weakField](ui::Control&) {
    auto card = weak.lock();
    auto f = weakField.lock();
    if (card && f) card->submitPercentage(f->text());
  });
  box->addSubview(ok);
  root->view()->addSubview(dim);
  // Kept so that cancel, submit, a second prompt and finishHide can remove it.
  percentagePrompt_ = dim;
  // Asked for last, since a field has to be in the window before it can take the keyboard.
  field->becomeFirstResponder();
}

// Returns whether the number was accepted and sent, not whether the server took it. A refusal
// leaves the prompt open for another try; 0 and 100 themselves are allowed.
bool KWLProfileCardView::submitPercentage(const std::string& entered) {
  const auto value = parseNumber(entered);
  if (!value || *value < 0 || *value > 100) {
    showTopMessage(text("请输入0到100之间的数字"), 0);
    return false;
  }
  if (percentagePrompt_) percentagePrompt_->removeFromSuperview();
  percentagePrompt_.reset();
  auto user = user_;
  // Narrowed to single precision and widened again: 12.5 stays exact, while 33.3 becomes about
  // 33.2999992, which ratioText still prints as 33.3.
  const double ratio = static_cast<float>(*value);
  std::weak_ptr<KWLProfileCardView> weak = std::static_pointer_cast<KWLProfileCardView>(shared_from_this());
  KWLNetworkingManagerUser::updateAgentRelationWithUserID(user ? user->userID() : std::nullopt, foundation::Value(ratio))
      .subscribe(
          [user, ratio](bool) {
            // The user captured at submission gets the new ratio, so the sheet's title shows it
            // the next time; without a relation there is nothing to update.
            if (user && user->agencyRelation()) user->agencyRelation()->setRevenueRatio(ratio);
          },
          [weak](const rx::Error& error) {
            if (auto card = weak.lock()) card->showTopMessage(KWLNetworkingManager::errorMessage(error));
          });
  return true;
}
