#include "settings/KWLAuthorizationView.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/PermissionCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"
#include "settings/KWLLocationManager.h"

using services::PermissionCenter;
using services::PermissionKind;

namespace {
bool granted(PermissionKind kind) { return PermissionCenter::shared()->isGranted(kind); }
}  // namespace

KWLAuthorizationView::KWLAuthorizationView() : ui::View(ui::Screen::main().bounds()) {
  setBackgroundColor(ui::Color::rgb255(0, 0, 0, 0));
  setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  setAccessibilityIdentifier("KWLAuthorizationView");
}

std::shared_ptr<KWLAuthorizationView> KWLAuthorizationView::shareInstance() {
  static auto* panel = new std::shared_ptr<KWLAuthorizationView>(std::make_shared<KWLAuthorizationView>());
  return *panel;
}

void KWLAuthorizationView::setWillShowAuthorizationView(bool show) {
  auto& defaults = foundation::UserDefaults::standard();
  defaults.setBool(KWLDidShowAuthorizationViewKey, show);
  defaults.synchronize();
}

void KWLAuthorizationView::setShowAuthorizationViewType(unsigned long type) {
  auto& defaults = foundation::UserDefaults::standard();
  defaults.setInteger(KWLDidShowAuthorizationViewTypeKey, std::int64_t(type));
  defaults.synchronize();
}

bool KWLAuthorizationView::checkWillShowAuthorizationView() {
  return foundation::UserDefaults::standard().boolean(KWLDidShowAuthorizationViewKey);
}

bool KWLAuthorizationView::isRegisteredNotification() { return granted(PermissionKind::Notifications); }
bool KWLAuthorizationView::isAuthorizationVideo() { return granted(PermissionKind::Camera); }
bool KWLAuthorizationView::isAuthorizationAudio() { return granted(PermissionKind::Microphone); }
bool KWLAuthorizationView::isAuthorizationLocation() { return granted(PermissionKind::Location); }
bool KWLAuthorizationView::isAuthorizationAddressBook() { return granted(PermissionKind::AddressBook); }

bool KWLAuthorizationView::checkAuthorizationInfo(long type) {
  switch (type) {
    case 1:
      return !isRegisteredNotification();
    case 2:
      return !isAuthorizationAddressBook();
    case 3:
      return !isAuthorizationLocation();
    default:
      if (!isAuthorizationVideo() || !isAuthorizationAudio()) return true;
      return !isAuthorizationLocation();
  }
}

bool KWLAuthorizationView::checkAuthorizationBroadcastWithType(unsigned long broadcastType) {
  return broadcastType <= 1 && isAuthorizationVideo() && isAuthorizationAudio();
}

void KWLAuthorizationView::showAuthorizationViewWithType(long type, std::function<void()> completion) {
  shareInstance()->showAuthorizationView(type, std::move(completion));
}

void KWLAuthorizationView::hideAuthorizationViewCompletion(std::function<void()> completion) {
  shareInstance()->hideAuthorizationView(std::move(completion));
}

bool KWLAuthorizationView::isShowing() { return shareInstance()->superview() != nullptr; }

std::shared_ptr<ui::View> KWLAuthorizationView::makeCard(double height, const char* image) {
  const auto screen = ui::Screen::main().bounds();
  auto card = std::make_shared<ui::View>(
      ui::Rect{(screen.width() - kCardWidth) / 2, (screen.height() - height) / 2, kCardWidth, height});
  card->layer().setCornerRadius(8);
  card->setClipsToBounds(true);
  card->setBackgroundColor(ui::Color::patternImage(ui::Image::named(image)));
  // Taps on the card itself do nothing (only taps outside it close the panel).
  card->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>());
  addCloseButton(*card);
  return card;
}

void KWLAuthorizationView::addCloseButton(ui::View& card) {
  auto close = std::make_shared<ui::Button>(ui::Rect{217, 5, 40, 40});
  close->setImage(ui::Image::named("icon_alert_close"));
  close->setAccessibilityIdentifier("authorization.close");
  std::weak_ptr<KWLAuthorizationView> weak = sharedAs<KWLAuthorizationView>();
  close->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->closeButtonAction();
  });
  card.addSubview(close);
}

