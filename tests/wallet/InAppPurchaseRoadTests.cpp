// The in-app purchase manager on the whole road against kwl-server: the failure codes
// before a payment is queued, the record on disk before the transaction is finished, the
// bars credited once through repeated validations, a server restart and a new launch,
// and the records of a validation that could not be answered kept for the retry timer.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "models/wallet/KWLGoldBarPackage.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/services/LocalInAppStore.h"
#include "tests/wallet/PurchaseServerFixture.h"
#include "wallet/KWLInAppPurchaseManager.h"
#include "wallet/KWLInAppPurchaseTransationManager.h"

namespace kwltest {
namespace {

using foundation::Value;

class InAppPurchaseRoadTest : public PurchaseServerFixture {
 protected:
  void SetUp() override {
    PurchaseServerFixture::SetUp();
    auto& center = foundation::NotificationCenter::defaultCenter();
    observers.push_back(center.addObserver(KWLInAppPurchaseSuccessNotification, [this](const auto& note) {
      successes.push_back(note.userInfo());
    }));
    observers.push_back(center.addObserver(KWLInAppPurchaseFailureNotification, [this](const auto& note) {
      failures.push_back(note.userInfo());
    }));
  }
  void TearDown() override {
    observers.clear();
    PurchaseServerFixture::TearDown();
  }

  struct Started {
    std::optional<std::int64_t> orderID;
    std::optional<foundation::Error> error;
  };
  // Starts a purchase and waits until it is queued or refused.
  Started purchase(const KWLGoldBarPackage& p) {
    Started s;
    bool done = false;
    manager->purchaseProduct(
        p,
        [&](std::int64_t id) {
          s.orderID = id;
          done = true;
        },
        [&](const foundation::Error& e) {
          s.error = e;
          done = true;
        });
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    return s;
  }
  std::vector<services::StoreTransaction> queue() { return store->transactions(); }

