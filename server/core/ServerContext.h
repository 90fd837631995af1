#pragma once
// What the operations share: the settings, the database with its stores, the log, the
// clock and the addresses of the live ingest. Made once by ServerApp and handed to the
// router; the stores are used only while the database's lock is held.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/core/ActivityStore.h"
#include "server/core/BroadcastStore.h"
#include "server/core/FollowStore.h"
#include "server/core/GiftStore.h"
#include "server/core/RoomAdminStore.h"
#include "server/core/ServerConfig.h"
#include "server/core/SessionStore.h"
#include "server/core/UserStore.h"
#include "server/core/VerificationCodeStore.h"
#include "server/core/VerificationStore.h"
#include "server/core/VoteStore.h"
#include "server/core/WalletStore.h"

namespace chat {
class ChatService;
}

namespace kwlserver {

class Database;
class ServerKey;
class ServerLog;

// Milliseconds since 1970 (the wall clock; tests set their own).
using ServerClock = std::function<std::int64_t()>;

// Where a broadcast is published and played; filled from the live service.
struct StreamUrls {
  // The RTMP URL a broadcaster publishes to, carrying the broadcast's credential.
  std::function<std::string(std::int64_t broadcastId, const std::string& credential)> pushUrl;
  std::function<std::string(std::int64_t broadcastId)> flvPlayUrl;  // HTTP-FLV
  // The live broadcast's cover picture taken from its stream; empty while it has none.
  std::function<std::string(std::int64_t broadcastId)> coverUrl;
};

struct ServerContext {
  ServerContext(const ServerConfig& config, Database& db, ServerLog& log, ServerClock clock, StreamUrls urls,
                std::shared_ptr<const nlohmann::json> kvs);

  // Derives the keys below from `key`.
  void useKey(const ServerKey& key);

  const ServerConfig& config;
  Database& db;
  ServerLog& log;
  ServerClock nowMs;
  StreamUrls urls;
  std::shared_ptr<const nlohmann::json> kvs;  // the key-value settings served by getKVs

  UserStore users;
  SessionStore sessions;
  VerificationCodeStore codes;
  FollowStore follows;
  BroadcastStore broadcasts;
  ActivityStore activities;
  GiftStore gifts;
  WalletStore wallet;
  VoteStore votes;
  VerificationStore verifications;
  RoomAdminStore roomAdmins;
  // Where uploaded certificate photos are kept (the data folder's "certificates").
  std::string uploadDir;
  // The server's own address ("http://127.0.0.1:<port>"), for the URLs of stored pictures.
  std::string publicOrigin;
  // 32-byte keys derived from the server's own key (server/core/ServerKey.h): the one sealing list
  // positions in next-page paths and the one signing real-name picture addresses. Random for
  // this process until the server sets them from its data folder's key.
  std::string listCursorKey;
  std::string certificateKey;
  // The messaging server, when the back end runs one.
  chat::ChatService* chat = nullptr;
  // The live ingest's publications (set from the live service; empty without one). Ending one
  // drops its publisher at nginx and lets its viewers go (LiveService::endPublication): it
  // waits on nginx, so it runs once the operation is over, never with the database's lock
  // held; false when nginx could not be told. The list is of the broadcasts published now.
  std::function<bool(std::int64_t broadcastId)> endPublication;
  std::function<std::vector<std::int64_t>()> publishedBroadcasts;
};

}  // namespace kwlserver
