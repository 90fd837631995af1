/*
 * Shows a settings switch and carries out what flipping it means. cellWithTableView attaches
 * switchValueChanged to a new cell's switch; the flags and the model's uiSwitchFunction then pick
 * the operation. Gift sound and screenshots go to the user defaults at once, test mode turns on
 * after a confirmation, and the two no-disturb settings go to the server first and reach the
 * messaging client on its agreement. The messaging hooks are one set for the whole process,
 * replaced by install().
 */
#include "settings/KWLSettingsSwitchCell.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/settings/KWLSettingsModel.h"
#include "network/KWLNetworkingManager+Settings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/PermissionCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"

namespace {
constexpr const char* kLog = "KWLSettingsSwitchCell";

// A function-local static is built on first use, so install() works however early it runs. A hook
// that was not filled in is an empty std::function, which the two functions below test before
// calling.
KWLMessagingPushSettings& pushSettings() {
  static KWLMessagingPushSettings settings;
  return settings;
}

void apnsNodisturb(bool on) {
  if (pushSettings().apnsNodisturb) return pushSettings().apnsNodisturb(on);
  static bool logged = false;
  // The comma joins both steps under the one if: the flag is set and the warning written once per
  // process, and later calls stay silent.
  if (!logged) logged = true, foundation::logWarning(kLog, "no messaging push settings installed");
}

void ignoreGroupPush(const std::string& group, bool ignore) {
  if (pushSettings().ignoreGroupPush) return pushSettings().ignoreGroupPush(group, ignore);
  static bool logged = false;
  if (!logged) logged = true, foundation::logWarning(kLog, "no messaging group push settings installed");
}
}  // namespace

void KWLMessagingPushSettings::install(KWLMessagingPushSettings settings) { pushSettings() = std::move(settings); }
const KWLMessagingPushSettings& KWLMessagingPushSettings::installed() { return pushSettings(); }

KWLSettingsSwitchCell::KWLSettingsSwitchCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
  const double width = ui::Screen::main().bounds().width();
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  // The detail text sits below the 44-point box, over the section's footer.
  setClipsToBounds(false);
  contentView().setClipsToBounds(false);
  contentView().setBackgroundColor(KWLConfig::defaultBackgroudColor());
  containerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, 44});
  containerView_->setBackgroundColor(ui::Color::whiteColor());
  contentView().addSubview(containerView_);
  titleLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 0, 200, 44});
  titleLabel_->setFont(KWLConfig::baseRegularFontWithSize(14));
  titleLabel_->setTextColor(KWLConfig::liveTitleColor());
  containerView_->addSubview(titleLabel_);
  detailLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 44, width - 20, 25});
  detailLabel_->setFont(KWLConfig::baseRegularFontWithSize(12));
  detailLabel_->setTextColor(KWLConfig::fieldLabelColor());
  contentView().addSubview(detailLabel_);
  switch_ = std::make_shared<ui::Switch>(ui::Rect{width - 60, 7, 51, 31});
  switch_->setOnTintColor(KWLConfig::defaultTintColor());
  switch_->setAccessibilityIdentifier("settingsSwitch");
  containerView_->addSubview(switch_);
  lineView_ = std::make_shared<ui::View>(ui::Rect{20, 44 - 1, width - 20, 0.5});
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  containerView_->addSubview(lineView_);
  setAccessibilityIdentifier(kReuseIdentifier);
}

std::shared_ptr<KWLSettingsSwitchCell> KWLSettingsSwitchCell::cellWithTableView(ui::TableView& table) {
  auto cell = std::dynamic_pointer_cast<KWLSettingsSwitchCell>(table.dequeueReusableCell(kReuseIdentifier));
  if (cell) return cell;
  cell = std::make_shared<KWLSettingsSwitchCell>();
  std::weak_ptr<KWLSettingsSwitchCell> weak = cell;
  // Attached here and not in the constructor, where no shared_ptr to the cell exists yet for the
  // weak pointer. A dequeued cell, returned above, already has its action; adding it again would
  // handle each flip twice.
  cell->switch_->addAction(ui::ControlEvent::ValueChanged, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->switchValueChanged();
  });
  return cell;
}

void KWLSettingsSwitchCell::setModel(std::shared_ptr<KWLSettingsModel> model) {
  model_ = std::move(model);
  if (!model_) return;
  titleLabel_->setText(model_->titleLabelString());
  detailLabel_->setText(model_->detailLabelString().value_or(""));
  switch_->setOn(model_->uiSwitchOn(), false);
}

void KWLSettingsSwitchCell::switchValueChanged() {
  const bool on = switch_->isOn();
  auto& defaults = foundation::UserDefaults::standard();
  if (isGiftSoundSwitch_) {
    // The model is updated along with the stored value, so showing this row again through setModel
    // keeps the new position.
    if (model_) model_->setUiSwitchOn(on);
    defaults.set(KWLGiftSoundOnKey, foundation::Value(on));
    defaults.synchronize();
    return;
  }
  if (isPreciousGiftShotsSwitch_) {
    auto permissions = services::PermissionCenter::shared();
    // The system question is put when turning on with the permission undecided; in the other
    // cases, turning off included, the user is told where to change the permission. The value
    // below is stored without waiting for an answer to either.
    if (on && permissions->status(services::PermissionKind::Photos) == services::PermissionStatus::NotDetermined) {
      permissions->requestAccess(services::PermissionKind::Photos, nullptr);
    } else {
      tipAlert();
    }
    defaults.setBool(KWLPreciousGiftAutoScreenShotsKey, on);
    defaults.synchronize();
  }
  if (isGroupSettings_) return changeGroupNoDisturb(on);
  // Screenshot rows, whose model names no function, end here. For the night row the flags are
  // false and "control_no_disturb" leads to the server call.
  if (!model_ || !model_->uiSwitchFunction()) return;
  if (*model_->uiSwitchFunction() == "control_no_disturb") changeNoDisturbAtNight(on);
  else if (*model_->uiSwitchFunction() == "control_test_mode") changeTestMode(on);
}

