#pragma once
// The feeds' banners from the server's key-value settings: the banner list and where each
// feed shows them. One model per process. Main queue.
#include <nlohmann/json_fwd.hpp>

#include <memory>

#include "platform/foundation/Value.h"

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

 private:
  std::shared_ptr<const foundation::Value> info_;
};
