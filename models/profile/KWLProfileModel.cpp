/*
 * Fills a profile row from a loosely typed dictionary in one pass of the constructor, and keeps a
 * copy of that dictionary for later reads. The helpers text and flag check a value's type before
 * reading it, so a bad entry costs only its own field.
 */
#include "models/profile/KWLProfileModel.h"

#include "platform/foundation/Json.h"

namespace {
std::string text(const foundation::Value& d, const char* key) {
  const auto it = d.find(key);
  return it != d.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// Takes a boolean or a number: 1 and 0.5 read as true, 0 as false. A text is not interpreted, so
// "true" reads as false.
bool flag(const foundation::Value& d, const char* key) {
  const auto it = d.find(key);
  if (it == d.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return false;
}
}  // namespace

std::shared_ptr<KWLProfileModel> KWLProfileModel::modelWithDictionary(const foundation::Value& dictionary) {
  return std::make_shared<KWLProfileModel>(dictionary);
}

const foundation::Value& KWLProfileModel::dictionary() const {
  // Static because the method returns a reference, which must outlive the call.
  static const foundation::Value empty = foundation::Value::object();
  return dictionary_ ? *dictionary_ : empty;
}

KWLProfileModel::KWLProfileModel(const foundation::Value& d) {
  // Anything but an object leaves the members at their defaults, and dictionary() then returns its
  // empty object.
  if (!d.is_object()) return;
  // The row owns this copy, and copies of the row share it, which is why it is const.
  dictionary_ = std::make_shared<const foundation::Value>(d);
  titleLabelText_ = text(d, "titleLabelText");
  numberLabelText_ = ui::AttributedString(text(d, "numberLabelText"));
  firstAvatarURLString_ = text(d, "firstAvatarURL");
  secondAvatarURLString_ = text(d, "secondAvatarURL");
  thirdAvatarURLString_ = text(d, "thirdAvatarURL");
  // Stays unset without a number, so a row with no percentage can be told from one at 0.
  if (auto it = d.find("percentageOfExp"); it != d.end() && it->is_number()) percentageOfExp_ = it->get<double>();
  if (auto it = d.find("userLevel"); it != d.end() && it->is_number()) userLevel_ = it->get<std::int64_t>();
  accessoryHide_ = flag(d, "accessoryHide");
  showSlider_ = flag(d, "showSlider");
  showNewFollower_ = flag(d, "haveNewFollower");
  // An empty name is not stored, so a caller needs just one test for "no operation".
  if (auto name = text(d, "selector"); !name.empty()) selector_ = name;
  rankButtonTitle_ = text(d, "rankButtonTitle");
  rankLabelText_ = text(d, "rankLabelText");
  showRedMark_ = flag(d, "showRedMark");
  action_ = text(d, "action");
  imageURL_ = text(d, "image_url");
  url_ = text(d, "url");
  bindProgressText_ = text(d, "bindProgressText");
  showProgressLabel_ = flag(d, "showProgressLabel");
}
