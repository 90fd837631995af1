/*
 * Collects the choices made before a broadcast and hands them to the delegate. Taps in the start
 * view arrive as a type and a selected flag in bottomViewTopButtonClicked, which either stores a
 * choice or acts at once. Start checks the title, disables the button and passes on the
 * parameters; the button is enabled again by startDidFail or by the stream state binding. The
 * start view is made in viewDidLoad, so nearly everything here needs the view loaded first.
 */
#include "broadcast/KWLBroadcastOptionViewController.h"

#include <utility>

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "broadcast/KWLBroadSelectGroupController.h"
#include "broadcast/KWLBroadcastOptionViewControllerDelegate.h"
#include "broadcast/KWLBroadcastViewModel.h"
#include "broadcast/KWLPreciousGiftScreenshot.h"
#include "broadcast/KWLStartBroadcastView.h"
#include "models/app/KWLBroadcast.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"
#include "platform/services/PermissionCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TopBarMessage.h"
#include "settings/KWLLocationManager.h"
#include "settings/KWLSettingsSwitchCell.h"

namespace {
constexpr const char* kBroadcastTitleKey = "kBroadcastTitleKey";

// Strips spaces and tabs only, and returns an empty string for a text made of nothing else. Both
// are single ASCII bytes, so a UTF-8 character is never cut.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}
}  // namespace

// The location is taken once, here; the start parameters use this result and do not ask the
// manager again.
KWLBroadcastOptionViewController::KWLBroadcastOptionViewController(std::shared_ptr<KWLBroadcastViewModel> viewModel)
    : viewModel_(std::move(viewModel)), locationResult_(KWLLocationManager::shareInstance().currentLocation()) {}

// The view model is shared and may outlive the screen, so the subscriptions are ended here.
KWLBroadcastOptionViewController::~KWLBroadcastOptionViewController() { bindings_.dispose(); }

void KWLBroadcastOptionViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
  // The same value the first share button gives when selected, so a start without touching the
  // share buttons counts as that choice.
  shareType_ = KWLUtility::checkLanguageHans() ? 4 : 5;
  startView_ = KWLStartBroadcastView::startBroadcastView(view()->bounds());
  view()->addSubview(startView_);
  std::weak_ptr<KWLBroadcastOptionViewController> weak =
      std::static_pointer_cast<KWLBroadcastOptionViewController>(shared_from_this());
  startView_->setClickHandler([weak](int type, bool selected) {
    if (auto self = weak.lock()) self->bottomViewTopButtonClicked(type, selected);
  });
  startView_->beginProcessing();
  // Ends the processing display by time alone, whatever the stream is doing. The screen may be
  // gone by then, hence the weak pointer.
  foundation::mainQueue().after(foundation::seconds(2), [weak] {
    if (auto self = weak.lock()) self->startView_->endProcessing();
  });
  bindViewModel();
  // The question waits until the screen is on the display: asked while the live screen is
  // still being presented, the alert would end up under the screen.
  photoQuestionPending_ = true;
}

void KWLBroadcastOptionViewController::viewDidAppear(bool animated) {
  KWLBaseViewController::viewDidAppear(animated);
  // Clears the flag while reading it, so coming back from the group chooser does not ask again.
  if (!std::exchange(photoQuestionPending_, false)) return;
  showGiftAutoScreenShotsTip();
}

void KWLBroadcastOptionViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

void KWLBroadcastOptionViewController::bindViewModel() {
  std::weak_ptr<KWLBroadcastOptionViewController> weak =
      std::static_pointer_cast<KWLBroadcastOptionViewController>(shared_from_this());
  // State 4 enables the start button, except while a start is pending: enabling it then would let
  // a second tap start again. Repeated reports of the same state are dropped.
  bindings_.add(viewModel_->steamingState.signal().distinctUntilChanged().subscribe([weak](std::int32_t state) {
    auto self = weak.lock();
    if (self && state == 4 && !self->viewModel_->isStartPending()) {
      self->startView_->updateStartButtonTitle(KWLUtility::KWLLocalizedString("开始直播"), true);
    }
  }));
  bindings_.add(viewModel_->goProEnable.signal().subscribe([weak](bool enabled) {
    if (auto self = weak.lock()) self->startView_->enableGoPro(enabled);
  }));
  bindings_.add(viewModel_->goProLiving.signal().subscribe([weak](bool living) {
    if (auto self = weak.lock()) self->startView_->updateGoProLiveState(living);
  }));
}

