#include "tests/wallet/PurchaseServerFixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/wallet/KWLGoldBarPackage.h"
#include "network/KWLStoreBackend.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "platform/services/LocalInAppStore.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "wallet/KWLInAppPurchaseManager.h"
#include "wallet/KWLInAppPurchaseTransationManager.h"

namespace kwltest {
namespace {

std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             foundation::Clock::current().wallNow().time_since_epoch())
      .count();
}

// The store's real back end, with a products answer the test may thin out.
class ScriptedProducts : public services::StoreBackend {
 public:
  ScriptedProducts(std::shared_ptr<services::StoreBackend> real, PurchaseServerFixture* fixture,
                   const std::vector<std::string>* invalid, const std::vector<std::string>* missing)
      : real_(std::move(real)), fixture_(fixture), invalid_(invalid), missing_(missing) {}
  void products(const std::vector<std::string>& ids, services::InAppStore::ProductsCompletion completion) override {
    ++requests;
    const auto* invalid = invalid_;
    const auto* missing = missing_;
    real_->products(ids, [completion, invalid, missing](const foundation::Result<services::StoreProductsResponse>& r) {
      if (!r.ok()) return completion(r);
      services::StoreProductsResponse response;
      for (const auto& p : r->products) {
        auto in = [&](const std::vector<std::string>* list) {
          return std::find(list->begin(), list->end(), p.productIdentifier) != list->end();
        };
        if (in(invalid)) {
          response.invalidProductIdentifiers.push_back(p.productIdentifier);
        } else if (!in(missing)) {
          response.products.push_back(p);
        }
      }
      completion(response);
    });
  }
  void charge(const std::string& id, const services::StorePayment& payment, ChargeCompletion completion) override {
    auto* fixture = fixture_;
    real_->charge(id, payment, [fixture, completion](const foundation::Result<std::string>& receipt) {
      if (fixture->afterCharge) fixture->afterCharge();
      completion(receipt);
    });
  }
  int requests = 0;

 private:
  std::shared_ptr<services::StoreBackend> real_;
  PurchaseServerFixture* fixture_;
  const std::vector<std::string>* invalid_;
  const std::vector<std::string>* missing_;
};

}  // namespace

void PurchaseServerFixture::SetUp() {
  AppUiTest::SetUp();
  startServer();
  const std::string path = dataRoot().path() + "/server-config.json";
  ASSERT_TRUE(foundation::writeFileAtomically(path, servertest::clientConfigurationFor(serverOrigin)).ok());
  useConfiguration(path);
  buyer = servertest::signInWithFixedCode(*client, "13900000071", servertest::kFixedSmsCode);
  auto user = std::make_shared<KWLUser>();
  user->setUserID(buyer.id);
  user->setUserName(std::string("buyer"));
  KWLUtility::loginSuccess(user, buyer.sessionKey);
  KWLUtility::setCurrentUser(user);
  launch();
}

void PurchaseServerFixture::startServer() {
  auto options = servertest::inProcessOptions(dataRoot().path() + "/server", [] { return wallMs(); });
  options.startIngest = false;
  options.config.initialBars = 1000;
  if (serverPort) options.port = serverPort;  // the same address after a restart
  server = std::make_unique<kwlserver::ServerApp>(options);
  std::string error;
  ASSERT_TRUE(server->start(&error)) << error;
  serverOrigin = server->origin();
  serverPort = std::stoi(serverOrigin.substr(serverOrigin.rfind(':') + 1));
  client = std::make_unique<servertest::ApiClient>(serverOrigin, [] { return wallMs(); });
}

void PurchaseServerFixture::stopServer() {
  if (server) server->stop();
  server.reset();
}

void PurchaseServerFixture::launch() {
  manager.reset();
  if (records) records->drain();
  records = std::make_unique<KWLInAppPurchaseTransationManager>(dataRoot().path() + "/Documents/" +
                                                                KWLPurchaseTransactionFileName);
  auto backend = std::make_shared<ScriptedProducts>(std::make_shared<KWLStoreBackend>(serverOrigin), this,
                                                    &invalidProducts, &missingProducts);
  store = std::make_shared<services::LocalInAppStore>(backend, dataRoot().path() + "/Library/store-queue.json");
  manager = KWLInAppPurchaseManager::create(store, *records, "com.qtx.qtx");
}

void PurchaseServerFixture::TearDown() {
  manager.reset();
  if (records) records->drain();
  store.reset();
  stopServer();
  AppUiTest::TearDown();
}

servertest::Reply PurchaseServerFixture::call(const servertest::SignedInUser& who, const std::string& op,
                                              servertest::json body) {
  servertest::RequestOptions options;
  options.sessionKey = who.sessionKey;
  return client->post(op, body.is_null() ? servertest::json::object() : std::move(body), options);
}

std::int64_t PurchaseServerFixture::bars(const servertest::SignedInUser& who) {
  return call(who, "readMe").data()["me"]["n_bars"].get<std::int64_t>();
}

std::shared_ptr<KWLGoldBarPackage> PurchaseServerFixture::package(std::int64_t id) {
  const servertest::Reply reply = call(buyer, "getBarProducts");
  for (const auto& p : reply.data()["bar_products"]) {
    if (p["id"] == id) return KWLBaseModel::objectWithKeyValues<KWLGoldBarPackage>(foundation::Value(p));
  }
  ADD_FAILURE() << "no package " << id;
  return nullptr;
}

servertest::json PurchaseServerFixture::pendingRecords() {
  records->drain();
  auto value = foundation::readPropertyList(records->dataFilePath());
  return value && value->is_object() ? servertest::json(*value) : servertest::json::object();
}

void PurchaseServerFixture::keepScreenshot(const std::string& name) {
  advanceSeconds(3);
  window->layoutIfNeeded();
  ui::Renderer renderer(2);
  renderer.render(*window);
  const std::string png = dataRoot().path() + "/" + name;
  ASSERT_TRUE(renderer.writePng(png).ok());
  EXPECT_GT(std::filesystem::file_size(png), 4000u) << "more than a blank screen";
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    std::filesystem::create_directories(keep);
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
  }
}

}  // namespace kwltest