// The switch has already moved, so a refusal moves it back and stores the position it returns to:
// flipped on and refused, the switch goes off, the preference becomes false and the messaging
// client hears nothing.
void KWLSettingsSwitchCell::changeNoDisturbAtNight(bool on) {
  std::shared_ptr<ui::Switch> aSwitch = switch_;
  request_ = KWLNetworkingManagerSettings::updateNoDisturbAtNight(on).subscribe(
      [on](bool) {
        KWLPreferences::sharedInstance().setEnableNoDisturbAtNight(on);
        apnsNodisturb(on);
      },
      [aSwitch, on](const rx::Error&) {
        aSwitch->setOn(!on, true);
        KWLPreferences::sharedInstance().setEnableNoDisturbAtNight(aSwitch->isOn());
      });
}

void KWLSettingsSwitchCell::changeGroupNoDisturb(bool on) {
  std::weak_ptr<ui::Switch> weakSwitch = switch_;
  // A copy, since the cell may be given another group before the answer comes; the result must
  // still go to the group it was asked for.
  const KWLGroupSwitchTarget group = group_;
  if (group.willChange) group.willChange();
  // The switch means "notify" while the server stores "no disturb", hence the inversions:
  // switching on sends false, an answer of 0 gives muted false, the group's pushes are no longer
  // ignored and the switch stays on. An answer of 1 would mute the group and turn the switch off.
  request_ = KWLNetworkingManagerSettings::updateConversationNoDisturb(group.kwlConversationID, !on)
                 .subscribe(
                     [weakSwitch, group, on](const foundation::Value& noDisturb) {
                       // The server's word decides; an answer without it keeps what was asked.
                       const bool muted = noDisturb.is_boolean() || noDisturb.is_number()
                                              ? (noDisturb.is_boolean() ? noDisturb.get<bool>()
                                                                        : noDisturb.get<double>() != 0)
                                              : !on;
                       ignoreGroupPush(group.groupID, muted);
                       if (group.setBlackListed) group.setBlackListed(foundation::Value(muted ? 1 : 0));
                       // A table reload while the change was under way may have shown the
                       // state from before it.
                       if (auto aSwitch = weakSwitch.lock()) aSwitch->setOn(!muted, true);
                     },
                     [weakSwitch, on](const rx::Error&) {
                       if (auto aSwitch = weakSwitch.lock()) aSwitch->setOn(!on, true);
                     });
}

// Turning off is stored at once. Turning on is stored only on button 1; any other button moves the
// switch back.
void KWLSettingsSwitchCell::changeTestMode(bool on) {
  if (!on) {
    KWLPreferences::sharedInstance().setTestModeEnabled(false);
    return;
  }
  std::shared_ptr<ui::Switch> aSwitch = switch_;
  testModeAlert_ = ui::AlertView::alert("开启测试模式", "开启/关闭测试模式必须重新启动APP才生效", {}, "取消", {"开启"});
  testModeAlert_->onClick = [aSwitch](ui::AlertView&, long index) {
    if (index == 1) KWLPreferences::sharedInstance().setTestModeEnabled(true);
    else aSwitch->setOn(false, true);
  };
  testModeAlert_->show();
}

void KWLSettingsSwitchCell::tipAlert() {
  std::weak_ptr<ui::AlertViewDelegate> delegate = sharedAs<KWLSettingsSwitchCell>();
  if (ui::Device::current().systemVersionAtLeast("8")) {
    photoTip_ = ui::AlertView::alert(KWLLocalizedString("如何启用或关闭照片"),
                                     KWLLocalizedString("点击【去设置】，找到【照片】开启或关闭即可"), delegate,
                                     KWLLocalizedString("取消"), {KWLLocalizedString("去设置")});
  } else {
    photoTip_ = ui::AlertView::alert(
        KWLLocalizedString("如何启用或关闭照片"),
        KWLLocalizedString("去iPhone的【设置】图标，打开【隐私】，打开【照片】，找到【塔沃罗】开启或关闭即可"), delegate,
        KWLLocalizedString("确定"), {});
  }
  photoTip_->show();
}

void KWLSettingsSwitchCell::clickedButtonAtIndex(ui::AlertView& alert, long index) {
  // Index 0 is the cancel button. The pointer check limits this to the latest photo tip, and the
  // button count keeps out the one-button form shown on systems before 8.
  if (&alert == photoTip_.get() && index == 1 && alert.numberOfButtons() > 1) {
    ui::Application::shared().openURL(KWLOpenSettingsURLString);
  }
}
