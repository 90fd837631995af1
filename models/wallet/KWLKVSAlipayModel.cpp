#include "models/wallet/KWLKVSAlipayModel.h"

#include "platform/foundation/Json.h"

namespace {
// A JSON boolean or number read as a boolean; text "true"/"1" as the platform reads it.
bool boolValue(const foundation::Value& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    return s == "true" || s == "YES" || s == "yes" || (!s.empty() && s[0] >= '1' && s[0] <= '9');
  }
  return false;
}
}  // namespace

KWLKVSAlipayModel& KWLKVSAlipayModel::shareInstance() {
  static KWLKVSAlipayModel* model = new KWLKVSAlipayModel();
  return *model;
}

void KWLKVSAlipayModel::alipayBindInfo(const foundation::Value* info) {
  if (!info || !info->is_object()) return;
  if (auto* e = foundation::find(*info, "enable"); e && !e->is_null()) bindEnable_ = boolValue(*e);
  if (auto* u = foundation::find(*info, "url"); u && !u->is_null()) {
    bindURL_ = u->is_string() ? std::optional<std::string>(u->get<std::string>()) : std::nullopt;
  }
}

void KWLKVSAlipayModel::alipayH5JumpInfo(const foundation::Value* info) {
  if (!info || !info->is_object()) return;
  if (auto* e = foundation::find(*info, "enable"); e && foundation::isNumber(*e)) alipayToH5Enable_ = boolValue(*e);
  if (auto* e = foundation::find(*info, "enable"); e && e->is_boolean()) alipayToH5Enable_ = e->get<bool>();
  if (auto* u = foundation::find(*info, "url"); u && u->is_string()) alipayToH5URL_ = u->get<std::string>();
}

void KWLKVSAlipayModel::reset() { *this = KWLKVSAlipayModel(); }
