#pragma once
// The settings of kwl-server: the built-in defaults (resources/server/defaults.json, built
// into the program) with the keys of a configuration file laid over them. Signing keys
// live here and nowhere else; nothing in this structure is ever logged. A value, any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kwlserver {

// A social-network account that may sign in ("social": {"wechat": {"test_account":
// {"uid": ..., "access_token": ...}}}, the form of the client's own "social" section).
struct SocialTestAccount {
  std::string uid;
  std::string accessToken;
  std::string name;
};

struct ServerConfig {
  std::string bindHost = "127.0.0.1";
  // Signing key for requests whose X-KWL-APP-IDENTIFIER has no key of its own.
  std::string signingKey;
  std::map<std::string, std::string> signingKeys;  // app identifier -> key
  std::int64_t clockSkewSeconds = 300;
  std::int64_t sessionLifetimeSeconds = 30LL * 24 * 3600;
  std::optional<std::string> fixedSmsCode;  // every verification code, when set
  std::int64_t smsCodeLifetimeSeconds = 600;
  // Codes one client (address; IPv6 by /64) may try for one number in an hour, a wrong code
  // costing one try per live code of the number it was compared with.
  int smsCodeAttempts = 8;
  // Development only: each SMS code is appended to this file ("+86 13800138000 123456"),
  // the stand-in for an SMS gateway. Without it no code leaves the server.
  std::optional<std::string> smsOutbox;
  std::map<std::string, SocialTestAccount> socialAccounts;  // site ("wechat") -> account
  std::string loginTips;
  std::int64_t initialBars = 1000;
  std::int64_t activitiesPollMs = 2000;
  std::size_t maxBodyBytes = 1 << 20;
  // Requests the HTTP front answers at once, and how many more may wait for a worker;
  // beyond that the server answers 503 with Retry-After at once.
  int httpThreads = 32;
  int httpQueue = 256;
  // Connections one address (an IPv6 address by its /64 network) may hold on each origin
  // (a live viewer's stops counting once the relay has it). Every client of a back end on
  // 127.0.0.1 shares one address, so the cap leaves room for many.
  int httpConnectionsPerAddress = 1024;
  int rtmpPort = 0;
  // RTMP connections (publishers, players, handshakes under way) one address may hold at the
  // ingest, and all addresses together; one beyond is closed at its connection. An edge that
  // reads the origin over RTMP holds one per broadcast it relays.
  int rtmpConnectionsPerAddress = 8;
  int rtmpConnections = 256;
  // Where viewers are told to play live streams ("flv_play_url" = <this>/live/<id>.flv):
  // this server's own origin when empty, else e.g. the CDN's pull host, whose address list
  // names the edges (kwl-server --edge-of).
  std::string flvPlayOrigin;
  std::optional<std::string> kvsFile;  // replaces the built-in key-value settings
  // Whether a user needs an approved real-name certificate before broadcasting.
  bool realNameRequired = false;
  // Whether a user also needs an approved video certificate before broadcasting.
  bool videoCertificateRequired = false;
  // Cap of a multipart upload (certificate photos); JSON bodies keep maxBodyBytes.
  std::size_t maxUploadBytes = 8 << 20;
  // What one user's pictures (live photos and the avatar) may take on disk in all; an upload
  // past it is refused (413 "upload_quota_exceeded").
  std::int64_t uploadQuotaBytes = 200LL << 20;
  // What server.log holds before it is moved to server.log.1 (the one there goes), so the
  // log takes at most twice this on disk.
  std::int64_t serverLogBytes = 64LL << 20;

  // Signs the receipts of the in-app purchase store's sandbox (server/money/StoreReceipt.h).
  std::string storeReceiptKey;
  // Signs the payment aggregator's notices to "/pay/v1/notify" (server/money/StoreSandbox.h).
  std::string paymentNotifyKey;
  // Whether both keys are still the built-in development values, which a server refuses
  // outside development (without its payment sandbox).
  bool hasDevelopmentPaymentKeys() const;

  // What one caller may do in a while (server/core/RateCounters.h). SMS codes: at most one sent
  // per number per interval and smsCodesPerNumberPerHour per number (a request beyond those
  // joins the number's last code instead: server/core/VerificationCodeStore.h);
  // smsCodesPerAddressPerHour requests per client, beyond which the client is refused;
  // after smsCodeFailuresPerHour wrong codes per number from anyone, the number's codes are
  // checked only for clients that asked for one of its live codes until the hour is over.
  std::int64_t smsCodeIntervalSeconds = 60;
  std::int64_t smsCodesPerNumberPerHour = 5;
  std::int64_t smsCodesPerAddressPerHour = 60;
  std::int64_t smsCodeFailuresPerHour = 10;
  // Likes that count toward a broadcaster's exchange, per viewer and broadcaster, a minute
  // and a day, and only while the broadcast is live; more are shown in the room but cannot
  // be exchanged.
  std::int64_t countedLikesPerViewerPerMinute = 60;
  std::int64_t countedLikesPerViewerPerDay = 300;
  // Broadcasts one user may create in an hour; beyond that createBroadcast answers 429.
  std::int64_t broadcastsPerUserPerHour = 30;
  // Contact numbers new to a user's uploaded list, per user and day.
  std::int64_t contactNumbersPerDay = 2000;

  // The key that signs requests of this app identifier.
  const std::string& signingKeyFor(const std::string& appIdentifier) const;

  // The built-in defaults.
  static ServerConfig defaults();
  // The defaults with the JSON text of a configuration file laid over them; nullopt and
  // `error` (naming the key, never a value) when the text or one of its values is wrong.
  static std::optional<ServerConfig> fromJsonText(const std::string& text, std::string* error);
  // fromJsonText of a file; the error names the path.
  static std::optional<ServerConfig> fromFile(const std::string& path, std::string* error);
};

}  // namespace kwlserver
