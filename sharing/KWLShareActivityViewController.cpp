/*
 * Presents a transparent sheet with a share panel, starts the chosen share and closes itself when
 * that ends. The static showInViewController() functions create and present it, and the
 * presentation's completion calls didPresent(), without which the sheet never dismisses itself. A
 * tap in the panel sets shareType_ and goes to shareToFans() or shareWithType(); their callbacks
 * and the tap area above the panel all end in dismissDelay(). The flags presented_,
 * dismissWhenPresented_ and dismissing_ keep dismissal from starting too early or twice. Callbacks
 * hold the sheet weakly, since answers can arrive after it has closed.
 */
#include "sharing/KWLShareActivityViewController.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLINTLVersion.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLBroadcast.h"
#include "models/sharing/KWLShareContent.h"
#include "network/KWLNetworkingManager+Broadcast.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/TopBarMessage.h"
#include "sharing/KWLInternationalShareBroadcastView.h"
#include "sharing/KWLInternationalShareView.h"
#include "sharing/KWLShareCallbackRequest.h"
#include "sharing/KWLShareHelper.h"
#include "sharing/KWLShareProfileInformationView.h"
#include "sharing/KWLShareView.h"
#include "sharing/KWLShareWeiboManager.h"

namespace {
constexpr double kPortraitHeight = 160;
constexpr double kLandscapeHeight = 90;
constexpr double kNoticeY = 20;

// Takes the untranslated text and looks it up here, so callers pass the key. An empty y leaves the
// bar's offset unset.
void notice(ui::View& view, const std::string& text, std::optional<double> y) {
  ui::TopBarMessageOptions options;
  options.offsetY = y;
  ui::TopBarMessage::show(view, KWLUtility::KWLLocalizedString(text), options);
}
}  // namespace

std::shared_ptr<KWLShareActivityViewController> KWLShareActivityViewController::showInViewController(
    const std::shared_ptr<ui::ViewController>& viewController, const std::shared_ptr<KWLShareKvs>& shareKvs) {
  if (!viewController) return nullptr;
  // The kind and its source go together: share texts come with a null broadcast here, and the
  // overload below does the reverse. shareWithType() picks its source by the kind.
  auto sheet = std::make_shared<KWLShareActivityViewController>(viewController, shareKvs, nullptr, ShareTexts);
  sheet->setSupportLandscape(false);
  std::weak_ptr<KWLShareActivityViewController> weak = sheet;
  // Reports the end of the presentation to the sheet. Until then presented_ is false and
  // dismissDelay() can only note that a close is wanted.
  viewController->presentViewController(sheet, true, [weak] {
    if (auto s = weak.lock()) s->didPresent();
  });
  return sheet;
}

std::shared_ptr<KWLShareActivityViewController> KWLShareActivityViewController::showInViewController(
    const std::shared_ptr<ui::ViewController>& viewController, const std::shared_ptr<KWLBroadcast>& broadcast) {
  if (!viewController) return nullptr;
  auto sheet = std::make_shared<KWLShareActivityViewController>(viewController, nullptr, broadcast, Broadcast);
  // Set before presenting, because the rotation methods answer from this flag.
  sheet->setSupportLandscape(true);
  std::weak_ptr<KWLShareActivityViewController> weak = sheet;
  viewController->presentViewController(sheet, true, [weak] {
    if (auto s = weak.lock()) s->didPresent();
  });
  return sheet;
}

KWLShareActivityViewController::KWLShareActivityViewController(const std::shared_ptr<ui::ViewController>& superViewController,
                                                               std::shared_ptr<KWLShareKvs> shareKvs,
                                                               std::shared_ptr<KWLBroadcast> broadcast, long shareViewType)
    : shareViewType_(shareViewType), broadcast_(std::move(broadcast)), shareKvs_(std::move(shareKvs)),
      parentVC_(superViewController) {
  // Over the full screen: the presenting screen stays visible beneath.
  setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
  setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
}

void KWLShareActivityViewController::loadView() {
  KWLBaseViewController::loadView();
  view()->setBackgroundColor(ui::Color::clearColor());
}

void KWLShareActivityViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
  auto cover = coverView();
  cover->setFrame(view()->bounds());
  cover->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  // The cover goes in before the panel and the tap area, so it lies beneath both and does not take
  // their touches.
  view()->addSubview(cover);
  setupShareActivityView();
}

// Created on first use and fully transparent until didPresent() fades it in. Code that should
// touch just an existing cover tests coverView_ directly, since this getter would make a new one.
const std::shared_ptr<ui::View>& KWLShareActivityViewController::coverView() {
  if (!coverView_) {
    coverView_ = std::make_shared<ui::View>();
    // A broadcast's live picture stays undimmed.
    coverView_->setBackgroundColor(broadcast_ ? ui::Color::clearColor() : ui::Color::blackColor());
    coverView_->setAlpha(0);
  }
  return coverView_;
}

