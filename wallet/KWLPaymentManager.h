#pragma once
// The gold-bar package the user picked last on a gold-bar page, as decimal text, so that
// the web payment page can preselect it. Held in memory only. Main queue.
#include <cstdint>
#include <optional>
#include <string>

class KWLPaymentManager {
 public:
  static KWLPaymentManager& sharedInstance();
  void updateLatestGoldBarPackageID(std::optional<std::int64_t> id) {
    if (id) latest_ = std::to_string(*id);
  }
  void clearLatestGoldBarPackageID() { latest_.reset(); }
  const std::optional<std::string>& latestPickGoldBarPackageID() const { return latest_; }

 private:
  std::optional<std::string> latest_;
};
