/*
 * Runs the sharing tests against a real kwl-server process and a local OAuth peer, with local
 * social SDKs in place of the networks' own. Setup starts both servers, then writes a
 * configuration that points the app at them and installs the SDKs. The same accounts go to the
 * server and to the SDKs, so a login on one side is known to the other. Tests sign in through the
 * app's own network layer and then read the server's database file to see what was recorded. The
 * app's managers are shared instances, so they are reset before and after each test.
 */
#include "tests/sharing/SharingTestSupport.h"

#include <sqlite3.h>

#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "sharing/KWLShareHelper.h"
#include "sharing/KWLShareWechatManager.h"
#include "sharing/KWLShareWeiboManager.h"

#ifndef KWL_SERVER_BINARY
// Lets the file compile in builds that do not provide the server; SetUp then finds an empty path
// and skips the test.
#define KWL_SERVER_BINARY ""
#endif

namespace kwltest {

using foundation::Value;
using services::LocalSocialSdk;
using services::SocialSdk;
using services::SocialSite;

namespace {
const Value kAccounts = {
    {"wechat", {{"test_account", {{"uid", "open-1"}, {"access_token", "wx-token-1"}, {"auth_code", "code-1"}}}}},
    {"weibo", {{"test_account", {{"uid", "wb-1"}, {"access_token", "wb-token-1"}, {"refresh_token", "wb-refresh-1"}}}}},
    {"facebook", {{"test_account", {{"uid", "fb-1"}, {"access_token", "fb-token-1"}, {"name", "Fay"}}}}},
    {"twitter", {{"test_account", {{"uid", "tw-1"}, {"access_token", "tw-token-1"}, {"name", "tee"}}}}},
};
}  // namespace

// The order matters: the base class comes first because dataRoot() is used at once, and both
// servers must exist before configureSocial, which reads their origins. A skip returns early and
// leaves backEnd and peer unset.
void SharingTest::SetUp() {
  ShellTest::SetUp();
  if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
  const std::string serverConfig = dataRoot().path() + "/server-config.json";
  Value serverSocial = Value::object();
  for (auto it = kAccounts.begin(); it != kAccounts.end(); ++it) serverSocial[it.key()] = *it;
  // The fixed sms_code replaces a real text message; signIn sends the same code, so the two have
  // to change together.
  ASSERT_TRUE(foundation::writeFileAtomically(serverConfig, Value{{"sms_code", "246810"}, {"social", serverSocial}}.dump()).ok());
  serverFolder = dataRoot().path() + "/kwl-server";
  backEnd = std::make_unique<KwlServerProcess>(KWL_SERVER_BINARY, serverFolder,
                                               std::vector<std::string>{"--config", serverConfig});
  ASSERT_TRUE(backEnd->waitUntilListening()) << backEnd->stderrText();
  peer = std::make_unique<OAuthPeer>(kWechatAppId, kWechatSecret);
  configureSocial();
  // Addresses that the SDKs send back to the app go through the same entry point as an address
  // opened by the system.
  SocialSdk::setURLReceiver([](const std::string& url) {
    KWLShareHelper::shareInstance().applicationOpenURL(url, std::nullopt, Value::object());
  });
  KWLShareWechatManager::shareInstance().resetForTesting();
  KWLShareWeiboManager::shareInstance().resetForTesting();
  // configureSocial has already made this launch call, but the managers were reset after it, so it
  // is repeated for them.
  KWLShareHelper::shareInstance().applicationDidFinishLaunchingWithOptions(Value::object());
}

// Also runs after a skipped or failed SetUp, so it touches only shared instances and neither of
// the two servers.
void SharingTest::TearDown() {
  SocialSdk::setURLReceiver(nullptr);
  KWLShareWechatManager::shareInstance().resetForTesting();
  KWLShareWeiboManager::shareInstance().resetForTesting();
  ShellTest::TearDown();
}

// Rebuilds the app's configuration, with extra merged per network and key. An entry for "wechat"
// adds its keys beside test_account and replaces one of the same name whole; networks not in
// kAccounts are ignored. A test may call it again, but SDK pointers it took earlier then no longer
// name the shared ones.
void SharingTest::configureSocial(const Value& extra) {
  Value social = kAccounts;
  for (auto it = social.begin(); it != social.end(); ++it) {
    (*it)["web_origin"] = peer->origin();
    if (const auto* more = foundation::find(extra, it.key()); more && more->is_object()) {
      for (auto m = more->begin(); m != more->end(); ++m) (*it)[m.key()] = *m;
    }
  }
  const Value config = {
      {"variants", {{"com.qtx.qtx", {{"APISecretKey", "ios:00000000000000000000000000000001"},
                                      {"WechatAppKey", kWechatAppId},
                                      {"WechatAppSecretKey", kWechatSecret}}}}},
      {"info_plist", {{"CFBundleName", "kwl"}, {"CFBundleShortVersionString", "2.3.4"}, {"CFBundleVersion", "77"},
                      {"WeiboAppKey", "0000000001"}}},
      {"servers", {{"domestic", {{"production", backEnd->origin()}}}}},
      {"social", social},
  };
  const std::string path = dataRoot().path() + "/sharing-config.json";
  ASSERT_TRUE(foundation::writeFileAtomically(path, config.dump()).ok());
  // The file must be complete before it is loaded, and the info values are reloaded after it
  // because the same file supplies them.
  KWLConfigurationFile::shared().load(path);
  KWLInfoPlistManager::reloadForTesting();
  localWechat = std::make_shared<LocalSocialSdk>(SocialSite::WeChat, social);
  localWeibo = std::make_shared<LocalSocialSdk>(SocialSite::Weibo, social);
  localFacebook = std::make_shared<LocalSocialSdk>(SocialSite::Facebook, social);
  localTwitter = std::make_shared<LocalSocialSdk>(SocialSite::Twitter, social);
  SocialSdk::setShared(SocialSite::WeChat, localWechat);
  SocialSdk::setShared(SocialSite::Weibo, localWeibo);
  SocialSdk::setShared(SocialSite::Facebook, localFacebook);
  SocialSdk::setShared(SocialSite::Twitter, localTwitter);
  KWLShareHelper::shareInstance().applicationDidFinishLaunchingWithOptions(Value::object());
}

// Requests a code, logs in with it and stores the session key for later requests. Returns the
// user's id, or 0 when the reply has no integer id. Checks use EXPECT because ASSERT cannot return
// from a function with a result.
std::int64_t SharingTest::signIn(const std::string& lineNumber) {
  bool sent = false;
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/sendVerificationCode", Value{{"calling_code", "86"}, {"line_number", lineNumber}},
      [&](const Value&) { sent = true; }, [](const net::HttpError&) {});
  EXPECT_TRUE(pumpUntil([&] { return sent; })) << backEnd->stderrText();
  Value reply;
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/login", Value{{"calling_code", "86"}, {"line_number", lineNumber}, {"code", "246810"}},
      [&](const Value& r) { reply = r; }, [](const net::HttpError&) {});
  EXPECT_TRUE(pumpUntil([&] { return reply.is_object(); }));
  storeSession(foundation::textAt(reply, "data.session_key").value_or(""));
  const auto* id = foundation::findPath(reply, "data.me.id");
  return id && id->is_number_integer() ? id->get<std::int64_t>() : 0;
}

// Opens its own read-only connection on each call, so it sees what the server has committed so
// far. Values come back as text, NULL as an empty string. A failed open or prepare marks the test
// as failed and returns no rows.
std::vector<std::vector<std::string>> SharingTest::serverRows(const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3* db = nullptr;
  const std::string path = serverFolder + "/data/kwl-server.sqlite";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite can hand out a handle even when opening fails, so it is closed on this path too.
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << path;
    return rows;
  }
  // The server may be writing at the same moment; this waits up to two seconds for a lock instead
  // of failing at once.
  sqlite3_busy_timeout(db, 2000);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* text = sqlite3_column_text(statement, i);
        // The text belongs to SQLite and is valid only until the next step, so it is copied into
        // the row here.
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
      rows.push_back(std::move(row));
    }
  } else {
    ADD_FAILURE() << sqlite3_errmsg(db);
  }
  // Statements have to be finalized before the connection can close. After a failed prepare the
  // pointer is null, which finalize accepts.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

}  // namespace kwltest