void KWLBroadcastOptionViewController::showGiftAutoScreenShotsTip() {
  auto& defaults = foundation::UserDefaults::standard();
  if (defaults.boolean(kIsNotFirstRecordBroadcastKey)) return;
  auto alert = ui::AlertView::alert(KWLUtility::KWLLocalizedString("塔沃罗需要访问你的照片"),
                                    KWLUtility::KWLLocalizedString("收到大型礼物时，将自动为您截图"), {},
                                    KWLUtility::KWLLocalizedString("取消"), {KWLUtility::KWLLocalizedString("好的")});
  std::weak_ptr<KWLBroadcastOptionViewController> weak = sharedAs<KWLBroadcastOptionViewController>();
  alert->onClick = [weak](ui::AlertView& shown, long index) {
    const bool ok = index != shown.cancelButtonIndex();
    auto& d = foundation::UserDefaults::standard();
    // Saved before the photo permission is looked at, so the setting follows the answer given here
    // even when the library is denied.
    d.setBool(KWLPreciousGiftAutoScreenShotsNotification, ok);
    (void)d.synchronize();
    if (!ok) return;
    // The screenshots go to the photo library: ask for it, or say how to allow it.
    auto permissions = services::PermissionCenter::shared();
    switch (permissions->status(services::PermissionKind::Photos)) {
      case services::PermissionStatus::Denied:
      case services::PermissionStatus::Restricted:
        if (auto self = weak.lock()) self->tipAlert();
        break;
      case services::PermissionStatus::NotDetermined:
        permissions->requestAccess(services::PermissionKind::Photos, [](services::PermissionStatus) {});
        break;
      default:
        break;
    }
  };
  alert->show();
  // Set as soon as the question is shown, not when it is answered, so it is asked once even if the
  // user leaves it open.
  defaults.setBool(kIsNotFirstRecordBroadcastKey, true);
}

// Passes itself as the alert's delegate, so the answer arrives in clickedButtonAtIndex. The photo
// question uses onClick instead and has no delegate.
void KWLBroadcastOptionViewController::tipAlert() {
  ui::AlertView::alert(KWLUtility::KWLLocalizedString("如何启用或关闭照片"),
                       KWLUtility::KWLLocalizedString("点击【去设置】，找到【照片】开启或关闭即可"),
                       weakAs<KWLBroadcastOptionViewController>(), KWLUtility::KWLLocalizedString("取消"),
                       {KWLUtility::KWLLocalizedString("去设置")})
      ->show();
}

void KWLBroadcastOptionViewController::clickedButtonAtIndex(ui::AlertView&, long index) {
  if (index == 1) ui::Application::shared().openURL(KWLOpenSettingsURLString);
}

// An empty title is allowed, otherwise 4 to 20 UTF-16 units are needed after trimming. A leading
// hashtag is not counted when a space follows it: "#tag abc" measures "abc", 3 units, and is
// refused, while "#travel" has no space, measures 7 and passes. A character outside the basic
// plane, such as most emoji, counts as two.
bool KWLBroadcastOptionViewController::titleIsAcceptable(const std::string& title) {
  std::string measured = trimmed(title);
  if (!measured.empty() && measured.front() == '#') {
    const auto blank = measured.find(' ');
    if (blank != std::string::npos) measured = measured.substr(blank + 1);
  }
  const std::size_t length = foundation::utf16Length(measured);
  return length == 0 || (length >= 4 && length <= 20);
}

// True means the title was refused and the message shown, so the caller must stop.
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
  // A missing id goes as an explicit null, so the key is present either way.
  p["broadcast_id"] = id ? foundation::Value(*id) : foundation::Value();
  p["has_location"] = locationEnabled_;
  const std::string& title = startView_->textField().text();
  // The title is sent and saved as typed; trimming serves only the length check. An empty one
  // leaves the key out and keeps the title saved earlier.
  if (!title.empty()) {
    p["title"] = title;
    foundation::UserDefaults::standard().setString(kBroadcastTitleKey, title);
  }
  // With location switched on but no result, has_location is still true and the location_ keys are
  // left out.
  if (locationEnabled_ && locationResult_) {
    // A place name the geocoder did not give goes as null.
    auto text = [](const std::optional<std::string>& v) { return v ? foundation::Value(*v) : foundation::Value(); };
    p["location_country_iso_code"] = text(locationResult_->countryCode);
    p["location_latitude"] = locationResult_->latitude;
    p["location_longitude"] = locationResult_->longitude;
    p["location_country"] = text(locationResult_->country);
    p["location_state"] = text(locationResult_->state);
    p["location_city"] = text(locationResult_->city);
  }
  return p;
}

