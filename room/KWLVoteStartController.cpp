/*
 * Places a form and a notice in one clear full-screen root and shows one of them, chosen by
 * voteEnable_, at the bottom edge. Loading the view requests the durations; the same list goes
 * into voteTimeOptArray_ and onto the form's buttons, so the position the form reports on
 * confirming indexes that array in startVote. Child views, the keyboard helper and network
 * requests hold the controller weakly, which avoids ownership cycles and lets late calls end
 * without effect.
 */
#include "room/KWLVoteStartController.h"

#include "models/app/KWLBroadcast.h"
#include "network/KWLNetworkingManager+Wallet.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Device.h"
#include "platform/ui/TopBarMessage.h"
#include "room/KWLVoteStartInvaildView.h"
#include "room/KWLVoteStartView.h"

KWLVoteStartController::KWLVoteStartController() {
  setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
}

// Builds the form on first use rather than in the constructor, because weak_from_this yields an
// empty pointer until a shared_ptr owns the controller.
KWLVoteStartView& KWLVoteStartController::voteStartView() {
  if (!voteStartView_) {
    voteStartView_ = KWLVoteStartView::voteStartView();
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    voteStartView_->confirmedSettings([weak](bool closed, const foundation::Value& settings) {
      auto self = std::static_pointer_cast<KWLVoteStartController>(weak.lock());
      if (!self) return;
      if (closed) {
        self->dismissSelf();
      } else {
        self->startVote(settings);
      }
    });
  }
  return *voteStartView_;
}

KWLVoteStartInvaildView& KWLVoteStartController::voteStartInvaildView() {
  if (!voteStartInvaildView_) {
    voteStartInvaildView_ = KWLVoteStartInvaildView::voteStartInvaildView();
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    voteStartInvaildView_->dismiss([weak] {
      if (auto self = std::static_pointer_cast<KWLVoteStartController>(weak.lock())) self->dismissSelf();
    });
  }
  return *voteStartInvaildView_;
}

void KWLVoteStartController::loadView() {
  auto root = std::make_shared<ui::View>();
  root->setBackgroundColor(ui::Color::clearColor());
  setView(root);
  voteStartInvaildView();
  voteStartView();
  root->addSubview(voteStartInvaildView_);
  root->addSubview(voteStartView_);
  maskBtn_ = std::make_shared<ui::Button>();
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  maskBtn_->addTarget(weak, ui::ControlEvent::TouchDown, [weak](ui::Control&) {
    if (auto self = std::static_pointer_cast<KWLVoteStartController>(weak.lock())) self->dismissSelf();
  });
  root->addSubview(maskBtn_);
  voteStartInvaildView_->setHidden(voteEnable_);
  voteStartView_->setHidden(!voteEnable_);
}

void KWLVoteStartController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  keyboardMan_.setAnimateWhenKeyboardAppear([weak](double height, double) {
    if (auto self = std::static_pointer_cast<KWLVoteStartController>(weak.lock())) {
      // Shifts the whole root up by the keyboard's height; startVote later reads this translation
      // to place its banner.
      self->view()->setTransform(ui::AffineTransform::translation(0, -height));
    }
  });
  keyboardMan_.setAnimateWhenKeyboardDisappear([weak](double) {
    if (auto self = std::static_pointer_cast<KWLVoteStartController>(weak.lock())) {
      self->view()->setTransform(ui::AffineTransform::identity());
    }
  });
  KWLNetworkingManagerWallet::readVoteSuccess(
      [weak](const foundation::Value& reply) {
        auto self = std::static_pointer_cast<KWLVoteStartController>(weak.lock());
        if (!self) return;
        std::vector<std::int64_t> minutes;
        // A reply of another shape is tolerated: without the object or the list, minutes stays
        // empty and the form keeps its confirm button disabled.
        const auto* data = reply.is_object() && reply.contains("data") ? &reply["data"] : nullptr;
        if (data && data->is_object() && data->contains("vote_durations_in_minute")) {
          for (const auto& m : (*data)["vote_durations_in_minute"]) {
            if (m.is_number()) minutes.push_back(m.get<std::int64_t>());
          }
        }
        // Both sides must get the same filtered list. If a non-number were dropped on one side
        // only, a button's position would point to another duration here.
        self->voteTimeOptArray_ = minutes;
        self->voteStartView().setupVoteTimeOptions(minutes);
      },
      [weak](const net::HttpError& error) {
        const std::string text = KWLNetworkingManager::errorMessage(error);
        // The text is taken out beforehand because the error reference need not outlive this
        // callback. The controller is locked again after the wait, since the sheet may have closed
        // by then.
        foundation::afterSeconds(1.0, [weak, text] {
          auto self = std::static_pointer_cast<KWLVoteStartController>(weak.lock());
          if (!self) return;
          ui::TopBarMessageOptions options;
          options.offsetY = 0;
          ui::TopBarMessage::show(*self->view(), text, options);
        });
      });
}

