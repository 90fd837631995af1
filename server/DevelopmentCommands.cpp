/*
 * Changes one user's real-name, VIP or video-certificate state directly in the database of a data
 * folder. The three entry points differ only in the option name shown in a message and in the
 * setter they pass to setState(). That function parses USER_ID=STATE, opens and migrates the
 * database, builds a small ServerContext and runs the setter in one transaction. The result is 0
 * on success and 1 on failure.
 */
#include "server/DevelopmentCommands.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>

#include "server/Database.h"
#include "server/Schema.h"
#include "server/ServerContext.h"
#include "server/ServerLog.h"
#include "server/VerificationOperations.h"
#include "server/VideoCertificateOperations.h"
#include "server/VipOperations.h"

namespace kwlserver {

namespace {
using StateSetter = bool (*)(ServerContext&, std::int64_t, const std::string&, std::string*);

// Opens the data folder's database and sets USER_ID's state through `set`.
int setState(const std::string& dataDir, const std::string& argument, const char* option, StateSetter set,
             std::string* error) {
  // The first '=' splits the argument, so "7=a=b" means user 7 and state "a=b". The state goes to
  // the setter as it is, even when empty.
  const auto equals = argument.find('=');
  const std::string userText = argument.substr(0, equals);
  // At most 18 digits stay below the 64-bit limit (about 9.2e18), so std::stoll below cannot
  // overflow. Allowing digits only also rules out signs and spaces.
  if (equals == std::string::npos || userText.empty() || userText.size() > 18 ||
      userText.find_first_not_of("0123456789") != std::string::npos) {
    *error = std::string(option) + " wants USER_ID=STATE, for example 7=approved";
    return 1;
  }
  const std::string path = dataDir + "/kwl-server.sqlite";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    *error = path + ": no database here (start kwl-server with this --data first)";
    return 1;
  }
  auto db = Database::open(path, error);
  if (!db || !Schema::migrate(*db, error)) return 1;
  ServerLog log;
  log.openFile(dataDir + "/server.log");
  const ServerConfig config = ServerConfig::defaults();
  ServerContext context(
      config, *db, log,
      [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
      },
      StreamUrls{}, std::make_shared<const nlohmann::json>(nlohmann::json::object()));
  // Declared before the transaction, so it is released after the transaction has ended, on the
  // early return and on an exception too.
  std::lock_guard lock(db->mutex());
  try {
    Database::Transaction transaction(*db);
    if (!set(context, std::stoll(userText), argument.substr(equals + 1), error)) {
      return 1;
    }
    transaction.commit();
  } catch (const DatabaseError& e) {
    *error = std::string("database error: ") + e.what();
    return 1;
  }
  return 0;
}

}  // namespace

int DevelopmentCommands::setRealName(const std::string& dataDir, const std::string& argument, std::string* error) {
  return setState(dataDir, argument, "--set-real-name", &VerificationOperations::setRealNameStatus, error);
}

int DevelopmentCommands::setVip(const std::string& dataDir, const std::string& argument, std::string* error) {
  return setState(dataDir, argument, "--set-vip", &VipOperations::setVipStatus, error);
}

int DevelopmentCommands::setVideoCertificate(const std::string& dataDir, const std::string& argument,
                                             std::string* error) {
  return setState(dataDir, argument, "--set-video-certificate", &VideoCertificateOperations::setStatus, error);
}

}  // namespace kwlserver
