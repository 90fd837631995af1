#include "models/settings/KWLSettingsModel.h"

#include "platform/foundation/Json.h"

namespace {
std::optional<std::string> text(const foundation::Value& d, const char* key) {
  if (!d.is_object()) return std::nullopt;
  auto it = d.find(key);
  if (it == d.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}
}  // namespace

KWLSettingsModel::KWLSettingsModel(const foundation::Value& d) {
  titleLabelString_ = text(d, "titleLabelString").value_or("");
  detailLabelString_ = text(d, "detailLabelString");
  cellIdentifier_ = text(d, "cellIdentifier").value_or("");
  uiSwitchFunction_ = text(d, "uiSwitchFunction");
  status_ = text(d, "status");
  if (d.is_object()) {
    auto on = d.find("switchIsOn");
    if (on != d.end()) {
      if (on->is_boolean()) uiSwitchOn_ = on->get<bool>();
      else if (on->is_number()) uiSwitchOn_ = on->get<double>() != 0;
    }
  }
  selector_ = text(d, "selector");
  if (selector_ && selector_->empty()) selector_.reset();
}

std::shared_ptr<KWLSettingsModel> KWLSettingsModel::modelWithDictionary(const foundation::Value& dictionary) {
  return std::make_shared<KWLSettingsModel>(dictionary);
}
