#include "broadcast/KWLBroadcastOptionViewController.h"

#include "app/core/KWLUtility.h"
#include "app/models/KWLBroadcast.h"
#include "broadcast/KWLBroadcastOptionViewControllerDelegate.h"
#include "broadcast/KWLBroadcastViewModel.h"
#include "broadcast/KWLStartBroadcastView.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TopBarMessage.h"

namespace {
constexpr const char* kBroadcastTitleKey = "kBroadcastTitleKey";

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}
}  // namespace

KWLBroadcastOptionViewController::KWLBroadcastOptionViewController(std::shared_ptr<KWLBroadcastViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

KWLBroadcastOptionViewController::~KWLBroadcastOptionViewController() {
  if (stateSubscription_) stateSubscription_->dispose();
}

void KWLBroadcastOptionViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  shareType_ = KWLUtility::checkLanguageHans() ? 4 : 5;
  startView_ = KWLStartBroadcastView::startBroadcastView(view()->bounds());
  view()->addSubview(startView_);
  std::weak_ptr<KWLBroadcastOptionViewController> weak =
      std::static_pointer_cast<KWLBroadcastOptionViewController>(shared_from_this());
  startView_->setClickHandler([weak](int type, bool selected) {
    if (auto self = weak.lock()) self->bottomViewTopButtonClicked(type, selected);
  });
  startView_->beginProcessing();
  foundation::mainQueue().after(foundation::seconds(2), [weak] {
    if (auto self = weak.lock()) self->startView_->endProcessing();
  });
  stateSubscription_ = viewModel_->steamingState.signal().distinctUntilChanged().subscribe([weak](std::int32_t state) {
    auto self = weak.lock();
    if (self && state == 4 && !self->viewModel_->isStartPending()) {
      self->startView_->updateStartButtonTitle(KWLUtility::KWLLocalizedString("开始直播"), true);
    }
  });
}

bool KWLBroadcastOptionViewController::titleIsAcceptable(const std::string& title) {
  std::string measured = trimmed(title);
  if (!measured.empty() && measured.front() == '#') {
    const auto blank = measured.find(' ');
    if (blank != std::string::npos) measured = measured.substr(blank + 1);
  }
  const std::size_t length = foundation::utf16Length(measured);
  return length == 0 || (length >= 4 && length <= 20);
}

bool KWLBroadcastOptionViewController::showMsgWhenOptionIsInvalid() {
  if (titleIsAcceptable(startView_->textField().text())) return false;
  ui::TopBarMessageOptions options;
  options.offsetY = 0;
  ui::TopBarMessage::show(*view(), KWLUtility::KWLLocalizedString("直播标题需要4-20个字"), options);
  return true;
}

foundation::Value KWLBroadcastOptionViewController::startBroadcastParameters() {
  foundation::Value p = foundation::Value::object();
  const auto& b = viewModel_->broadcast.get();
  const auto id = b ? b->broadcastID() : std::nullopt;
  p["broadcast_id"] = id ? foundation::Value(*id) : foundation::Value();
  p["has_location"] = locationEnabled_;
  const std::string& title = startView_->textField().text();
  if (!title.empty()) {
    p["title"] = title;
    foundation::UserDefaults::standard().setString(kBroadcastTitleKey, title);
  }
  return p;
}

void KWLBroadcastOptionViewController::bottomViewTopButtonClicked(int type, bool selected) {
  switch (type) {
    case KWLStartBroadcastView::Camera:
      if (auto d = delegate_.lock()) d->broadcastOptionVCSwitchCamera(*this, !viewModel_->cameraFront.get());
      break;
    case KWLStartBroadcastView::Location:
      locationEnabled_ = selected;
      break;
    case KWLStartBroadcastView::Start: {
      if (!startView_->startButton().isEnabled()) return;  // a start is pending or the stream is not ready
      if (showMsgWhenOptionIsInvalid()) return;
      auto d = delegate_.lock();
      if (!d) return;
      startView_->updateStartButtonTitle(startView_->startButton().titleForState(ui::ControlStates::Normal).value_or(""), false);
      d->broadcastOptionVC(*this, startBroadcastParameters(), shareType_);
      break;
    }
    case KWLStartBroadcastView::Close:
      viewModel_->dismissSubject.sendNext(std::nullopt);
      break;
    default:
      break;
  }
}

void KWLBroadcastOptionViewController::startDidFail() {
  startView_->updateStartButtonTitle(KWLUtility::KWLLocalizedString("开始直播"), true);
}

void KWLBroadcastOptionViewController::hideOptionViewControllerCompletion(std::function<void()> completion) {
  auto self = std::static_pointer_cast<KWLBroadcastOptionViewController>(shared_from_this());
  ui::View::animate(
      0.25, [self] { self->view()->setAlpha(0); },
      [self, completion](bool) {
        self->view()->removeFromSuperview();
        self->removeFromParentViewController();
        if (completion) completion();
      });
}