  std::vector<foundation::Observer> observers;
  std::vector<Value> successes, failures;
};

TEST_F(InAppPurchaseRoadTest, EachWayAPurchaseStopsBeforeAPaymentHasItsCode) {
  auto one = package(1);
  auto missingId = KWLBaseModel::objectWithKeyValues<KWLGoldBarPackage>(Value{{"n_bars", 60}});
  auto unknown = KWLBaseModel::objectWithKeyValues<KWLGoldBarPackage>(Value{{"id", 99}});
  struct Row {
    const char* name;
    std::function<void()> arrange;
    std::shared_ptr<KWLGoldBarPackage> package;
    int code;
    const char* text;
  };
  const Row rows[] = {
      {"no payments", [this] { store->setCanMakePayments(false); }, one, 0, "该设备无法用苹果账号支付"},
      {"no package id", [this] { store->setCanMakePayments(true); }, missingId, 3, "无法获取订单"},
      {"a package the server does not sell", [] {}, unknown, 3, "无法获取订单"},
      {"the store lists the product as invalid", [this] { invalidProducts = {"com.qtx.qtx.bar.1"}; }, one, 4,
       "商品不在售"},
      {"the store answers without the product",
       [this] {
         invalidProducts.clear();
         missingProducts = {"com.qtx.qtx.bar.1"};
       },
       one, 1, "商品不存在"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.arrange();
    const auto fireBefore = manager->timer().fireDate();
    const Started s = purchase(*row.package);
    ASSERT_TRUE(s.error.has_value());
    EXPECT_EQ(s.error->domain, "com.inapppurchase");
    EXPECT_EQ(s.error->code, row.code);
    EXPECT_EQ(s.error->message, row.text);
    if (row.code == 0) {
      EXPECT_EQ(manager->timer().fireDate(), fireBefore);  // left alone
    }
  }
  EXPECT_TRUE(queue().empty());
  EXPECT_FALSE(manager->isPurchasing());
  EXPECT_EQ(bars(buyer), 1000);
}

TEST_F(InAppPurchaseRoadTest, ABoughtPackageIsOnDiskBeforeItIsFinishedAndIsCreditedOnce) {
  const Started s = purchase(*package(2));
  ASSERT_TRUE(s.orderID.has_value()) << (s.error ? s.error->message : "");
  // Until the validation answers: a record on disk and no transaction left in the queue.
  ASSERT_TRUE(pumpUntil([&] { return !successes.empty() || !failures.empty(); }));
  ASSERT_EQ(successes.size(), 1u) << (failures.empty() ? "" : failures[0].dump());
  EXPECT_EQ(successes[0]["orderID"], *s.orderID);
  EXPECT_EQ(bars(buyer), 1315);
  ASSERT_TRUE(pumpUntil([&] { return queue().empty(); }));
  EXPECT_EQ(pendingRecords(), Value::object());
  EXPECT_FALSE(manager->isPurchasing());
}

TEST_F(InAppPurchaseRoadTest, AValidationThatCannotBeAnsweredKeepsTheRecordForTheNextLaunch) {
  // The server goes away once the store has charged: the validation gets no answer.
  afterCharge = [this] {
    afterCharge = nullptr;
    stopServer();
  };
  const Started s = purchase(*package(1));
  ASSERT_TRUE(s.orderID.has_value());
  ASSERT_TRUE(pumpUntil([&] { return !failures.empty(); }));
  EXPECT_EQ(failures[0]["orderID"], *s.orderID);
  EXPECT_FALSE(failures[0].contains("error"));
  ASSERT_TRUE(pumpUntil([&] { return queue().empty(); }));  // finished: its record is on disk
  const Value pending = pendingRecords();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending.begin().value()["id"], *s.orderID);
  // The record stays armed for the retry timer.
  EXPECT_NE(manager->timer().fireDate(), foundation::Timer::distantFuture());

  // A new launch with the server back: the first check validates it once.
  startServer();
  launch();
  advanceSeconds(10);
  ASSERT_TRUE(pumpUntil([&] { return !successes.empty(); }));
  EXPECT_EQ(successes[0]["orderID"], *s.orderID);
  EXPECT_EQ(pendingRecords(), Value::object());
  EXPECT_EQ(bars(buyer), 1060);
  // A later check finds nothing and parks the timer.
  advanceSeconds(300);
  ASSERT_TRUE(pumpUntil([&] { return manager->timer().fireDate() == foundation::Timer::distantFuture(); }));
  EXPECT_EQ(bars(buyer), 1060);
}

TEST_F(InAppPurchaseRoadTest, AReceiptLeftAtASignOutIsCreditedOnceToItsBuyerAfterAnotherAccountUsedTheWallet) {
  auto signInAs = [](const servertest::SignedInUser& who) {
    auto user = std::make_shared<KWLUser>();
    user->setUserID(who.id);
    KWLUtility::loginSuccess(user, who.sessionKey);
    KWLUtility::setCurrentUser(user);
  };
  // A buys; the validation gets no answer.
  afterCharge = [this] {
    afterCharge = nullptr;
    stopServer();
  };
  const Started a = purchase(*package(1));
  ASSERT_TRUE(a.orderID.has_value());
  ASSERT_TRUE(pumpUntil([&] { return !failures.empty() && queue().empty(); }));
  ASSERT_EQ(pendingRecords().size(), 1u);
  startServer();
  // A signs out; a check while nobody is signed in sends nothing and keeps the record.
  KWLUtility::logoutSuccess();
  advanceSeconds(300);
  ASSERT_EQ(pendingRecords().size(), 1u);
  EXPECT_EQ(bars(buyer), 1000);

  // B signs in and buys a package of his own; the checks meanwhile send A's receipt with
  // B's session, which the server refuses without a credit and the app keeps.
  const servertest::SignedInUser b = servertest::signInWithFixedCode(*client, "13900000072", servertest::kFixedSmsCode);
  signInAs(b);
  successes.clear();
  const Started own = purchase(*package(2));
  ASSERT_TRUE(own.orderID.has_value());
  ASSERT_TRUE(pumpUntil([&] { return !successes.empty(); }));
  EXPECT_EQ(successes[0]["orderID"], *own.orderID);
  for (int check = 0; check < 2; ++check) {
    failures.clear();
    advanceSeconds(300);
    ASSERT_TRUE(pumpUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures[0]["orderID"], *a.orderID);
  }
  EXPECT_EQ(pendingRecords().size(), 1u);
  EXPECT_EQ(bars(b), 1315);
  EXPECT_EQ(bars(buyer), 1000);

  // A signs in again: the next check credits A once, and B never.
  KWLUtility::logoutSuccess();
  signInAs(buyer);
  successes.clear();
  advanceSeconds(300);
  ASSERT_TRUE(pumpUntil([&] { return !successes.empty(); }));
  EXPECT_EQ(successes[0]["orderID"], *a.orderID);
  EXPECT_EQ(pendingRecords(), Value::object());
  advanceSeconds(300);
  ASSERT_TRUE(pumpUntil([&] { return manager->timer().fireDate() == foundation::Timer::distantFuture(); }));
  EXPECT_EQ(bars(buyer), 1060);
  EXPECT_EQ(bars(b), 1315);
}

TEST_F(InAppPurchaseRoadTest, ATransactionWhoseRecordCannotBeWrittenStaysInTheStoreUntilTheNextLaunch) {
  // A folder where the pending-purchase file should be: every save fails.
  const std::string path = records->dataFilePath();
  manager.reset();
  records->drain();
  ASSERT_EQ(std::remove(path.c_str()), 0);
  ASSERT_TRUE(foundation::createDirectories(path + "/blocked").ok());
  launch();
  const Started s = purchase(*package(1));
  ASSERT_TRUE(s.orderID.has_value());
  ASSERT_TRUE(pumpUntil([&] { return !successes.empty(); }));  // validated all the same
  EXPECT_EQ(bars(buyer), 1060);
  records->drain();  // the failed save has answered; its answer runs on the main queue
  for (int i = 0; i < 3; ++i) foundation::RunLoop::main().runOnce(std::chrono::milliseconds(0));
  ASSERT_EQ(queue().size(), 1u);  // not finished: nothing of it is on disk
  EXPECT_EQ(queue()[0].state, services::StoreTransactionState::Purchased);

  // The next launch can write: the store delivers it again, it is kept, finished and
  // validated again without a second credit.
  ASSERT_TRUE(foundation::removeRecursively(path).ok());
  successes.clear();
  launch();
  ASSERT_TRUE(pumpUntil([&] { return queue().empty() && !successes.empty(); }));
  EXPECT_EQ(successes[0]["orderID"], *s.orderID);
  EXPECT_EQ(pendingRecords(), Value::object());
  EXPECT_EQ(bars(buyer), 1060);
}

TEST_F(InAppPurchaseRoadTest, AFailedOrCancelledPaymentIsReportedWithItsErrorAndNotKept) {
  struct Row {
    std::optional<foundation::Error> error;
    int code;
  };
  const Row rows[] = {{foundation::Error{services::kStoreErrorDomain, 2, "cancelled"}, 2}, {std::nullopt, 5}};
  for (const auto& row : rows) {
    failures.clear();
    services::StoreTransaction t;
    t.transactionIdentifier = "FAILED-" + std::to_string(row.code);
    t.payment = {"com.qtx.qtx.bar.1", "77"};
    t.state = services::StoreTransactionState::Failed;
    t.error = row.error;
    manager->paymentQueueUpdatedTransactions({t});
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0]["orderID"], 77);
    EXPECT_EQ(failures[0]["error"]["code"], row.code);
  }
  EXPECT_EQ(pendingRecords(), Value::object());
}

}  // namespace
}  // namespace kwltest
