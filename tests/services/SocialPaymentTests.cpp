#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/services/LocalPaymentAggregator.h"
#include "platform/services/LocalSocialSdk.h"
#include "tests/support/TestEnvironment.h"

using namespace services;
using foundation::Value;

namespace {
class SocialTest : public kwltest::FoundationTest {
 protected:
  // The SDKs handed out by `shared` outlive a test unless they are reset here.
  void TearDown() override { SocialSdk::resetShared(); }
  foundation::Result<SocialAccount> signIn(SocialSdk& sdk) {
    std::optional<foundation::Result<SocialAccount>> out;
    sdk.signIn([&](const foundation::Result<SocialAccount>& r) { out = r; });
    EXPECT_FALSE(out.has_value()) << "answered inside the call";
    kwltest::drainMainQueue();
    EXPECT_TRUE(out.has_value());
    // If no answer came, the caller gets an error result to fail on instead of reading an empty
    // optional.
    return out.value_or(foundation::Error{"test", 0, "no answer"});
  }
};
}  // namespace

TEST_F(SocialTest, EveryNetworkIsNotInstalledByDefault) {
  for (SocialSite site : {SocialSite::WeChat, SocialSite::Weibo, SocialSite::Facebook, SocialSite::Twitter}) {
    SCOPED_TRACE(socialSiteName(site));
    auto sdk = SocialSdk::shared(site);
    ASSERT_TRUE(sdk);
    EXPECT_EQ(sdk->site(), site);
    EXPECT_FALSE(sdk->isInstalled());
    auto r = signIn(*sdk);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, static_cast<int>(SocialErrorCode::NotInstalled));
  }
  // A site without a network gets a null pointer, so callers must check before use.
  EXPECT_EQ(SocialSdk::shared(SocialSite::Unknown), nullptr);
}

TEST_F(SocialTest, AConfiguredTestAccountSignsInWithItsProfileAndExpiry) {
  // The clock is pinned because the expiry is computed from it: 1'700'000'000 plus `expires_in` of
  // 7200 gives the 1'700'007'200 expected below.
  clock().setWallTime(foundation::fromUnixSeconds(1'700'000'000));
  const Value social{{"wechat",
                      {{"test_account",
                        {{"uid", "o_open"}, {"access_token", "wx-secret-token"}, {"refresh_token", "r"},
                         {"expires_in", 7200}, {"union_id", "u1"}, {"name", "小明"}, {"avatar_url", "http://a/b.png"}}}}}};
  LocalSocialSdk wechat(SocialSite::WeChat, social);
  // Built from the same configuration, which has no entry for this site; that alone makes it not
  // installed.
  LocalSocialSdk weibo(SocialSite::Weibo, social);
  EXPECT_TRUE(wechat.isInstalled());
  EXPECT_FALSE(weibo.isInstalled());

  auto r = signIn(wechat);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->site, SocialSite::WeChat);
  EXPECT_EQ(r->userId, "o_open");
  EXPECT_EQ(r->accessToken, "wx-secret-token");
  EXPECT_EQ(r->refreshToken, "r");
  EXPECT_EQ(r->unionId, "u1");
  EXPECT_EQ(r->name, "小明");
  EXPECT_EQ(r->avatarURL, "http://a/b.png");
  EXPECT_FALSE(r->bio.has_value());
  ASSERT_TRUE(r->expiresAt.has_value());
  EXPECT_DOUBLE_EQ(*r->expiresAt, 1'700'007'200.0);

  auto log = foundation::readFile(dataRoot().path() + "/Library/Logs/social.log");
  ASSERT_TRUE(log.ok());
  EXPECT_EQ(log->find("wx-secret-token"), std::string::npos) << "tokens are never logged";
}

TEST_F(SocialTest, ScriptedCancelFailureAndBadTestAccounts) {
  struct Case {
    const char* name;
    Value entry;
    SocialErrorCode expected;
    std::string message;
  };
  const Value account{{"uid", "1"}, {"access_token", "t"}};
  // The first two cases have a usable account, so it is `result` that decides: "cancel" is a
  // cancellation and other text becomes the failure's message. The last three have no `result` and
  // break the account itself.
  const Case cases[] = {
      {"cancel", Value{{"test_account", account}, {"result", "cancel"}}, SocialErrorCode::Cancelled, ""},
      {"failure text", Value{{"test_account", account}, {"result", "授权失败"}}, SocialErrorCode::Failed, "授权失败"},
      {"no token", Value{{"test_account", {{"uid", "1"}}}}, SocialErrorCode::InvalidConfiguration, ""},
      {"empty uid", Value{{"test_account", {{"uid", ""}, {"access_token", "t"}}}}, SocialErrorCode::InvalidConfiguration,
       ""},
      {"account not a dictionary", Value{{"test_account", "yes"}}, SocialErrorCode::InvalidConfiguration, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalSocialSdk sdk(SocialSite::Twitter, Value{{"twitter", c.entry}});
    // Even a broken entry makes the network installed; the fault shows only when signing in.
    EXPECT_TRUE(sdk.isInstalled());
    auto r = signIn(sdk);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, static_cast<int>(c.expected));
    // An empty message means that the case does not pin the wording.
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().message, c.message);
    }
  }
}

