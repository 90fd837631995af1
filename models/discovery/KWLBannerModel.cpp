/*
 * Keeps the last banner settings and derives from them the banner models and one flag per feed.
 * Setting a new dictionary rebuilds both, and each feed's signal maps its flag to the current
 * models or to an empty list.
 */
#include "models/discovery/KWLBannerModel.h"

#include "platform/foundation/Json.h"
#include "models/discovery/KWLLiveFollowingBannerModel.h"

KWLBannerModel& KWLBannerModel::shareInstance() {
  // Never deleted, so the raw pointer captured in shownWhen stays valid.
  static KWLBannerModel* model = new KWLBannerModel();
  return *model;
}

void KWLBannerModel::setBannerInfoDict(foundation::Value info) {
  info_ = std::make_shared<const foundation::Value>(std::move(info));
  bannerArray_.clear();
  for (const auto& banner : banners()) {
    if (!banner.is_object()) continue;
    if (auto model = KWLBaseModel::objectWithKeyValues<KWLLiveFollowingBannerModel>(banner)) {
      bannerArray_.push_back(std::move(model));
    }
  }
  const foundation::Value where = location();
  auto shows = [&where](const char* feed) {
    // Without a list of feed names, all three flags become false.
    if (!where.is_array()) return false;
    for (const auto& name : where) {
      if (name.is_string() && name.get<std::string>() == feed) return true;
    }
    return false;
  };
  // The flags are set after bannerArray_ is rebuilt, because the signals' mapping reads that array
  // when a flag's value passes through.
  following_.set(shows("following"));
  hot_.set(shows("popular"));
  recent_.set(shows("recent"));
}

rx::Signal<KWLBannerModel::Banners> KWLBannerModel::shownWhen(const rx::Property<bool>& flag) const {
  const KWLBannerModel* self = this;  // the model lives for the whole process
  return flag.signal().map([self](const bool& on) { return on ? self->bannerArray_ : Banners(); });
}

rx::Signal<KWLBannerModel::Banners> KWLBannerModel::bannerFollowingSignal() const { return shownWhen(following_); }
rx::Signal<KWLBannerModel::Banners> KWLBannerModel::bannerHotSignal() const { return shownWhen(hot_); }
rx::Signal<KWLBannerModel::Banners> KWLBannerModel::bannerRecentSignal() const { return shownWhen(recent_); }

foundation::Value KWLBannerModel::bannerInfoDict() const { return info_ ? *info_ : foundation::Value(); }

foundation::Value KWLBannerModel::banners() const {
  const auto* b = info_ && info_->is_object() ? foundation::find(*info_, "banner") : nullptr;
  return b && b->is_array() ? *b : foundation::Value::array();
}

foundation::Value KWLBannerModel::location() const {
  const auto* l = info_ && info_->is_object() ? foundation::find(*info_, "location") : nullptr;
  return l ? *l : foundation::Value();
}
