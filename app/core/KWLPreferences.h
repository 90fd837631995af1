#pragma once
// Named preferences kept in the standard user defaults under keys equal to their
// property names; every write is synchronised at once. Reads give the platform's empty
// value (false, 0, nothing) for an absent key. Main queue (the defaults themselves are
// thread-safe).
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class KWLPreferences {
 public:
  static KWLPreferences& sharedInstance();

  bool isTestModeEnabled() const;
  void setTestModeEnabled(bool v);
  bool isEnableNoDisturbAtNight() const;
  void setEnableNoDisturbAtNight(bool v);
  bool isHaveNewFollower() const;
  void setHaveNewFollower(bool v);
  std::int64_t kFirstPlayKey() const;
  void setKFirstPlayKey(std::int64_t v);
  std::int64_t kFirstRecordKey() const;
  void setKFirstRecordKey(std::int64_t v);
  // Seconds between batched like reports; nullopt when never set.
  std::optional<double> KWLBatchLikeTimeIntervalKey() const;
  void setKWLBatchLikeTimeIntervalKey(std::optional<double> v);
  // The newest known app version, as the update-information model's archive (its
  // dictionary of server keys); the settings subsystem's model reads and writes it.
  std::optional<foundation::Value> updateInfo() const;
  void setUpdateInfo(std::optional<foundation::Value> v);
  std::int64_t appLanuchTimesWhenNeedUpdate() const;
  void setAppLanuchTimesWhenNeedUpdate(std::int64_t v);
  std::int64_t appLanuchTimesWhenNeedThumbUp() const;
  void setAppLanuchTimesWhenNeedThumbUp(std::int64_t v);
  bool broadcastFirstShow() const;
  void setBroadcastFirstShow(bool v);
  std::optional<std::string> KWLLastUpdateVersionKey() const;
  void setKWLLastUpdateVersionKey(std::optional<std::string> v);
  std::optional<double> KWLDisableUserVoteGuideKey() const;
  void setKWLDisableUserVoteGuideKey(std::optional<double> v);
  std::optional<double> KWLDisableBroadcastVoteGuideKey() const;
  void setKWLDisableBroadcastVoteGuideKey(std::optional<double> v);

 private:
  void write(const char* key, foundation::Value value);
};