const std::shared_ptr<ui::Button>& KWLShareActivityViewController::dismissButton() {
  if (!dismissButton_) {
    dismissButton_ = std::make_shared<ui::Button>();
    dismissButton_->setBackgroundColor(ui::Color::clearColor());
    std::weak_ptr<KWLShareActivityViewController> weak = weakAs<KWLShareActivityViewController>();
    dismissButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
      if (auto s = weak.lock()) s->dismissDelay(0);
    });
  }
  return dismissButton_;
}

void KWLShareActivityViewController::setupShareActivityView() {
  const bool international = KWLINTLVersion::isINTLVersion();
  std::shared_ptr<KWLSharePanel> panel;
  if (shareViewType_ == Broadcast) {
    // Both branches are cast to the base class because the conditional operator needs one common
    // type.
    panel = international ? std::static_pointer_cast<KWLSharePanel>(KWLInternationalShareBroadcastView::shareView())
                          : std::static_pointer_cast<KWLSharePanel>(KWLShareView::shareView());
  } else {
    panel = international ? std::static_pointer_cast<KWLSharePanel>(KWLInternationalShareView::shareView())
                          : std::static_pointer_cast<KWLSharePanel>(KWLShareProfileInformationView::shareProfileInformationView());
  }
  // A second call replaces the panel instead of stacking another on top.
  if (currentShareView_) currentShareView_->removeFromSuperview();
  currentShareView_ = panel;
  view()->addSubview(panel);
  view()->addSubview(dismissButton());
  std::weak_ptr<KWLShareActivityViewController> weak = weakAs<KWLShareActivityViewController>();
  const bool broadcastSheet = shareViewType_ == Broadcast;
  // The sheet owns the panel and the panel keeps this block, so the sheet is captured weakly to
  // avoid a cycle.
  panel->shareBlock([weak, broadcastSheet](KWLShareType type) {
    auto s = weak.lock();
    if (!s) return;
    s->shareType_ = type;
    // Followers get their own path in a broadcast sheet only; every other choice is handled as a
    // network share.
    if (broadcastSheet && type == KWLShareTypeFollowers) {
      s->shareToFans();
    } else {
      s->shareWithType(type);
    }
  });
  // Must be set before the layout call, which returns at once while it is false and would leave
  // the panel without a frame.
  setUp_ = true;
  viewDidLayoutSubviews();
}

void KWLShareActivityViewController::viewDidLayoutSubviews() {
  if (!setUp_ || !currentShareView_) return;
  const auto b = view()->bounds();
  // For an orientation not handled below, the panel keeps its current height, or takes 160 if it
  // has none yet.
  double height = currentShareView_->frame().height() > 0 ? currentShareView_->frame().height() : kPortraitHeight;
  switch (ui::Device::current().orientation()) {
    case ui::InterfaceOrientation::Portrait: height = kPortraitHeight; break;
    case ui::InterfaceOrientation::LandscapeLeft:
    case ui::InterfaceOrientation::LandscapeRight: height = kLandscapeHeight; break;
    default: break;
  }
  // The panel sits on the bottom edge and the tap area fills the rest without overlap. In a 375 by
  // 667 portrait view the panel starts at y = 507 and the tap area is 507 high; in a 667 by 375
  // landscape view both numbers are 285.
  currentShareView_->setFrame({0, b.height() - height, b.width(), height});
  if (dismissButton_) dismissButton_->setFrame({0, 0, b.width(), b.height() - height});
}

ui::InterfaceOrientationMask KWLShareActivityViewController::supportedInterfaceOrientations() const {
  return supportLandscape_ ? ui::InterfaceOrientations::AllButUpsideDown : ui::InterfaceOrientations::Portrait;
}

bool KWLShareActivityViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
  return supportLandscape_ && (o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::LandscapeLeft ||
                               o == ui::InterfaceOrientation::LandscapeRight);
}

void KWLShareActivityViewController::shareWithType(KWLShareType type) {
  auto kvs = shareViewType_ == Broadcast ? (broadcast_ ? broadcast_->shareKvs() : nullptr) : shareKvs_;
  auto content = KWLUtility::getShareContentWithType(static_cast<long>(type), kvs);
  // The checks for an installed app return before anything is hidden, so the panel stays up and
  // the user can pick another network.
  if ((type == KWLShareTypeWechatFriends || type == KWLShareTypeWechatMoments) &&
      !KWLShareHelper::shareInstance().wechatInstalled()) {
    notice(*view(), "尚未安装微信", std::nullopt);
    return;
  }
  if (type == KWLShareTypeWeibo && !KWLShareWeiboManager::shareInstance().isWeiboAppInstalled()) {
    if (auto p = parent()) notice(*p->view(), "请安装微博客户端", kNoticeY);
    return;
  }
  std::weak_ptr<KWLShareActivityViewController> weak = weakAs<KWLShareActivityViewController>();
  // The report does not depend on the sheet: a share that completes after the user closed
  // the sheet still happened. It is made now, so this share has one identifier at the server.
  std::optional<KWLShareCallbackRequest> report;
  // Stays empty for share texts and for a sheet without a broadcast, and then nothing is sent on
  // success.
  if (shareViewType_ == Broadcast && broadcast_) report = KWLShareCallbackRequest::forShare(broadcast_->broadcastID(), type);
  KWLShareHelper::shareInstance().shareWithType(
      type, parent(), content->contentURLPath(), content->contentTitle(), content->imageURLPath(),
      content->contentDescription(),
      [weak, report](const foundation::Value&) {
        // Sent before the sheet is checked, so a closed sheet cannot swallow the report. The
        // callback holds its own copy of the request for the same reason.
        if (report) report->send();
        auto s = weak.lock();
        // A sheet that is no longer presented has nothing to close and shows no notice.
        if (!s || !s->presentingViewController()) return;
        // Shown on the presenting screen's view, since the sheet is about to go away.
        if (auto p = s->parent()) notice(*p->view(), "分享成功", kNoticeY);
        s->view()->endEditing(true);
        s->dismissDelay(2);
      },
      [weak](const std::optional<foundation::Error>&) {
        auto s = weak.lock();
        if (!s || !s->presentingViewController()) return;
        s->view()->endEditing(true);
        s->dismissDelay(0);
      });
  // Puts the panel away once the share has been handed over; closing the sheet is left to the two
  // callbacks.
  hideShareView();
  if (coverView_) coverView_->removeFromSuperview();
}

