#include "app/core/KWLPreferences.h"

#include "platform/foundation/Json.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

using foundation::UserDefaults;
using foundation::Value;

namespace {
UserDefaults& defaults() { return UserDefaults::standard(); }

std::optional<double> readNumber(const char* key) {
  auto v = defaults().object(key);
  if (!v || !foundation::isNumber(*v)) return std::nullopt;
  return v->get<double>();
}
}  // namespace

KWLPreferences& KWLPreferences::sharedInstance() {
  static auto* preferences = new KWLPreferences;
  return *preferences;
}

void KWLPreferences::write(const char* key, Value value) {
  defaults().set(key, std::move(value));  // null removes the key
  if (auto s = defaults().synchronize(); !s) {
    foundation::logWarning("KWLPreferences", std::string("could not save ") + key + ": " + s.error().message);
  }
}

bool KWLPreferences::isTestModeEnabled() const { return defaults().boolean("testModeEnabled"); }
void KWLPreferences::setTestModeEnabled(bool v) { write("testModeEnabled", v); }
bool KWLPreferences::isEnableNoDisturbAtNight() const { return defaults().boolean("enableNoDisturbAtNight"); }
void KWLPreferences::setEnableNoDisturbAtNight(bool v) { write("enableNoDisturbAtNight", v); }
bool KWLPreferences::isHaveNewFollower() const { return defaults().boolean("haveNewFollower"); }
void KWLPreferences::setHaveNewFollower(bool v) { write("haveNewFollower", v); }
std::int64_t KWLPreferences::kFirstPlayKey() const { return defaults().integer("kFirstPlayKey"); }
void KWLPreferences::setKFirstPlayKey(std::int64_t v) { write("kFirstPlayKey", v); }
std::int64_t KWLPreferences::kFirstRecordKey() const { return defaults().integer("kFirstRecordKey"); }
void KWLPreferences::setKFirstRecordKey(std::int64_t v) { write("kFirstRecordKey", v); }

std::optional<double> KWLPreferences::KWLBatchLikeTimeIntervalKey() const { return readNumber("KWLBatchLikeTimeIntervalKey"); }
void KWLPreferences::setKWLBatchLikeTimeIntervalKey(std::optional<double> v) {
  write("KWLBatchLikeTimeIntervalKey", v ? Value(*v) : Value(nullptr));
}

std::optional<Value> KWLPreferences::updateInfo() const { return defaults().dictionary("updateInfo"); }
void KWLPreferences::setUpdateInfo(std::optional<Value> v) {
  write("updateInfo", v && v->is_object() ? *v : Value(nullptr));
}

std::int64_t KWLPreferences::appLanuchTimesWhenNeedUpdate() const { return defaults().integer("appLanuchTimesWhenNeedUpdate"); }
void KWLPreferences::setAppLanuchTimesWhenNeedUpdate(std::int64_t v) { write("appLanuchTimesWhenNeedUpdate", v); }
std::int64_t KWLPreferences::appLanuchTimesWhenNeedThumbUp() const { return defaults().integer("appLanuchTimesWhenNeedThumbUp"); }
void KWLPreferences::setAppLanuchTimesWhenNeedThumbUp(std::int64_t v) { write("appLanuchTimesWhenNeedThumbUp", v); }
bool KWLPreferences::broadcastFirstShow() const { return defaults().boolean("broadcastFirstShow"); }
void KWLPreferences::setBroadcastFirstShow(bool v) { write("broadcastFirstShow", v); }

std::optional<std::string> KWLPreferences::KWLLastUpdateVersionKey() const {
  auto v = defaults().object("KWLLastUpdateVersionKey");
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}
void KWLPreferences::setKWLLastUpdateVersionKey(std::optional<std::string> v) {
  write("KWLLastUpdateVersionKey", v ? Value(*v) : Value(nullptr));
}

std::optional<double> KWLPreferences::KWLDisableUserVoteGuideKey() const { return readNumber("KWLDisableUserVoteGuideKey"); }
void KWLPreferences::setKWLDisableUserVoteGuideKey(std::optional<double> v) {
  write("KWLDisableUserVoteGuideKey", v ? Value(*v) : Value(nullptr));
}
std::optional<double> KWLPreferences::KWLDisableBroadcastVoteGuideKey() const { return readNumber("KWLDisableBroadcastVoteGuideKey"); }
void KWLPreferences::setKWLDisableBroadcastVoteGuideKey(std::optional<double> v) {
  write("KWLDisableBroadcastVoteGuideKey", v ? Value(*v) : Value(nullptr));
}
