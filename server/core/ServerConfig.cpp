/*
 * Builds the server's settings in three layers: the struct's own initial values, the embedded
 * defaults text, then the configuration file. Both texts go through overDefaults, which parses the
 * text and hands the object to apply, so the embedded defaults obey the same key names and ranges
 * as a file. A key that is left out keeps the value of the layer below. The first bad key ends the
 * work, and no partly filled configuration reaches the caller.
 */
#include "server/core/ServerConfig.h"
#include "server/core/BoundedJson.h"

#include <nlohmann/json.hpp>

#include "server/core/EmbeddedResources.h"
#include "server/core/ServerConfigFile.h"

namespace kwlserver {

using nlohmann::json;

namespace {

// Applies the keys of `object` to `config`; false with `error` naming the bad key.
bool apply(const json& object, ServerConfig& config, std::string* error) {
  // Always returns false, so a branch can report and leave in one statement. The message holds the
  // key and the expected form but not the value, which may be a signing key.
  auto fail = [error](const std::string& key, const char* want) {
    if (error) *error = "\"" + key + "\" must be " + want;
    return false;
  };
  // A nlohmann::json object iterates in sorted key order, so of two bad keys the alphabetically
  // first is reported, whatever their order in the text. Values are written to `config` as they
  // are met, so after a failure it holds some of the new ones and must be thrown away.
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    // rfind with position 0 can match only at the first character, so "_note" is skipped whatever
    // its value. Names inside signing_keys or social get no such treatment.
    if (key.rfind('_', 0) == 0) continue;  // comments
    if (key == "bind_host") {
      if (!v.is_string() || v.get<std::string>().empty()) return fail(key, "a host text");
      config.bindHost = v.get<std::string>();
    } else if (key == "flv_play_origin") {
      if (!v.is_string()) return fail(key, "a text (an http:// origin, or empty)");
      config.flvPlayOrigin = v.get<std::string>();
    } else if (key == "signing_key") {
      if (!v.is_string()) return fail(key, "a text");
      config.signingKey = v.get<std::string>();
    } else if (key == "signing_keys") {
      if (!v.is_object()) return fail(key, "an object of texts");
      // Entries are merged one by one: a file that names one app identifier adds or replaces that
      // key and leaves the other default entries in place.
      for (auto k = v.begin(); k != v.end(); ++k) {
        if (!k->is_string()) return fail(key + "." + k.key(), "a text");
        config.signingKeys[k.key()] = k->get<std::string>();
      }
    } else if (key == "clock_skew_seconds") {
      if (!v.is_number_integer() || v.get<std::int64_t>() < 0) return fail(key, "a whole number of seconds, 0 or more");
      config.clockSkewSeconds = v.get<std::int64_t>();
    } else if (key == "session_lifetime_days") {
      if (!v.is_number() || v.get<double>() <= 0) return fail(key, "a number of days above 0");
      // Fractions of a day are allowed: 0.5 becomes 0.5 * 24 * 3600 = 43200 seconds. The cast
      // drops any part of a second.
      config.sessionLifetimeSeconds = static_cast<std::int64_t>(v.get<double>() * 24 * 3600);
    } else if (key == "sms_code") {
      // null clears a value set by the layer below, which leaving the key out does not do. An
      // empty text is refused, so it cannot stand for "not set".
      if (v.is_null()) {
        config.fixedSmsCode.reset();
      } else if (v.is_string() && !v.get<std::string>().empty()) {
        config.fixedSmsCode = v.get<std::string>();
      } else {
        return fail(key, "null or a non-empty text");
      }
    } else if (key == "sms_outbox") {
      if (v.is_null()) {
        config.smsOutbox.reset();
      } else if (v.is_string() && !v.get<std::string>().empty()) {
        config.smsOutbox = v.get<std::string>();
      } else {
        return fail(key, "null or a file path");
      }
    } else if (key == "sms_code_lifetime_seconds") {
      if (!v.is_number_integer() || v.get<std::int64_t>() <= 0) return fail(key, "a whole number of seconds above 0");
      config.smsCodeLifetimeSeconds = v.get<std::int64_t>();
    } else if (key == "sms_code_attempts") {
      // The range is tested on the 64-bit value, so a number too big for int is refused before the
      // read as int below could cut it.
      if (!v.is_number_integer() || v.get<std::int64_t>() <= 0 || v.get<std::int64_t>() > 1000000) {
        return fail(key, "a whole number from 1 to 1000000");
      }
      config.smsCodeAttempts = v.get<int>();
    } else if (key == "social") {
      if (!v.is_object()) return fail(key, "an object");
      for (auto site = v.begin(); site != v.end(); ++site) {
        // Null when the site is not an object or has no test_account, so both cases end in the one
        // error below. There each contains() must stand before its lookup, because operator[] on a
        // const json needs the key to exist.
        const json* account = site->is_object() && site->contains("test_account") ? &(*site)["test_account"] : nullptr;
        if (!account || !account->is_object() || !account->contains("uid") || !(*account)["uid"].is_string() ||
            !account->contains("access_token") || !(*account)["access_token"].is_string()) {
          return fail(key + "." + site.key(), "{\"test_account\": {\"uid\": text, \"access_token\": text}}");
        }
        // A fresh account replaces the site's whole entry, so a name from the layer below is not
        // kept when the file gives none.
        SocialTestAccount a;
        a.uid = (*account)["uid"].get<std::string>();
        a.accessToken = (*account)["access_token"].get<std::string>();
        if (account->contains("name") && (*account)["name"].is_string()) a.name = (*account)["name"].get<std::string>();
        config.socialAccounts[site.key()] = a;
      }
    } else if (key == "login_tips") {
      if (!v.is_string()) return fail(key, "a text");
      config.loginTips = v.get<std::string>();
    } else if (key == "initial_bars") {
      if (!v.is_number_integer() || v.get<std::int64_t>() < 0) return fail(key, "a whole number, 0 or more");
      config.initialBars = v.get<std::int64_t>();
    } else if (key == "activities_poll_ms") {
      if (!v.is_number_integer() || v.get<std::int64_t>() < 100 || v.get<std::int64_t>() > 60000) {
        return fail(key, "a whole number of milliseconds from 100 to 60000");
      }
      config.activitiesPollMs = v.get<std::int64_t>();
    } else if (key == "max_body_bytes") {
      // Tested as a signed number first: -1 is refused here, where reading it straight as size_t
      // would give a huge limit.
      if (!v.is_number_integer() || v.get<std::int64_t>() < 1024) return fail(key, "a whole number of bytes, 1024 or more");
      config.maxBodyBytes = v.get<std::size_t>();
    } else if (key == "http_threads") {
      if (!v.is_number_integer() || v.get<int>() < 2 || v.get<int>() > 4096) return fail(key, "a whole number from 2 to 4096");
      config.httpThreads = v.get<int>();
    } else if (key == "http_queue") {
      if (!v.is_number_integer() || v.get<int>() < 0 || v.get<int>() > 65536) return fail(key, "a whole number from 0 to 65536");
      config.httpQueue = v.get<int>();
    } else if (key == "http_connections_per_address") {
      if (!v.is_number_integer() || v.get<int>() < 1 || v.get<int>() > 65536) return fail(key, "a whole number from 1 to 65536");
      config.httpConnectionsPerAddress = v.get<int>();
    } else if (key == "rtmp_port") {
      if (!v.is_number_integer() || v.get<int>() < 0 || v.get<int>() > 65535) return fail(key, "a port from 0 to 65535");
      config.rtmpPort = v.get<int>();
    } else if (key == "rtmp_connections_per_address") {
      if (!v.is_number_integer() || v.get<int>() < 1 || v.get<int>() > 65536) return fail(key, "a whole number from 1 to 65536");
      config.rtmpConnectionsPerAddress = v.get<int>();
    } else if (key == "rtmp_connections") {
      if (!v.is_number_integer() || v.get<int>() < 1 || v.get<int>() > 100000) return fail(key, "a whole number from 1 to 100000");
      config.rtmpConnections = v.get<int>();
    } else if (key == "real_name_required") {
      if (!v.is_boolean()) return fail(key, "true or false");
      config.realNameRequired = v.get<bool>();
    } else if (key == "video_certificate_required") {
      if (!v.is_boolean()) return fail(key, "true or false");
      config.videoCertificateRequired = v.get<bool>();
    } else if (key == "max_upload_bytes") {
      if (!v.is_number_integer() || v.get<std::int64_t>() < 1024) return fail(key, "a whole number of bytes, 1024 or more");
      config.maxUploadBytes = v.get<std::size_t>();
    } else if (key == "upload_quota_bytes") {
      if (!v.is_number_integer() || v.get<std::int64_t>() < 0) return fail(key, "a whole number of bytes, 0 or more");
      config.uploadQuotaBytes = v.get<std::int64_t>();
    } else if (key == "server_log_bytes") {
      if (!v.is_number_integer() || v.get<std::int64_t>() < 65536) return fail(key, "a whole number of bytes, 65536 or more");
      config.serverLogBytes = v.get<std::int64_t>();
    } else if (key == "store_receipt_key") {
      if (!v.is_string() || v.get<std::string>().size() < 16) return fail(key, "a text of 16 characters or more");
      config.storeReceiptKey = v.get<std::string>();
    } else if (key == "payment_notify_key") {
      if (!v.is_string() || v.get<std::string>().size() < 16) return fail(key, "a text of 16 characters or more");
      config.paymentNotifyKey = v.get<std::string>();
    } else if (key == "sms_code_interval_seconds" || key == "sms_codes_per_number_per_hour" ||
               key == "sms_codes_per_address_per_hour" || key == "sms_code_failures_per_hour" ||
               key == "counted_likes_per_viewer_per_minute" || key == "contact_numbers_per_day") {
      // One check serves the whole group, so a key added to the condition above also needs its own
      // assignment below; without it the key would be accepted and do nothing.
      if (!v.is_number_integer() || v.get<std::int64_t>() < 0) return fail(key, "a whole number, 0 or more");
      const std::int64_t n = v.get<std::int64_t>();
      if (key == "sms_code_interval_seconds") config.smsCodeIntervalSeconds = n;
      if (key == "sms_codes_per_number_per_hour") config.smsCodesPerNumberPerHour = n;
      if (key == "sms_codes_per_address_per_hour") config.smsCodesPerAddressPerHour = n;
      if (key == "sms_code_failures_per_hour") config.smsCodeFailuresPerHour = n;
      if (key == "counted_likes_per_viewer_per_minute") config.countedLikesPerViewerPerMinute = n;
      if (key == "contact_numbers_per_day") config.contactNumbersPerDay = n;
    } else if (key == "counted_likes_per_viewer_per_day" || key == "broadcasts_per_user_per_hour") {
      if (!v.is_number_integer() || v.get<std::int64_t>() < 0) return fail(key, "a whole number, 0 or more");
      const std::int64_t n = v.get<std::int64_t>();
      if (key == "counted_likes_per_viewer_per_day") config.countedLikesPerViewerPerDay = n;
      if (key == "broadcasts_per_user_per_hour") config.broadcastsPerUserPerHour = n;
    } else if (key == "kvs_file") {
      if (v.is_null()) {
        config.kvsFile.reset();
      } else if (v.is_string() && !v.get<std::string>().empty()) {
        config.kvsFile = v.get<std::string>();
      } else {
        return fail(key, "null or a file path");
      }
    } else {
      // Refusing unknown keys turns a misspelled setting, such as "http_thread", into an error
      // instead of a silently kept default.
      if (error) *error = "unknown key \"" + key + "\"";
      return false;
    }
  }
  return true;
}

std::optional<ServerConfig> overDefaults(const ServerConfig& base, const std::string& text, std::string* error) {
  BoundedJson::Failure why = BoundedJson::Failure::unknown;
  const auto parsed = BoundedJson::parse(text, {}, &why);
  if (!parsed) {
    if (error) *error = BoundedJson::describe(why) + ", not a JSON object";
    return std::nullopt;
  }
  // Text such as [1] is valid JSON but has no keys, and asking its iterator for key() in apply
  // would throw.
  if (!parsed->is_object()) {
    if (error) *error = "not a JSON object";
    return std::nullopt;
  }
  // apply works on a copy, so a failure halfway leaves `base` untouched.
  ServerConfig config = base;
  if (!apply(*parsed, config, error)) return std::nullopt;
  return config;
}

}  // namespace