namespace {
class PaymentTest : public kwltest::FoundationTest {
 protected:
  // A charge that passes validation: an object with id, channel and a positive whole amount. The
  // word "signed" doubles as the marker searched for in the payment log.
  const Value charge{{"id", "ch_1"}, {"channel", "alipay"}, {"amount", 600}, {"credential", {{"alipay", "signed"}}}};
  std::vector<PaymentOutcome> outcomes;
  // The completion writes into the fixture, so it can be handed out many times; `outcomes` keeps
  // the answers in order.
  PaymentAggregator::Completion record() {
    return [this](const PaymentOutcome& o) { outcomes.push_back(o); };
  }
};
}  // namespace

TEST_F(PaymentTest, ConfiguredSandboxResultIsReportedOnceOnTheMainQueue) {
  struct Case {
    std::string result;
    bool hasError;
  };
  // "success" and "cancel" are ends without an error. Other text is passed on as the result itself
  // and carries an error as well.
  for (const Case& c : {Case{"success", false}, Case{"cancel", false}, Case{"余额不足", true}}) {
    SCOPED_TRACE(c.result);
    outcomes.clear();
    LocalPaymentAggregator pay(Value{{"result", c.result}});
    pay.createPayment(charge, nullptr, "wxapp", record());
    EXPECT_TRUE(outcomes.empty());
    kwltest::drainMainQueue();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, c.result);
    EXPECT_EQ(outcomes[0].error.has_value(), c.hasError);
    EXPECT_FALSE(pay.hasPendingPayment());
  }
  auto log = foundation::readFile(dataRoot().path() + "/Library/Logs/payment.log");
  ASSERT_TRUE(log.ok());
  EXPECT_EQ(log->find("signed"), std::string::npos) << "the charge's credential is not logged";
}

TEST_F(PaymentTest, BadChargesAndSchemesEndAsInvalid) {
  // Success is configured, so a charge that slipped through validation would show up as a success.
  LocalPaymentAggregator pay(Value{{"result", "success"}});
  // Each entry breaks one rule: not an object, no id, no channel, then an amount that is zero, a
  // string, or a fraction.
  const Value bad[] = {
      Value("ch_1"),
      Value{{"channel", "alipay"}, {"amount", 600}},
      Value{{"id", "ch_1"}, {"amount", 600}},
      Value{{"id", "ch_1"}, {"channel", "alipay"}, {"amount", 0}},
      Value{{"id", "ch_1"}, {"channel", "alipay"}, {"amount", "600"}},
      Value{{"id", "ch_1"}, {"channel", "alipay"}, {"amount", 6.5}},
  };
  for (const auto& c : bad) pay.createPayment(c, nullptr, "wxapp", record());
  // The charge is good in these two calls, so only the scheme can be refused: first an empty one,
  // then one with a space.
  pay.createPayment(charge, nullptr, "", record());
  pay.createPayment(charge, nullptr, "bad scheme", record());
  kwltest::drainMainQueue();
  // Six bad charges and two bad schemes make eight answers. All were started before the drain, so
  // a refused payment does not block the next as one in progress.
  ASSERT_EQ(outcomes.size(), std::size(bad) + 2);
  for (const auto& o : outcomes) {
    EXPECT_EQ(o.result, kPaymentResultInvalid);
    ASSERT_TRUE(o.error.has_value());
  }
  EXPECT_EQ(outcomes.back().error->code, static_cast<int>(PaymentErrorCode::InvalidScheme));
}

TEST_F(PaymentTest, AWaitingPaymentEndsThroughItsReturnURLAndHoldsThePresenterUntilThen) {
  // With no result configured, the payment waits for its return URL.
  LocalPaymentAggregator pay(Value::object());
  auto presenter = std::make_shared<int>(1);
  std::weak_ptr<int> watch = presenter;
  // The test's own reference is moved away and only `watch` remains, so the presenter stays alive
  // just as long as the aggregator holds it.
  pay.createPayment(charge, std::move(presenter), "wxapp", record());
  EXPECT_TRUE(pay.hasPendingPayment());

  pay.createPayment(charge, nullptr, "wxapp", record());  // a second one cannot start
  kwltest::drainMainQueue();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, kPaymentResultFail);
  EXPECT_EQ(outcomes[0].error->code, static_cast<int>(PaymentErrorCode::PaymentInProgress));
  EXPECT_FALSE(watch.expired());

  // A wrong scheme, a wrong host and text that is no URL are each turned down and leave the
  // pending payment untouched.
  EXPECT_FALSE(pay.handleOpenURL("otherapp://pay?result=success"));
  EXPECT_FALSE(pay.handleOpenURL("wxapp://oauth?result=success"));
  EXPECT_FALSE(pay.handleOpenURL("not a url"));
  EXPECT_TRUE(pay.hasPendingPayment());

  // The result is found by its name, here behind another query parameter. The payment stops
  // pending at once, before the queue is drained, so the second URL finds nothing to end.
  EXPECT_TRUE(pay.handleOpenURL("wxapp://pay?from=x&result=cancel"));
  EXPECT_FALSE(pay.handleOpenURL("wxapp://pay?result=success")) << "a payment ends once";
  kwltest::drainMainQueue();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[1].result, kPaymentResultCancel);
  EXPECT_FALSE(outcomes[1].error.has_value());
  EXPECT_TRUE(watch.expired());

  // Once the last payment has ended, the same aggregator accepts a new one.
  pay.createPayment(charge, nullptr, "wxapp", record());
  EXPECT_TRUE(pay.handleOpenURL("wxapp://pay"));  // no result: a failure
  // The URL above already ended this payment, so ending it by hand reports false and adds no
  // further outcome.
  EXPECT_FALSE(pay.finishPending("success"));
  kwltest::drainMainQueue();
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[2].result, kPaymentResultFail);
  EXPECT_TRUE(outcomes[2].error.has_value());
}
