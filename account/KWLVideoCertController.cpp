#include "account/KWLVideoCertController.h"

#include "account/KWLVideoCertView.h"
#include "account/KWLVideoCertViewModel.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/account/KWLVideoCertificateExtra.h"
#include "models/account/KWLVideoTips.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/rx/Error.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TopBarMessage.h"

namespace {
KWLVideoCertController::TabBarHooks& hooks() {
  static auto* h = new KWLVideoCertController::TabBarHooks();
  return *h;
}
}  // namespace

void KWLVideoCertController::setTabBarHooks(TabBarHooks h) { hooks() = std::move(h); }

KWLVideoCertController::KWLVideoCertController() { setTitle(KWLLocalizedString("视频认证")); }

KWLVideoCertController::~KWLVideoCertController() {
  if (isViewLoaded() && hooks().setEnableBroadcastNotification) hooks().setEnableBroadcastNotification(true);
}

KWLVideoCertView& KWLVideoCertController::certView() {
  if (!certView_) {
    certView_ = std::make_shared<KWLVideoCertView>();
    std::weak_ptr<KWLVideoCertController> weak = sharedAs<KWLVideoCertController>();
    certView_->recordBtn().addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
      if (auto s = weak.lock()) s->startRecord();
    });
  }
  return *certView_;
}

void KWLVideoCertController::loadView() {
  KWLBaseViewController::loadView();
  certView();
  view()->addSubview(certView_);
}

void KWLVideoCertController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  certView().setFrame(view()->bounds());
  actIndV_->setCenter(view()->bounds().center());
}

void KWLVideoCertController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  actIndV_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  actIndV_->setFrame({0, 0, 60, 60});
  actIndV_->setCenter(view()->bounds().center());
  view()->addSubview(actIndV_);
  viewModel_ = std::make_shared<KWLVideoCertViewModel>(videoCertExtra_);
  std::weak_ptr<KWLVideoCertController> weak = sharedAs<KWLVideoCertController>();
  certView().closeButton().addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->dismissCertView();
  });
  bindViewModel();
  viewModel_->setupWithVideoCert(
      videoCert_,
      [weak] {
        if (auto s = weak.lock()) s->actIndV_->startAnimating();
      },
      [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->actIndV_->stopAnimating();
        const bool fromBroadcast = s->isFromBroadcast_;
        s->dismissViewController(true, [fromBroadcast] {
          if (fromBroadcast && hooks().showBroadcaster) hooks().showBroadcaster();
        });
      },
      [weak](const rx::Error&) {
        if (auto s = weak.lock()) s->actIndV_->stopAnimating();
      });
  if (hooks().setEnableBroadcastNotification) hooks().setEnableBroadcastNotification(false);
}

void KWLVideoCertController::bindViewModel() {
  std::weak_ptr<KWLVideoCertController> weak = sharedAs<KWLVideoCertController>();
  auto& vm = *viewModel_;
  bindings_.emplace_back(vm.recordBtnEnable.signal().subscribe([weak](bool enabled) {
    auto s = weak.lock();
    if (!s) return;
    auto& button = s->certView().recordBtn();
    button.setUserInteractionEnabled(enabled);
    button.setBackgroundColor(enabled ? KWLConfig::defaultTintColor() : ui::Color::grayColor());
  }));
  bindings_.emplace_back(vm.recordBtnDisplayStr.signal().subscribe([weak](const std::string& title) {
    if (auto s = weak.lock()) s->certView().recordBtn().setTitle(title, ui::ControlStates::Normal);
  }));
  bindings_.emplace_back(vm.questionArray.signal().subscribe([weak](const KWLVideoCertViewModel::Tips& tips) {
    auto s = weak.lock();
    if (!s || tips.empty()) return;
    s->certView().questionLabel().setAttributedText(
        tips.front() ? s->viewModel_->attributedBody(*tips.front()) : ui::AttributedString(""));
    s->tipsArray_ = tips;
  }));
  bindings_.emplace_back(vm.topInfoStr.signal().subscribe([weak](const std::optional<std::string>& text) {
    auto s = weak.lock();
    if (s && text) s->certView().showTopInfo(*text);
  }));
  bindings_.emplace_back(vm.previewImage.signal().subscribe([weak](const std::shared_ptr<const ui::Image>& image) {
    if (auto s = weak.lock(); s && image) s->certView().previewView().setImage(image);
  }));
  bindings_.emplace_back(vm.offerUpload.signal().subscribe([weak](const std::shared_ptr<const std::string>&) {
    if (auto s = weak.lock()) s->showUploadAlert();
  }));
}

void KWLVideoCertController::showUploadAlert() {
  uploadAlert_ = ui::AlertView::alert("", KWLLocalizedString("有认证视频可上传"), {}, std::nullopt,
                                      {KWLLocalizedString("重新录制"), KWLLocalizedString("上传")});
  std::weak_ptr<KWLVideoCertController> weak = sharedAs<KWLVideoCertController>();
  uploadAlert_->onClick = [weak](ui::AlertView&, long index) {
    auto s = weak.lock();
    if (!s) return;
    if (index == 1) s->viewModel_->uploadVideoCert();
    else if (index == 0) s->viewModel_->recordAgain();
  };
  uploadAlert_->show();
}

void KWLVideoCertController::startRecord() {
  std::weak_ptr<KWLVideoCertController> weak = sharedAs<KWLVideoCertController>();
  viewModel_->startRecordOrUploadVideoTimeUp([weak] {
    if (auto s = weak.lock()) ui::TopBarMessage::show(*s->view(), KWLLocalizedString("录制完成，请上传"));
  });
  if (!tipsArray_.empty()) {
    tipsArray_.erase(tipsArray_.begin());
    showTips();
  }
}

void KWLVideoCertController::showTips() {
  if (tipsArray_.empty()) return;
  const auto tip = tipsArray_.front();
  tipsArray_.erase(tipsArray_.begin());
  certView().questionLabel().setAttributedText(tip ? viewModel_->attributedBody(*tip) : ui::AttributedString(""));
  std::weak_ptr<KWLVideoCertController> weak = sharedAs<KWLVideoCertController>();
  const double seconds = tip && tip->seconds() ? std::max(0.0, *tip->seconds()) : 0;
  ui::View::animate(
      0.25, [weak] { if (auto s = weak.lock()) s->certView().questionBG().setAlpha(1.0); },
      [weak, seconds](bool) {
        foundation::afterSeconds(seconds, [weak] {
          auto s = weak.lock();
          if (!s) return;
          ui::View::animate(
              0.25, 0, ui::AnimationOption::BeginFromCurrentState,
              [weak] {
                auto t = weak.lock();
                if (t && !t->tipsArray_.empty()) t->certView().questionBG().setAlpha(0);
              },
              [weak](bool) {
                if (auto t = weak.lock()) t->showTips();
              });
        });
      });
}

void KWLVideoCertController::dismissCertView() {
  if (viewModel_ && viewModel_->isRecording()) {
    auto alert = ui::AlertView::alert("", KWLLocalizedString("正在录制，确认退出？"), weakAs<ui::AlertViewDelegate>(),
                                      KWLLocalizedString("取消"), {KWLLocalizedString("确认")});
    alert->setTag(kLeaveAlertTag);
    alert->show();
    return;
  }
  dismissViewController(true);
}

void KWLVideoCertController::clickedButtonAtIndex(ui::AlertView& alert, long index) {
  if (alert.tag() == kLeaveAlertTag && index == 1) dismissViewController(true);
}