void KWLBroadcastOptionViewController::bottomViewTopButtonClicked(int type, bool selected) {
  switch (type) {
    case KWLStartBroadcastView::Camera:
    case KWLStartBroadcastView::GoPro:
      // Asks for the opposite of the view model's current camera and ignores the button's own
      // state.
      if (auto d = delegate_.lock()) d->broadcastOptionVCSwitchCamera(*this, !viewModel_->cameraFront.get());
      break;
    case KWLStartBroadcastView::Location:
      locationEnabled_ = selected;
      break;
    case KWLStartBroadcastView::FirstShare:
      // Both share buttons write the same field, so the last tap wins and switching either off
      // gives 1. In the Hans case first on, second on, second off runs 4, 2, 1 and does not return
      // to 4.
      shareType_ = selected ? (KWLUtility::checkLanguageHans() ? 4 : 5) : 1;
      break;
    case KWLStartBroadcastView::SecondShare:
      shareType_ = selected ? (KWLUtility::checkLanguageHans() ? 2 : 6) : 1;
      break;
    case KWLStartBroadcastView::ChatGroups:
      selectGroup();
      break;
    case KWLStartBroadcastView::GoProHelp:
      if (const auto& help = viewModel_->goProHelpURLString()) {
        KWLShellHooks::skipURL(*help, sharedAs<ui::ViewController>(), KWLURLSkipSource::InApp);
      }
      break;
    case KWLStartBroadcastView::Start: {
      if (!startView_->startButton().isEnabled()) return;  // a start is pending or the stream is not ready
      if (showMsgWhenOptionIsInvalid()) return;
      // Looked up before the button is disabled: without a delegate nobody would start or report a
      // failure, and the button would stay disabled.
      auto d = delegate_.lock();
      if (!d) return;
      // Keeps the title and only disables the button. This comes before the delegate call, so a
      // startDidFail made from within that call is not overwritten.
      startView_->updateStartButtonTitle(startView_->startButton().titleForState(ui::ControlStates::Normal).value_or(""), false);
      d->broadcastOptionVC(*this, startBroadcastParameters(), shareType_);
      break;
    }
    case KWLStartBroadcastView::Close:
      // Only announces the wish to close; removing the screen is left to the subject's
      // subscribers.
      viewModel_->dismissSubject.sendNext(std::nullopt);
      break;
    default:
      break;
  }
}

// May be called before the view has loaded, when there is no start view yet; the call is then
// dropped.
void KWLBroadcastOptionViewController::frontCameraUISelected(bool selected) {
  if (startView_) startView_->frontCameraUIStateSelected(selected);
}

void KWLBroadcastOptionViewController::selectGroup() {
  auto* nav = navigationController();
  if (!nav) return;
  auto chooser = std::make_shared<KWLBroadSelectGroupController>();
  chooser->setHidesBottomBarWhenPushed(true);
  std::weak_ptr<KWLBroadcastOptionViewController> weak =
      std::static_pointer_cast<KWLBroadcastOptionViewController>(shared_from_this());
  chooser->setSelectedGroupBlock([weak](KWLBroadSelectGroupController::Groups groups) {
    // Nil, which the chooser sends on back or with nothing ticked, becomes an empty list and so
    // clears groups picked on an earlier visit.
    if (auto self = weak.lock()) self->chatGroups_ = groups.value_or(std::vector<std::shared_ptr<KWLChatGroup>>{});
  });
  nav->pushViewController(chooser, true);
}

void KWLBroadcastOptionViewController::startDidFail() {
  startView_->updateStartButtonTitle(KWLUtility::KWLLocalizedString("开始直播"), true);
}

// Fades the screen out, removes it and then runs the completion, which may be empty. The blocks
// hold a strong pointer because leaving the parent may release the last other owner. Removal
// ignores the animation's finished flag, so an interrupted fade still takes the screen away.
void KWLBroadcastOptionViewController::hideOptionViewControllerCompletion(std::function<void()> completion) {
  auto self = std::static_pointer_cast<KWLBroadcastOptionViewController>(shared_from_this());
  // The navigation controller that holds this screen leaves with it.
  std::shared_ptr<ui::ViewController> holder = self;
  // Without a navigation controller the screen itself is faded and removed.
  if (auto* nav = navigationController()) holder = nav->sharedAs<ui::ViewController>();
  ui::View::animate(
      0.25, [holder] { holder->view()->setAlpha(0); },
      [holder, completion](bool) {
        holder->view()->removeFromSuperview();
        holder->removeFromParentViewController();
        if (completion) completion();
      });
}