void KWLVoteStartController::setVoteEnable(bool enable) {
  voteEnable_ = enable;
  if (isViewLoaded()) {
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
  }
}

// Pins the visible sheet to the bottom and gives the rest to the mask. In a portrait view 800 high
// the form gets y = 470 and height 330, and the mask covers 0 to 470. setVoteEnable forces this
// pass, which swaps the sheets once the view is loaded.
void KWLVoteStartController::viewDidLayoutSubviews() {
  const ui::Size s = view()->bounds().size;
  const auto o = ui::Device::current().orientation();
  const bool landscape = o == ui::InterfaceOrientation::LandscapeLeft || o == ui::InterfaceOrientation::LandscapeRight;
  double h;
  if (voteEnable_) {
    voteStartInvaildView_->setHidden(true);
    voteStartView_->setHidden(false);
    h = landscape ? kFormHeightLandscape : kFormHeightPortrait;
    voteStartView_->setFrame({0, s.height - h, s.width, h});
  } else {
    voteStartView_->setHidden(true);
    voteStartInvaildView_->setHidden(false);
    h = kNoticeHeight;
    voteStartInvaildView_->setFrame({0, s.height - h, s.width, h});
  }
  maskBtn_->setFrame({0, 0, s.width, s.height - h});
}

ui::InterfaceOrientationMask KWLVoteStartController::supportedInterfaceOrientations() const {
  return ui::InterfaceOrientations::Portrait | ui::InterfaceOrientations::Landscape;
}

void KWLVoteStartController::dismissSelf() {
  if (voteStartView_) voteStartView_->endEditing();
  dismissViewController(true);
}

void KWLVoteStartController::startVote(const foundation::Value& settings) {
  if (!broadcast_ || !broadcast_->broadcastID()) return;
  const auto& index = settings[KWLVoteTimeDurationKey];
  if (!index.is_number_integer()) return;
  const auto i = index.get<std::int64_t>();
  // The position comes from a button's tag, so it is checked against the list: with three
  // durations 0 to 2 pass, and 3 returns without a request. The sign is tested before the cast to
  // an unsigned type.
  if (i < 0 || std::size_t(i) >= voteTimeOptArray_.size()) return;
  foundation::Value options = foundation::Value::array({settings.value(KWLVoteOpt1Key, std::string()),
                                                         settings.value(KWLVoteOpt2Key, std::string())});
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  KWLNetworkingManagerWallet::startVoteWithBroadcastID(
      broadcast_->broadcastID(), foundation::Value(voteTimeOptArray_[std::size_t(i)]), options,
      [weak](const foundation::Value&) {
        if (auto self = std::static_pointer_cast<KWLVoteStartController>(weak.lock())) self->dismissSelf();
      },
      [weak](const net::HttpError& error) {
        auto self = std::static_pointer_cast<KWLVoteStartController>(weak.lock());
        if (!self) return;
        ui::TopBarMessageOptions options;
        // Cancels the keyboard shift: with the root moved by -300 the offset is 300, which keeps
        // the banner on the screen instead of above its top edge.
        options.offsetY = -self->view()->transform().ty;
        ui::TopBarMessage::show(*self->view(), KWLNetworkingManager::errorMessage(error), options);
      });
}
