#pragma once
// The gift screens against the real local back end: kwl-server's code on 127.0.0.1 with
// SQLite and free ports, a broadcaster live in a broadcast and a viewer with 1000 gold bars,
// both signed in; the app signed in as either. Main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/app/ServerApp.h"
#include "tests/app/AppUiTestSupport.h"
#include "tests/server/ServerTestSupport.h"
#include "wallet/KWLInAppPurchaseTransationManager.h"

class KWLGift;

namespace kwltest {

class GiftServerFixture : public AppUiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  servertest::SignedInUser signIn(const std::string& line);
  servertest::Reply call(const servertest::SignedInUser& who, const std::string& op, servertest::json body = {});
  servertest::json me(const servertest::SignedInUser& who) { return call(who, "readMe").data()["me"]; }
  std::int64_t bars(const servertest::SignedInUser& who) { return me(who)["n_bars"].get<std::int64_t>(); }
  // The app's current user becomes `who`.
  void useApp(const servertest::SignedInUser& who);
  // The broadcaster's catalogue through the app's call.
  std::vector<std::shared_ptr<KWLGift>> catalogue();
  static std::size_t indexOf(const std::vector<std::shared_ptr<KWLGift>>& gifts, const std::string& name);

  std::unique_ptr<kwlserver::ServerApp> server;
  std::unique_ptr<servertest::ApiClient> client;
  servertest::SignedInUser host, viewer;
  std::int64_t broadcastID = 0;
  std::unique_ptr<KWLInAppPurchaseTransationManager> purchaseRecords;
};

}  // namespace kwltest
