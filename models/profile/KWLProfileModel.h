#pragma once
// One row of the own profile tab, filled from a row dictionary: "titleLabelText",
// "numberLabelText" (a plain value text; a styled one is set afterwards), "firstAvatarURL",
// "secondAvatarURL", "thirdAvatarURL", "percentageOfExp", "userLevel", "accessoryHide",
// "showSlider", "haveNewFollower", "selector", "rankButtonTitle", "rankLabelText",
// "showRedMark", "action", "image_url", "url", "bindProgressText", "showProgressLabel".
// A missing, null or wrongly typed value leaves a text empty and a flag or number at zero.
// The dictionary is kept as given: the QR poster reads a campaign row from it. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/AttributedString.h"

class KWLProfileModel {
 public:
  static std::shared_ptr<KWLProfileModel> modelWithDictionary(const foundation::Value& dictionary);
  explicit KWLProfileModel(const foundation::Value& dictionary);
  KWLProfileModel() = default;

  const foundation::Value& dictionary() const;
  const std::string& titleLabelText() const { return titleLabelText_; }
  const ui::AttributedString& numberLabelText() const { return numberLabelText_; }
  void setNumberLabelText(ui::AttributedString text) { numberLabelText_ = std::move(text); }
  const std::string& firstAvatarURLString() const { return firstAvatarURLString_; }
  const std::string& secondAvatarURLString() const { return secondAvatarURLString_; }
  const std::string& thirdAvatarURLString() const { return thirdAvatarURLString_; }
  std::optional<double> percentageOfExp() const { return percentageOfExp_; }
  std::int64_t userLevel() const { return userLevel_; }
  bool accessoryHide() const { return accessoryHide_; }
  bool showSlider() const { return showSlider_; }
  bool showNewFollower() const { return showNewFollower_; }
  // The tab operation a tap runs; nullopt for none.
  const std::optional<std::string>& selector() const { return selector_; }
  const std::string& rankButtonTitle() const { return rankButtonTitle_; }
  const std::string& rankLabelText() const { return rankLabelText_; }
  bool showRedMark() const { return showRedMark_; }
  const std::string& action() const { return action_; }
  const std::string& imageURL() const { return imageURL_; }
  const std::string& url() const { return url_; }
  const std::string& bindProgressText() const { return bindProgressText_; }
  bool showProgressLabel() const { return showProgressLabel_; }

 private:
  std::shared_ptr<const foundation::Value> dictionary_;
  std::string titleLabelText_;
  ui::AttributedString numberLabelText_;
  std::string firstAvatarURLString_, secondAvatarURLString_, thirdAvatarURLString_;
  std::optional<double> percentageOfExp_;
  std::int64_t userLevel_ = 0;
  bool accessoryHide_ = false;
  bool showSlider_ = false;
  bool showNewFollower_ = false;
  std::optional<std::string> selector_;
  std::string rankButtonTitle_, rankLabelText_;
  bool showRedMark_ = false;
  std::string action_, imageURL_, url_, bindProgressText_;
  bool showProgressLabel_ = false;
};