void KWLShareActivityViewController::shareCallback() {
  if (!broadcast_) return;
  if (auto report = KWLShareCallbackRequest::forShare(broadcast_->broadcastID(), shareType_)) report->send();
}

void KWLShareActivityViewController::shareToFans() {
  // Without a broadcast identifier there is nothing to ask the server for, so the sheet just
  // closes.
  if (!broadcast_ || !broadcast_->broadcastID()) {
    dismissDelay(0);
    return;
  }
  std::weak_ptr<KWLShareActivityViewController> weak = weakAs<KWLShareActivityViewController>();
  KWLNetworkingManagerBroadcast::shareBroadcastWithBroadcastID(*broadcast_->broadcastID())
      .subscribe(
          [weak](bool) {
            auto s = weak.lock();
            if (!s || !s->presentingViewController()) return;
            if (auto p = s->parent()) notice(*p->view(), "分享成功", kNoticeY);
            s->dismissDelay(2);
          },
          [weak](const rx::Error&) {
            if (auto s = weak.lock(); s && s->presentingViewController()) s->dismissDelay(0);
          });
  ui::View::animate(0.25, [weak] {
    if (auto s = weak.lock()) {
      s->hideShareView();
      s->coverView()->setHidden(true);
    }
  });
}

void KWLShareActivityViewController::hideShareView() {
  if (coverView_) coverView_->setHidden(true);
  // The animation keeps its own pointer to the panel, so it can finish even if currentShareView_
  // is reset meanwhile.
  auto panel = currentShareView_;
  if (!panel) return;
  // 180 is more than either panel height, 160 or 90, so the panel ends up fully below the edge.
  // The transform is set, not added to, so repeated calls leave it in the same place.
  ui::View::animate(0.25, [panel] { panel->setTransform(ui::AffineTransform::translation(0, 180)); });
}

void KWLShareActivityViewController::didPresent() {
  // Has to be set before the dismissDelay() call below; otherwise that call would again just note
  // the wish to close and the sheet would stay open.
  presented_ = true;
  std::weak_ptr<KWLShareActivityViewController> weak = weakAs<KWLShareActivityViewController>();
  ui::View::animate(0.25, [weak] {
    if (auto s = weak.lock(); s && s->coverView_) s->coverView_->setAlpha(0.3);
  });
  if (dismissWhenPresented_) dismissDelay(0);
}

// Starts the panel sliding out and dismisses 0.15 seconds later. Several paths can call this for
// one sheet, such as a tap above the panel followed by a share callback, so the state is checked
// when the timer fires and not when it is set.
void KWLShareActivityViewController::dismissDelay(long) {
  hideShareView();
  std::weak_ptr<KWLShareActivityViewController> weak = weakAs<KWLShareActivityViewController>();
  foundation::afterSeconds(0.15, [weak] {
    auto s = weak.lock();
    if (!s || !s->presentingViewController()) return;
    // A share that ends while the sheet is still coming up closes it once it is up.
    if (!s->presented_) {
      s->dismissWhenPresented_ = true;
      return;
    }
    // The first close wins. The flag is not cleared again, so a sheet serves for one presentation.
    if (s->dismissing_) return;
    s->dismissing_ = true;
    s->dismissViewController(true, [weak] {
      auto t = weak.lock();
      if (!t) return;
      if (t->coverView_) t->coverView_->removeFromSuperview();
      if (t->dismissButton_) t->dismissButton_->removeFromSuperview();
      if (t->currentShareView_) t->currentShareView_->removeFromSuperview();
      // With the panel pointer empty, a late layout pass returns early. Clearing parentVC_ makes
      // parent() null, so later code finds no screen to put a notice on.
      t->coverView_.reset();
      t->dismissButton_.reset();
      t->currentShareView_.reset();
      t->parentVC_.reset();
    });
  });
}
