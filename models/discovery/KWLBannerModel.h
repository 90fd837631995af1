#pragma once
// The feeds' banners from the server's key-value settings: the banner list and where each
// feed shows them. Each feed's signal gives the current value on subscription, then one
// value per settings fetch: the banners when the settings show them in that feed, else an
// empty list. One model per process. Main queue.
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/rx/Property.h"

class KWLLiveFollowingBannerModel;

class KWLBannerModel {
 public:
  static KWLBannerModel& shareInstance();

  // {"banner": list of banner dictionaries, "location": the server's banners_show_in}.
  void setBannerInfoDict(foundation::Value info);
  // The last dictionary set (null before the first).
  foundation::Value bannerInfoDict() const;
  // The banner dictionaries (an empty list when none).
  foundation::Value banners() const;
  // The show-in value, null when absent.
  foundation::Value location() const;

  using Banners = std::vector<std::shared_ptr<KWLLiveFollowingBannerModel>>;
  const Banners& bannerArray() const { return bannerArray_; }
  bool isFollowingShow() const { return following_.get(); }
  bool isHotShow() const { return hot_.get(); }
  bool isRecentShow() const { return recent_.get(); }
  rx::Signal<Banners> bannerFollowingSignal() const;
  rx::Signal<Banners> bannerHotSignal() const;
  rx::Signal<Banners> bannerRecentSignal() const;

 private:
  rx::Signal<Banners> shownWhen(const rx::Property<bool>& flag) const;

  std::shared_ptr<const foundation::Value> info_;
  Banners bannerArray_;
  rx::Property<bool> following_{false};
  rx::Property<bool> hot_{false};
  rx::Property<bool> recent_{false};
};