// The result refers into this object, so it must not outlive the configuration or a change to its
// keys.
const std::string& ServerConfig::signingKeyFor(const std::string& appIdentifier) const {
  auto it = signingKeys.find(appIdentifier);
  return it != signingKeys.end() ? it->second : signingKey;
}

// True when even one of the two keys equals its built-in value, so replacing only one is not
// enough. The defaults are parsed at the first call and kept, since defaults() parses its text
// anew each time.
bool ServerConfig::hasDevelopmentPaymentKeys() const {
  static const ServerConfig builtIn = defaults();
  return storeReceiptKey == builtIn.storeReceiptKey || paymentNotifyKey == builtIn.paymentNotifyKey;
}

// The base here is a bare ServerConfig; going through fromJsonText instead would call back into
// defaults() without end.
ServerConfig ServerConfig::defaults() {
  std::string error;
  auto config = overDefaults(ServerConfig(), std::string(EmbeddedResources::defaultsJson()), &error);
  // The built-in text is part of the program and checked by its tests.
  if (!config) return ServerConfig();
  return *config;
}

std::optional<ServerConfig> ServerConfig::fromJsonText(const std::string& text, std::string* error) {
  return overDefaults(defaults(), text, error);
}

std::optional<ServerConfig> ServerConfig::fromFile(const std::string& path, std::string* error) {
  const auto text = ServerConfigFile::read(path, error);
  if (!text) return std::nullopt;
  std::string why;
  auto config = fromJsonText(*text, &why);
  // read() has already put the path into its own errors, so the prefix is added only for errors in
  // the text.
  if (!config && error) *error = path + ": " + why;
  return config;
}

}  // namespace kwlserver
