#pragma once
// The purchase road against the real local back end: kwl-server's code in this process on
// 127.0.0.1 with SQLite and free ports, the sandbox store charging through its store
// back end, the pending-purchase store in the test's Documents, and the app signed in as
// a buyer with 1000 gold bars. Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/app/ServerApp.h"
#include "tests/app/AppUiTestSupport.h"
#include "tests/server/ServerTestSupport.h"
#include "wallet/KWLInAppPurchaseTransationManager.h"

class KWLGoldBarPackage;
class KWLInAppPurchaseManager;
class KWLInAppPurchaseTransationManager;
class KWLStoreBackend;
namespace services {
class LocalInAppStore;
}

namespace kwltest {

class PurchaseServerFixture : public AppUiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  servertest::Reply call(const servertest::SignedInUser& who, const std::string& op, servertest::json body = {});
  std::int64_t bars(const servertest::SignedInUser& who);
  // The sandbox store and the manager as a launch makes them (a new launch: call again).
  void launch();
  // The package of that id as the server lists it.
  std::shared_ptr<KWLGoldBarPackage> package(std::int64_t id);
  // Renders the key window (after 3 s of the clock, so counts and animations end) into the
  // test's folder, and into KWL_SCREENSHOT_DIR when set; fails on a blank picture.
  void keepScreenshot(const std::string& name);
  // The pending records on disk.
  servertest::json pendingRecords();

  void startServer();
  void stopServer();

  std::unique_ptr<kwlserver::ServerApp> server;
  std::unique_ptr<servertest::ApiClient> client;
  servertest::SignedInUser buyer;
  std::string serverOrigin;
  int serverPort = 0;
  std::shared_ptr<services::LocalInAppStore> store;
  std::unique_ptr<KWLInAppPurchaseTransationManager> records;
  std::shared_ptr<KWLInAppPurchaseManager> manager;
  // Products the scripted products answer lists as invalid, or leaves out.
  std::vector<std::string> invalidProducts, missingProducts;

 public:
  // Runs when the store's back end has charged a payment, before the store delivers it.
  std::function<void()> afterCharge;
};

}  // namespace kwltest
