/*
 * Starts an in-process server for each test, points the app's configuration and purchase store at
 * it, and signs in a host with a running broadcast and a viewer. Tests act on the server directly
 * through call, or make the app one of the two users with useApp and go through the app's own
 * network code. Server, API client and app read the same clock. Set-up depends on its order, since
 * the configuration and the store need the origin of a started server, and tear-down lets go of
 * the purchase side before the server stops.
 */
#include "tests/gifts/GiftServerFixture.h"

#include <chrono>

#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/gifts/KWLGift.h"
#include "network/KWLNetworkingManager+Wallet.h"
#include "network/KWLStoreBackend.h"
#include "platform/services/LocalInAppStore.h"
#include "wallet/KWLInAppPurchaseManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"

namespace kwltest {
namespace {

// Milliseconds of the app's current clock, read anew at each call, so a test that replaces or
// advances the clock takes the server's time with it.
std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             foundation::Clock::current().wallNow().time_since_epoch())
      .count();
}

}  // namespace

void GiftServerFixture::SetUp() {
  AppUiTest::SetUp();
  auto options = servertest::inProcessOptions(dataRoot().path() + "/server", [] { return wallMs(); });
  options.startIngest = false;
  // The starting balance of every new account. The gift tests calculate from this 1000, so
  // changing it changes their expected numbers.
  options.config.initialBars = 1000;
  server = std::make_unique<kwlserver::ServerApp>(options);
  std::string error;
  ASSERT_TRUE(server->start(&error)) << error;
  client = std::make_unique<servertest::ApiClient>(server->origin(), [] { return wallMs(); });
  const std::string path = dataRoot().path() + "/server-config.json";
  // Written after the start because the port is part of the origin and is chosen when the server
  // comes up.
  ASSERT_TRUE(foundation::writeFileAtomically(path, servertest::clientConfigurationFor(server->origin())).ok());
  useConfiguration(path);
  // Gold bars are bought through the sandbox store whose back end is this server.
  purchaseRecords = std::make_unique<KWLInAppPurchaseTransationManager>(dataRoot().path() + "/Documents/" +
                                                                        KWLPurchaseTransactionFileName);
  // The manager is given the records by reference, so they are created first and, in TearDown,
  // outlast it.
  KWLInAppPurchaseManager::setSharedInstanceForTesting(KWLInAppPurchaseManager::create(
      std::make_shared<services::LocalInAppStore>(std::make_shared<KWLStoreBackend>(server->origin()),
                                                  dataRoot().path() + "/Library/store-queue.json"),
      *purchaseRecords, "com.qtx.qtx"));
  host = signIn("13900000041");
  viewer = signIn("13900000042");
  const auto created = call(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
  // The status is checked before the reply is read, so a refusal shows the server's text instead
  // of failing on a missing id.
  ASSERT_EQ(created.status, 200) << created.text;
  broadcastID = created.data()["broadcast"]["id"].get<std::int64_t>();
  ASSERT_EQ(call(host, "startBroadcast", {{"broadcast_id", broadcastID}}).status, 200);
}

// The manager goes first so that no purchase can start new writes, then the records are drained,
// then the server stops. The records are tested for null because a failed ASSERT in SetUp can
// leave them uncreated.
void GiftServerFixture::TearDown() {
  KWLInAppPurchaseManager::setSharedInstanceForTesting(nullptr);
  if (purchaseRecords) purchaseRecords->drain();
  server->stop();
  AppUiTest::TearDown();
}

servertest::SignedInUser GiftServerFixture::signIn(const std::string& line) {
  return servertest::signInWithFixedCode(*client, line, servertest::kFixedSmsCode);
}

servertest::Reply GiftServerFixture::call(const servertest::SignedInUser& who, const std::string& op,
                                          servertest::json body) {
  servertest::RequestOptions options;
  options.sessionKey = who.sessionKey;
  // The default argument is a null value, which is sent as an empty object so that calls without
  // parameters still have a body.
  return client->post(op, body.is_null() ? servertest::json::object() : std::move(body), options);
}

void GiftServerFixture::useApp(const servertest::SignedInUser& who) {
  auto user = std::make_shared<KWLUser>();
  user->setUserID(who.id);
  user->setUserName(std::string("app user"));
  KWLUtility::loginSuccess(user, who.sessionKey);
  KWLUtility::setCurrentUser(user);
}

// Returns an empty list when the call fails or the reply lacks the products: done is set in each
// case, so the wait ends and the caller's own checks report it.
std::vector<std::shared_ptr<KWLGift>> GiftServerFixture::catalogue() {
  std::vector<std::shared_ptr<KWLGift>> gifts;
  bool done = false;
  KWLNetworkingManagerWallet::sponsorProductsWithBroadcastUserID(
      host.id,
      [&](const foundation::Value& reply) {
        if (const auto* list = foundation::findPath(reply, "data.sponsor_products")) {
          gifts = KWLBaseModel::objectArrayWithKeyValuesArray<KWLGift>(*list);
        }
        done = true;
      },
      [&](const net::HttpError&) { done = true; });
  EXPECT_TRUE(pumpUntil([&] { return done; }));
  return gifts;
}

// Finds a gift by its shown description. An unknown name fails the test but returns 0, so the test
// runs on with the first gift.
std::size_t GiftServerFixture::indexOf(const std::vector<std::shared_ptr<KWLGift>>& gifts, const std::string& name) {
  for (std::size_t i = 0; i < gifts.size(); ++i) {
    if (gifts[i]->giftDescription() == name) return i;
  }
  ADD_FAILURE() << name << " is not in the catalogue";
  return 0;
}

}  // namespace kwltest