std::shared_ptr<ui::Label> KWLAuthorizationView::addLabel(ui::View& card, double y, double height, double size, int lines,
                                                          const std::string& text) {
  auto label = std::make_shared<ui::Label>(ui::Rect{(kCardWidth - 200) / 2, y, 200, height});
  label->setFont(KWLConfig::baseRegularFontWithSize(size));
  label->setTextColor(size == 12 ? KWLConfig::liveTitleColor() : KWLConfig::fieldLabelColor());
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setNumberOfLines(lines);
  label->setText(text);
  card.addSubview(label);
  return label;
}

std::shared_ptr<KWLAuthorizationButtonView> KWLAuthorizationView::addButton(ui::View& card, double y,
                                                                             unsigned long kind) {
  auto button = KWLAuthorizationButtonView::make({40, y}, kind);
  button->setDelegate(std::static_pointer_cast<KWLAuthorizationViewDelegate>(sharedAs<KWLAuthorizationView>()));
  card.addSubview(button);
  buttons_.push_back(button);
  return button;
}

std::shared_ptr<ui::View> KWLAuthorizationView::cardForType(long type) {
  if (type == 1) {
    if (!notificationCard_) {
      notificationCard_ = makeCard(300, "alert-notification.png");
      addLabel(*notificationCard_, 118, 40, 10, 3, KWLLocalizedString("启用通知后，如果自己关注的人开直播，能第一时间收到提示。"));
      notificationLocationLabel_ = addLabel(*notificationCard_, 140, 40, 10, 3, KWLLocalizedString("启用位置后，可观看附近直播"));
      addButton(*notificationCard_, 187, 1);
      addButton(*notificationCard_, 237, 4);
    }
    const bool english = foundation::UserDefaults::standard().string(KWLLanguageSettingsKey) == std::optional<std::string>("en");
    auto frame = notificationLocationLabel_->frame();
    frame.origin.y = english ? 148 : 140;
    notificationLocationLabel_->setFrame(frame);
    return notificationCard_;
  }
  if (type == 2) {
    if (!contactsCard_) {
      contactsCard_ = makeCard(300, "alert-notification.png");
      addLabel(*contactsCard_, 120, 40, 10, 3, KWLLocalizedString("启用通讯录后，可以看到通讯录里的直播好友"));
      addButton(*contactsCard_, 195, 5);
    }
    return contactsCard_;
  }
  if (!deviceCard_) {
    deviceCard_ = makeCard(355, "alert-setting");
    addLabel(*deviceCard_, 106, 14, 12, 1, KWLLocalizedString("Broadcast"));
    addLabel(*deviceCard_, 133, 12, 10, 1, KWLLocalizedString("我们需要您启用一些装置"));
    addButton(*deviceCard_, 164, 2);
    addButton(*deviceCard_, 216, 3);
    addButton(*deviceCard_, 268, 4);
  }
  return deviceCard_;
}

KWLAuthorizationButtonView* KWLAuthorizationView::buttonOfKind(unsigned long kind) const {
  if (!card_) return nullptr;
  for (const auto& sub : card_->subviews()) {
    if (auto* button = dynamic_cast<KWLAuthorizationButtonView*>(sub.get()); button && button->type() == kind) return button;
  }
  return nullptr;
}

