#pragma once
// One row of the settings screen, built from a row dictionary the screen assembles:
// "titleLabelString", "detailLabelString", "cellIdentifier" ("KWLSettingsCell" or
// "KWLSettingsSwitchCell"), "status", "switchIsOn", "uiSwitchFunction" and "selector"
// (the name of the screen operation a tap runs; absent or empty: none). Values of the
// wrong type count as absent. Main queue.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class KWLSettingsModel {
 public:
  static std::shared_ptr<KWLSettingsModel> modelWithDictionary(const foundation::Value& dictionary);
  explicit KWLSettingsModel(const foundation::Value& dictionary);
  KWLSettingsModel() = default;

  const std::string& titleLabelString() const { return titleLabelString_; }
  const std::optional<std::string>& detailLabelString() const { return detailLabelString_; }
  void setDetailLabelString(std::optional<std::string> v) { detailLabelString_ = std::move(v); }
  const std::string& cellIdentifier() const { return cellIdentifier_; }
  const std::optional<std::string>& uiSwitchFunction() const { return uiSwitchFunction_; }
  const std::optional<std::string>& status() const { return status_; }
  bool uiSwitchOn() const { return uiSwitchOn_; }
  void setUiSwitchOn(bool on) { uiSwitchOn_ = on; }
  // The operation's name; nullopt for a row without one.
  const std::optional<std::string>& selector() const { return selector_; }

 private:
  std::string titleLabelString_;
  std::optional<std::string> detailLabelString_;
  std::string cellIdentifier_;
  std::optional<std::string> uiSwitchFunction_;
  std::optional<std::string> status_;
  bool uiSwitchOn_ = false;
  std::optional<std::string> selector_;
};
