/*
 * Keeps the last settings dictionary behind a pointer to const and answers reads with copies. A
 * "banner" entry that is not a list reads as an empty list, while "location" is passed on whatever
 * its type.
 */
#include "discovery/models/KWLBannerModel.h"

#include "platform/foundation/Json.h"

KWLBannerModel& KWLBannerModel::shareInstance() {
  // Never deleted, so the model stays usable during static destruction at exit.
  static KWLBannerModel* model = new KWLBannerModel();
  return *model;
}

void KWLBannerModel::setBannerInfoDict(foundation::Value info) {
  info_ = std::make_shared<const foundation::Value>(std::move(info));
}

foundation::Value KWLBannerModel::bannerInfoDict() const { return info_ ? *info_ : foundation::Value(); }

foundation::Value KWLBannerModel::banners() const {
  const auto* b = info_ && info_->is_object() ? foundation::find(*info_, "banner") : nullptr;
  return b && b->is_array() ? *b : foundation::Value::array();
}

foundation::Value KWLBannerModel::location() const {
  const auto* l = info_ && info_->is_object() ? foundation::find(*info_, "location") : nullptr;
  return l ? *l : foundation::Value();
}