void KWLAuthorizationView::showAuthorizationView(long type, std::function<void()> completion) {
  ++generation_;
  setWillShowAuthorizationView(true);
  setShowAuthorizationViewType(static_cast<unsigned long>(type));
  type_ = type;
  const auto screen = ui::Screen::main().bounds();
  if (!superview()) {
    if (auto* window = ui::Application::shared().keyWindow()) {
      setFrame(window->bounds());
      window->addSubview(sharedAs<ui::View>());
    }
  } else if (superview()) {
    superview()->bringSubviewToFront(this);
  }
  if (scroll_) scroll_->removeFromSuperview();
  scroll_ = std::make_shared<ui::ScrollView>(ui::Rect{0, screen.height(), screen.width(), screen.height()});
  scroll_->setAlwaysBounceVertical(true);
  scroll_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(sharedAs<KWLAuthorizationView>()));
  std::weak_ptr<KWLAuthorizationView> weak = sharedAs<KWLAuthorizationView>();
  scroll_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& tap) {
    auto self = weak.lock();
    if (!self || tap.state() != ui::GestureState::Ended) return;
    self->hideView();
  }));
  card_ = cardForType(type);
  card_->removeFromSuperview();
  scroll_->addSubview(card_);
  addSubview(scroll_);
  updateAuthorizationState();
  auto scroll = scroll_;
  auto self = sharedAs<KWLAuthorizationView>();
  auto moveTo = [scroll](double y) {
    auto frame = scroll->frame();
    frame.origin.y = y;
    scroll->setFrame(frame);
  };
  ui::View::animate(
      0.4,
      [moveTo, self] {
        moveTo(-20);
        self->setBackgroundColor(ui::Color::rgb255(0, 0, 0, 0.7));
      },
      [moveTo, completion](bool) {
        ui::View::animate(0.2, [moveTo] { moveTo(10); }, [moveTo, completion](bool) {
          ui::View::animate(0.2, [moveTo] { moveTo(0); }, [completion](bool) {
            if (completion) completion();
          });
        });
      });
}

void KWLAuthorizationView::hideAuthorizationView(std::function<void()> completion) {
  setWillShowAuthorizationView(false);
  setShowAuthorizationViewType(0);
  const std::uint64_t generation = ++generation_;
  std::weak_ptr<KWLAuthorizationView> weak = sharedAs<KWLAuthorizationView>();
  foundation::afterSeconds(0.25, [weak, generation, completion] {
    auto self = weak.lock();
    if (!self) return;
    auto scroll = self->scroll_;
    const double height = ui::Screen::main().bounds().height();
    ui::View::animate(
        0.3,
        [self, scroll, height] {
          if (scroll) {
            auto frame = scroll->frame();
            frame.origin.y = height;
            scroll->setFrame(frame);
          }
          self->setBackgroundColor(ui::Color::rgb255(0, 0, 0, 0));
        },
        [weak, generation, completion](bool) {
          auto self = weak.lock();
          // A showing that started meanwhile keeps the panel.
          if (self && self->generation_ == generation) {
            if (self->scroll_) {
              self->scroll_->setContentInset({});
              self->scroll_->removeFromSuperview();
              self->scroll_.reset();
            }
            self->removeFromSuperview();
          }
          if (completion) completion();
        });
  });
}

void KWLAuthorizationView::updateAuthorizationState() {
  int missing = 0;
  if (card_) {
    for (const auto& sub : card_->subviews()) {
      auto* button = dynamic_cast<KWLAuthorizationButtonView*>(sub.get());
      if (!button) continue;
      const bool ok = button->isGranted();
      button->updateButtonSelected(ok);
      if (!ok) ++missing;
    }
  }
  missing_ = missing;
}

void KWLAuthorizationView::authorizationGranted(unsigned long kind) {
  switch (kind) {
    case 2:
    case 3:
      if (isAuthorizationVideo() && isAuthorizationAudio() && isAuthorizationLocation()) hideView();
      break;
    case 5:
      hideView();
      break;
    case 4:
      if (type_ == 1 || type_ == 2 || type_ == 3) {
        KWLLocationManager::shareInstance().startUpdatingLocation();
        if (isRegisteredNotification()) hideView();
      } else if (isAuthorizationVideo() && isAuthorizationAudio()) {
        KWLLocationManager::shareInstance().startUpdatingLocation();
        hideView();
      }
      break;
    default:
      break;
  }
}

void KWLAuthorizationView::scrollViewDidEndDragging(ui::ScrollView& scroll, bool) {
  const double offset = scroll.contentOffset().y;
  if (offset >= -kPullToClose) return;
  auto inset = scroll.contentInset();
  inset.top = -offset;
  scroll.setContentInset(inset);
  hideView();
}
