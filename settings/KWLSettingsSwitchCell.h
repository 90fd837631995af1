#pragma once
// A switch row of the settings, which carries out its switch itself: the gold-bar gift
// sound, the precious-gift screenshots (with the photo-library permission), the night
// no-disturb window (the server's setting, then the messaging client's push options),
// test mode (after a confirmation) or a chat group's no-disturb. A server change that is
// refused puts the switch back and leaves the messaging client as it was: the messaging
// client is told only once the server agreed, and a group's switch then shows the value
// the server kept. Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableViewCell.h"

class KWLSettingsModel;
namespace ui {
class Label;
class Switch;
class TableView;
}

// The application's page of the system settings.
inline constexpr const char* KWLOpenSettingsURLString = "app-settings:";
inline constexpr const char* KWLGiftSoundOnKey = "KWLGiftSoundOnKey";
inline constexpr const char* KWLPreciousGiftAutoScreenShotsKey = "KWLPreciousGiftAutoScreenShotsNotification";

// The messaging client's push settings, installed by the chat subsystem at start-up.
// Without them the calls log once and do nothing.
struct KWLMessagingPushSettings {
  // True: no pushes from 23 to 8 o'clock; false: no-disturb ended.
  std::function<void(bool noDisturb)> apnsNodisturb;
  // Ignore (true) or stop ignoring the pushes of a group (the messaging client's id).
  std::function<void(const std::string& groupID, bool ignore)> ignoreGroupPush;
  static void install(KWLMessagingPushSettings settings);
  static const KWLMessagingPushSettings& installed();
};

// A chat group as its notification switch needs it.
struct KWLGroupSwitchTarget {
  std::int64_t kwlConversationID = 0;
  std::string groupID;  // the messaging client's conversation id
  // The server's new "no_disturb" for the group (the conversation model's blackListed).
  // Called on the server's agreement, also when the cell is gone by then.
  std::function<void(const foundation::Value& noDisturb)> setBlackListed;
  // Called when a change is sent, before the server answers: a group read answered before
  // the change took effect no longer speaks for the switch.
  std::function<void()> willChange;
};

class KWLSettingsSwitchCell : public ui::TableViewCell, public ui::AlertViewDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "KWLSettingsSwitchCell";
  KWLSettingsSwitchCell();
  static std::shared_ptr<KWLSettingsSwitchCell> cellWithTableView(ui::TableView& table);

  void setModel(std::shared_ptr<KWLSettingsModel> model);
  const std::shared_ptr<KWLSettingsModel>& model() const { return model_; }
  void setIsGroupSettings(bool v) { isGroupSettings_ = v; }
  void setIsGiftSoundSwitch(bool v) { isGiftSoundSwitch_ = v; }
  void setIsPreciousGiftShotsSwitch(bool v) { isPreciousGiftShotsSwitch_ = v; }
  void setConversationModel(KWLGroupSwitchTarget target) { group_ = std::move(target); }
  bool isGroupSettings() const { return isGroupSettings_; }
  bool isGiftSoundSwitch() const { return isGiftSoundSwitch_; }
  bool isPreciousGiftShotsSwitch() const { return isPreciousGiftShotsSwitch_; }

  // The switch's action, after the user flipped it.
  void switchValueChanged();
  void tipAlert();
  void clickedButtonAtIndex(ui::AlertView& alert, long index) override;

  ui::View& containerView() { return *containerView_; }
  ui::Label& titleLabel() { return *titleLabel_; }
  ui::Label& detailLabel() { return *detailLabel_; }
  ui::Switch& aSwitch() { return *switch_; }
  ui::View& lineView() { return *lineView_; }

 private:
  void changeNoDisturbAtNight(bool on);
  void changeTestMode(bool on);
  void changeGroupNoDisturb(bool on);
  std::shared_ptr<ui::View> containerView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::Label> detailLabel_;
  std::shared_ptr<ui::Switch> switch_;
  std::shared_ptr<ui::View> lineView_;
  std::shared_ptr<KWLSettingsModel> model_;
  bool isGroupSettings_ = false;
  bool isGiftSoundSwitch_ = false;
  bool isPreciousGiftShotsSwitch_ = false;
  KWLGroupSwitchTarget group_;
  std::shared_ptr<ui::AlertView> testModeAlert_;
  std::shared_ptr<ui::AlertView> photoTip_;
  rx::DisposablePtr request_;
};
