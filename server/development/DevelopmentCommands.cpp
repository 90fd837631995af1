/*
 * Changes one user's review state or role straight in the database of a data folder. The commands
 * share one path: userArgument() splits the text, then inDatabase() opens the database, builds a
 * small ServerContext and runs the command's lambda in a transaction. The lambda's bool decides:
 * true commits, false leaves without a commit and gives exit status 1. The `error` pointer is
 * written without a null check, so callers must pass a real string.
 */
#include "server/development/DevelopmentCommands.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "server/accounts/VerificationOperations.h"
#include "server/accounts/VideoCertificateOperations.h"
#include "server/accounts/VipOperations.h"
#include "server/core/Database.h"
#include "server/core/Schema.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/core/SocialStore.h"

namespace kwlserver {

namespace {

// "USER_ID=VALUE" split in two; false (with `error`) when the user part is not a number.
bool userArgument(const std::string& argument, const char* usage, std::int64_t* userId, std::string* value,
                  std::string* error) {
  // The first '=' splits, so the value may hold further ones or be empty: "7=approved" gives 7 and
  // "approved", and "7=" gives 7 and "". Without a '=' the first part is the whole text, which the
  // npos test below refuses.
  const auto equals = argument.find('=');
  const std::string userText = argument.substr(0, equals);
  // At most 18 digits always fit in 64 bits, so std::stoll cannot throw for a number out of range.
  // The digit test also refuses signs and spaces, so "-7=on" is not taken.
  if (equals == std::string::npos || userText.empty() || userText.size() > 18 ||
      userText.find_first_not_of("0123456789") != std::string::npos) {
    *error = usage;
    return false;
  }
  *userId = std::stoll(userText);
  *value = argument.substr(equals + 1);
  return true;
}

// Opens the data folder's database and runs `change` in one transaction with the lock
// held. The exit status: 0 done, 1 refused or failed (with `error`).
int inDatabase(const std::string& dataDir, std::string* error,
               const std::function<bool(ServerContext&, std::string*)>& change) {
  const std::string path = dataDir + "/kwl-server.sqlite";
  std::error_code ec;
  // Checked before the database is opened, so that a mistyped folder gets a message of its own.
  // With `ec` a path that cannot be examined counts as missing instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) {
    *error = path + ": no database here (start kwl-server with this --data first)";
    return 1;
  }
  auto db = Database::open(path, error);
  // The schema is brought up to date before the transaction below begins, so it is no part of what
  // a refused change leaves uncommitted.
  if (!db || !Schema::migrate(*db, error)) return 1;
  ServerLog log;
  log.openFile(dataDir + "/server.log");
  const ServerConfig config = ServerConfig::defaults();
  // The context gets what these changes need: the default configuration, the system clock in
  // milliseconds, no stream addresses and an empty JSON object. `config`, `db` and `log` are
  // declared before it and so outlive it.
  ServerContext context(
      config, *db, log,
      [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
      },
      StreamUrls{}, std::make_shared<const nlohmann::json>(nlohmann::json::object()));
  // The stores expect their caller to hold this lock. It is taken before the transaction starts
  // and, being declared first, is released after the transaction has ended.
  std::lock_guard lock(db->mutex());
  try {
    Database::Transaction transaction(*db);
    // Returning here skips commit(); `change` has to put the reason in `error` itself.
    if (!change(context, error)) return 1;
    transaction.commit();
  } catch (const DatabaseError& e) {
    *error = std::string("database error: ") + e.what();
    return 1;
  }
  return 0;
}

}  // namespace

int DevelopmentCommands::setRealName(const std::string& dataDir, const std::string& argument, std::string* error) {
  std::int64_t userId = 0;
  std::string state;
  if (!userArgument(argument, "--set-real-name wants USER_ID=STATE, for example 7=approved", &userId, &state, error)) {
    return 1;
  }
  return inDatabase(dataDir, error, [&](ServerContext& context, std::string* e) {
    // The word in `state` is not checked in this file; it goes on to setRealNameStatus(), whose
    // result and message become the command's.
    return VerificationOperations::setRealNameStatus(context, userId, state, e);
  });
}

int DevelopmentCommands::setRoomAdmin(const std::string& dataDir, const std::string& argument, std::string* error) {
  std::int64_t userId = 0;
  std::string state;
  // `state` is compared only once the argument has been split, and a wrong word such as "7=yes"
  // gets the same usage text as a malformed argument.
  if (!userArgument(argument, "--set-room-admin wants USER_ID=on or USER_ID=off", &userId, &state, error) ||
      (state != "on" && state != "off")) {
    *error = "--set-room-admin wants USER_ID=on or USER_ID=off";
    return 1;
  }
  return inDatabase(dataDir, error, [&](ServerContext& context, std::string* e) {
    // From here on `state` is either "on" or "off", so the comparison yields the wanted role. A
    // false result is reported as an unknown user.
    if (context.roomAdmins.setAdmin(userId, state == "on", context.nowMs())) return true;
    *e = "no user " + std::to_string(userId);
    return false;
  });
}

int DevelopmentCommands::setAgent(const std::string& dataDir, const std::string& argument, std::string* error) {
  std::int64_t userId = 0;
  std::string state;
  if (!userArgument(argument, "--set-agent wants USER_ID=on or USER_ID=off", &userId, &state, error) ||
      (state != "on" && state != "off")) {
    *error = "--set-agent wants USER_ID=on or USER_ID=off";
    return 1;
  }
  return inDatabase(dataDir, error, [&](ServerContext& context, std::string* e) {
    // The SocialStore is made for this one call on the context's database, and so works inside the
    // transaction inDatabase() has opened.
    if (SocialStore(context.db).setAgent(userId, state == "on", context.nowMs())) return true;
    *e = "no user " + std::to_string(userId);
    return false;
  });
}

int DevelopmentCommands::setVip(const std::string& dataDir, const std::string& argument, std::string* error) {
  std::int64_t userId = 0;
  std::string state;
  if (!userArgument(argument, "--set-vip wants USER_ID=STATE, for example 7=approved", &userId, &state, error)) return 1;
  return inDatabase(dataDir, error, [&](ServerContext& context, std::string* e) {
    // As with the real name, the state is passed on unchecked and the operation called here
    // decides whether to accept it.
    return VipOperations::setVipStatus(context, userId, state, e);
  });
}

int DevelopmentCommands::setVideoCertificate(const std::string& dataDir, const std::string& argument,
                                             std::string* error) {
  std::int64_t userId = 0;
  std::string state;
  if (!userArgument(argument, "--set-video-certificate wants USER_ID=STATE, for example 7=approved", &userId, &state,
                    error)) {
    return 1;
  }
  return inDatabase(dataDir, error, [&](ServerContext& context, std::string* e) {
    // `e` is the same string as `error`, handed through inDatabase(), so a refusal's text reaches
    // the caller directly.
    return VideoCertificateOperations::setStatus(context, userId, state, e);
  });
}

}  // namespace kwlserver
