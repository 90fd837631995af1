/*
 * Checks push registration, payload delivery and alias handling, mostly on the local client and
 * last on the scripted fake. Tokens, failures and payloads come back through a delegate, and alias
 * answers through a completion; both wait on the main queue, so each test drains it before looking
 * at results. The local client keeps its token and alias under the test's data root, which lets a
 * second client object stand for the next launch of the app. Its log is read back too, both for
 * what it must hold and for what it must leave out.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include "platform/foundation/FileSystem.h"
#include "platform/services/FakePushClient.h"
#include "platform/services/LocalPushClient.h"
#include "tests/support/TestEnvironment.h"

using namespace services;
using foundation::Value;

namespace {
struct RecordingDelegate : PushClientDelegate {
  std::vector<std::string> tokens;
  std::vector<Value> payloads;
  std::vector<foundation::Error> failures;
  void pushClientDidRegister(const std::string& t) override { tokens.push_back(t); }
  void pushClientDidFailToRegister(const foundation::Error& e) override { failures.push_back(e); }
  void pushClientDidReceiveRemoteNotification(const Value& p) override { payloads.push_back(p); }
};

class PushTest : public kwltest::FoundationTest {
 protected:
  // Held by the fixture so that the recorder lives through the whole test body. Two clients used
  // in turn add to the same lists.
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};
}  // namespace

TEST_F(PushTest, RegistrationGivesAStableTokenThatSurvivesARelaunch) {
  auto push = std::make_shared<LocalPushClient>();
  push->setDelegate(delegate);
  push->setup(Value::object(), "push-app-key-123", "appstore", true);
  EXPECT_FALSE(push->isRegisteredForRemoteNotifications());

  // The three flags combine to 7, the value checked below and passed as a plain number elsewhere.
  push->registerForRemoteNotifications(RemoteNotificationTypeBadge | RemoteNotificationTypeSound |
                                       RemoteNotificationTypeAlert);
  EXPECT_TRUE(delegate->tokens.empty()) << "the token must arrive on the main queue, not inside the call";
  kwltest::drainMainQueue();
  ASSERT_EQ(delegate->tokens.size(), 1u);
  const std::string token = delegate->tokens[0];
  // 64 lowercase hexadecimal digits, the text form of 32 bytes.
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  push->registerDeviceToken(token);
  EXPECT_EQ(push->registeredTypes(), 7u);

  bool aliasDone = false;
  push->setAlias("12345", [&](foundation::Status s) { aliasDone = s.ok(); });
  kwltest::drainMainQueue();
  EXPECT_TRUE(aliasDone);

  dataRoot().relaunch();
  // Nothing is set up or registered on this new object before the checks, so the token and alias
  // it reports must come from what the first client kept.
  auto relaunched = std::make_shared<LocalPushClient>();
  EXPECT_TRUE(relaunched->isRegisteredForRemoteNotifications());
  EXPECT_EQ(relaunched->deviceToken(), token);
  EXPECT_EQ(relaunched->alias(), "12345");
  relaunched->setDelegate(delegate);
  relaunched->registerForRemoteNotifications(7);
  kwltest::drainMainQueue();
  // Two, because the delegate already holds the first client's token; the new registration adds
  // the same one again.
  ASSERT_EQ(delegate->tokens.size(), 2u);
  EXPECT_EQ(delegate->tokens[1], token) << "a device keeps its token";

  auto log = foundation::readFile(push->log().path());
  ASSERT_TRUE(log.ok());
  EXPECT_EQ(log->find(token), std::string::npos) << "the device token is never logged";
  EXPECT_EQ(log->find("push-app-key-123"), std::string::npos);
  // These two finds show that the setup was logged at all; with an empty log the absence checks
  // above would pass for nothing.
  EXPECT_NE(log->find("\"channel\":\"appstore\""), std::string::npos);
  EXPECT_NE(log->find("\"production\":true"), std::string::npos);
}

TEST_F(PushTest, PayloadsReachTheDelegateOnTheMainQueueOnlyWhenRegistered) {
  LocalPushClient push;
  push.setDelegate(delegate);
  const Value payload{{"_j_msgid", 99}, {"aps", {{"alert", "hello"}}}, {"action", "open_url"},
                      {"url", "app://items/5"}};

  auto refused = push.deliverRemoteNotification(payload);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, static_cast<int>(PushErrorCode::NotRegistered));

  push.registerForRemoteNotifications(7);
  // Registration counts at once, without draining the queue: the array is refused for not being an
  // object, and the next delivery is accepted although the token is still waiting.
  EXPECT_FALSE(push.deliverRemoteNotification(Value::array({1, 2})).ok());
  ASSERT_TRUE(push.deliverRemoteNotification(payload).ok());
  EXPECT_TRUE(delegate->payloads.empty());
  kwltest::drainMainQueue();
  ASSERT_EQ(delegate->payloads.size(), 1u);
  EXPECT_EQ(delegate->payloads[0], payload);

  // Handling a payload is what writes the receive entry. Its message id is taken from `_j_msgid`,
  // here 99.
  push.handleRemoteNotification(payload);
  auto entries = push.log().entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back()["event"], "receive");
  EXPECT_EQ(entries.back()["message_id"], 99);
}

TEST_F(PushTest, AliasNeedsSetUpAndAUsableText) {
  LocalPushClient push;
  std::vector<foundation::Status> results;
  auto record = [&](foundation::Status s) { results.push_back(s); };
  // Made before setup on purpose. The four calls answer in call order, so results[0] belongs to
  // this one and results[3] to "42".
  push.setAlias("1", record);
  push.setup(Value::object(), "k", "appstore", true);
  push.setAlias("", record);
  // 41 characters is already too long, even though each one is a plain digit.
  push.setAlias(std::string(41, '7'), record);
  push.setAlias("42", record);
  kwltest::drainMainQueue();
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].error().code, static_cast<int>(PushErrorCode::NotSetUp));
  EXPECT_EQ(results[1].error().code, static_cast<int>(PushErrorCode::InvalidAlias));
  EXPECT_EQ(results[2].error().code, static_cast<int>(PushErrorCode::InvalidAlias));
  EXPECT_TRUE(results[3].ok());
  EXPECT_EQ(push.alias(), "42");
}

TEST_F(PushTest, ClearingTheAliasUnbindsTheDeviceForGood) {
  {
    LocalPushClient push;
    push.setup(Value::object(), "k", "appstore", true);
    // A null completion is allowed. The clear follows without a drain in between, and still has
    // the last word.
    push.setAlias("42", nullptr);
    bool cleared = false;
    push.clearAlias([&](foundation::Status s) { cleared = s.ok(); });
    kwltest::drainMainQueue();
    EXPECT_TRUE(cleared);
    EXPECT_FALSE(push.alias());
    EXPECT_EQ(push.log().entries().back()["alias"], "");
  }
  // The first client is gone by now, so an alias found here could only come from the store.
  LocalPushClient relaunched;
  EXPECT_FALSE(relaunched.alias());
}

TEST_F(PushTest, FakeScriptsARegistrationFailureAndRecordsCalls) {
  auto push = std::make_shared<FakePushClient>();
  push->setDelegate(delegate);
  // The error has to be scripted before registering. It then reaches the delegate as a failure in
  // place of a token.
  push->setRegistrationError(foundation::Error{"services.push", 3000, "no network"});
  push->setup(Value{{"remote", Value::object()}}, "key", "appstore", true);
  push->registerForRemoteNotifications(7);
  kwltest::drainMainQueue();
  ASSERT_EQ(delegate->failures.size(), 1u);
  EXPECT_TRUE(delegate->tokens.empty());
  EXPECT_FALSE(push->isRegisteredForRemoteNotifications());
  // Only the setup and the registration are listed; setting the delegate, scripting the error and
  // asking for the registration state leave no record.
  EXPECT_EQ(push->calls.names(), (std::vector<std::string>{"setup", "register"}));
  EXPECT_EQ(push->calls.last("setup")["production"], true);
  EXPECT_EQ(push->calls.last("register")["types"], 7);
}
