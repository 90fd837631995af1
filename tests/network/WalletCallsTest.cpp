// The wallet, gift, vote and binding calls against the fake API server: path and body of
// every call, the reply handed over as decoded, and the guarded calls that refuse.
#include <gtest/gtest.h>
#include "platform/foundation/Json.h"

#include "network/KWLNetworkingManager+Wallet.h"
#include "tests/network/FeatureCallTestSupport.h"

namespace {

using foundation::Value;
using kwltest::BlockCase;
using kwltest::FakeReply;
using kwltest::FeatureCallTest;
using W = KWLNetworkingManagerWallet;
using S = KWLNetworkingManager::Success;
using F = KWLNetworkingManager::Failure;

// Used as the argument and again inside the expected body, so the rows also show that the gift
// list is sent unchanged. In the guarded test it is the valid list that leaves the broadcast as
// the only thing lacking.
const Value kGifts = Value::array({{{"sponsor_product_id", 1}, {"quantity", 2}}});

// Missing arguments are mostly left out of the body here: a purchase with nothing given sends an
// empty object. Sponsor products is the exception and sends user_id as null. An empty note counts
// as no note. The two cash-out calls add wechat_app_id themselves, as the caller passes none.
TEST_F(FeatureCallTest, WalletCallsSendTheirFieldsAndHandOverTheReply) {
  // Each row is a name, a call taking the success and failure blocks, the path and the expected
  // body. In the bind row the name argument wins over the caller's own entry: site "weibo" becomes
  // "wechat" while access_token stays.
  std::vector<BlockCase> cases = {
      {"bar products", [](S s, F f) { W::barProductsListSuccess(s, f); }, "/api/v4/getBarProducts", Value::object()},
      {"purchase", [](S s, F f) { W::purchaseGoldBarWithChannel(std::string("alipay"), 12, s, f); },
       "/api/v4/purchaseBars", {{"channel", "alipay"}, {"bar_product_id", 12}}},
      {"purchase, nothing given", [](S s, F f) { W::purchaseGoldBarWithChannel(std::nullopt, Value(), s, f); },
       "/api/v4/purchaseBars", Value::object()},
      {"experience", [](S s, F f) { W::myExpInfoSuccess(s, f); }, "/api/v4/getMyExperiencePoints", Value::object()},
      {"received likes", [](S s, F f) { W::myReceivedLikesSuccess(s, f); }, "/api/v4/getMyReceivedLikes",
       Value::object()},
      {"Tai notes", [](S s, F f) { W::myTaiNotesSuccess(s, f); }, "/api/v4/getMyStationNotes", Value::object()},
      {"revenues", [](S s, F f) { W::myGeneratedRevenuesSuccess(s, f); }, "/api/v4/getMyGeneratedRevenues",
       Value::object()},
      {"read cash-out", [](S s, F f) { W::readCashoutSuccess(s, f); }, "/api/v4/readCashout",
       {{"wechat_app_id", "wx-test-app"}}},
      {"cash-out", [](S s, F f) { W::cashoutWithNumber(100, s, f); }, "/api/v4/cashoutRevenue",
       {{"amount", 100}, {"wechat_app_id", "wx-test-app"}}},
      {"exchange likes", [](S s, F f) { W::exchangeLikes(500, s, f); }, "/api/v4/exchangeLikes", {{"n_likes", 500}}},
      {"sponsor products", [](S s, F f) { W::sponsorProductsWithBroadcastUserID(7, s, f); },
       "/api/v4/getSponsorProducts", {{"user_id", 7}}},
      {"sponsor products, no broadcaster", [](S s, F f) { W::sponsorProductsWithBroadcastUserID(std::nullopt, s, f); },
       "/api/v4/getSponsorProducts", {{"user_id", nullptr}}},
      {"bulk gifts", [](S s, F f) { W::bulkSponsorGiftList(kGifts, 5, std::nullopt, std::nullopt, s, f); },
       "/api/v4/bulkSponsorBroadcast", {{"broadcast_id", 5}, {"sponsor_products", kGifts}}},
      {"bulk gifts, empty note", [](S s, F f) { W::bulkSponsorGiftList(kGifts, 5, std::nullopt, std::string(), s, f); },
       "/api/v4/bulkSponsorBroadcast", {{"broadcast_id", 5}, {"sponsor_products", kGifts}}},
      {"bulk gifts as a vote with a note",
       [](S s, F f) { W::bulkSponsorGiftList(kGifts, 5, 8, std::string("go"), s, f); }, "/api/v4/bulkSponsorBroadcast",
       {{"broadcast_id", 5}, {"sponsor_products", kGifts}, {"note", "go"}, {"vote_option_id", 8}}},
      {"one gift", [](S s, F f) { W::sponsorGift(3, 5, s, f); }, "/api/v4/sponsorBroadcast",
       {{"sponsor_product_id", 3}, {"broadcast_id", 5}}},
      {"one gift, nothing given", [](S s, F f) { W::sponsorGift(Value(), std::nullopt, s, f); },
       "/api/v4/sponsorBroadcast", Value::object()},
      {"start vote", [](S s, F f) { W::startVoteWithBroadcastID(5, 60, {"a", "b"}, s, f); },
       "/api/v4/startVoteInBroadcast", {{"duration", 60}, {"vote_option_names", {"a", "b"}}, {"broadcast_id", 5}}},
      {"start vote, no broadcast", [](S s, F f) { W::startVoteWithBroadcastID(std::nullopt, 60, {"a", "b"}, s, f); },
       "/api/v4/startVoteInBroadcast", {{"duration", 60}, {"vote_option_names", {"a", "b"}}}},
      {"prepare vote", [](S s, F f) { W::readVoteSuccess(s, f); }, "/api/v4/prepareVote", Value::object()},
      {"bind replaces the caller's site",
       [](S s, F f) { W::bindAccountWithAuthName(std::string("wechat"), {{"site", "weibo"}, {"access_token", "t"}}, s, f); },
       "/api/v4/bindOauth", {{"site", "wechat"}, {"access_token", "t"}}},
      {"unbind", [](S s, F f) { W::unbindAccountWithAuthName(std::string("facebook"), s, f); }, "/api/v4/unbindOauth",
       {{"site", "facebook"}}},
      {"unbind, no site", [](S s, F f) { W::unbindAccountWithAuthName(std::nullopt, s, f); }, "/api/v4/unbindOauth",
       Value::object()},
      {"purchase request", [](S s, F f) {
         // This call's failure block also receives the operation, so a small adapter drops it and
         // passes the error on. It holds f by value because it can run after this lambda has
         // returned.
         W::purchaseRequestWithPath("/api/v4/verifyReceipt", {{"receipt", "r"}}, s,
                                    [f](const KWLRequestOperation&, const net::HttpError& e) { f(e); });
       },
       "/api/v4/verifyReceipt", {{"receipt", "r"}}},
  };
  runBlockCases(cases);
}

// A guarded call without its essential arguments sends nothing and reports a local error
// once, later, instead of staying silent.
TEST_F(FeatureCallTest, GuardedCallsRefuseWithAFailureAndSendNothing) {
  // There is no expected result per row, since every refusal must look the same.
  struct Row {
    const char* name;
    std::function<void(S, F)> call;
  };
  // Each row lacks one essential argument and keeps the others valid, so a failure points to a
  // single guard. The "no broadcast" row passes a vote option, which must not stand in for the
  // broadcast. Starting a vote without a broadcast is not listed, because the table above expects
  // that call to be sent.
  const std::vector<Row> rows = {
      {"bulk gifts, empty list", [](S s, F f) { W::bulkSponsorGiftList(Value::array(), 5, std::nullopt, std::nullopt, s, f); }},
      {"bulk gifts, no list", [](S s, F f) { W::bulkSponsorGiftList(Value(), 5, std::nullopt, std::nullopt, s, f); }},
      {"bulk gifts, no broadcast", [](S s, F f) { W::bulkSponsorGiftList(kGifts, std::nullopt, 1, std::nullopt, s, f); }},
      {"vote, no duration", [](S s, F f) { W::startVoteWithBroadcastID(5, Value(), {"a"}, s, f); }},
      {"vote, no options", [](S s, F f) { W::startVoteWithBroadcastID(5, 60, Value(), s, f); }},
      {"cash-out, null amount", [](S s, F f) { W::cashoutWithNumber(nullptr, s, f); }},
      {"exchange, no likes", [](S s, F f) { W::exchangeLikes(Value(), s, f); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Makes the request count at the end of the loop belong to this row alone.
    production.clearRequests();
    int successes = 0;
    std::vector<net::HttpError> failures;
    // Becomes true only after the call has returned, so a failure block run during the call still
    // sees false and fails the check inside it.
    bool returned = false;
    row.call([&](const Value&) { ++successes; },
             [&](const net::HttpError& e) {
               EXPECT_TRUE(returned) << "the failure comes later, not during the call";
               failures.push_back(e);
             });
    returned = true;
    ASSERT_TRUE(kwltest::pumpUntil([&] { return !failures.empty(); }));
    // The wait above stops at the first failure. Running what is still queued gives a second
    // report or a late success the chance to show up before the counts are checked.
    kwltest::drainMainQueue();
    EXPECT_EQ(successes, 0);
    // Exactly one report, asserted because the checks below read the first element.
    ASSERT_EQ(failures.size(), 1u);
    // The refusal is told apart by its kind and by having no response, as there was no server
    // answer to take a status from.
    EXPECT_EQ(failures.front().kind, net::HttpErrorKind::encoding);
    EXPECT_FALSE(failures.front().hasResponse());
    // Nothing went over the network, so the user is not told to check it.
    EXPECT_EQ(KWLNetworkingManager::errorMessage(failures.front()), "此操作暂不可用");
    EXPECT_EQ(production.requestCount(), 0u);
  }
}

// The counterpart of the guarded calls: the amount is valid, so the request goes out and the
// refusal comes from the server.
TEST_F(FeatureCallTest, WalletFailuresReachTheFailureBlockWithTheServersStatus) {
  // The reply has no data at all, and the error text must still be found in meta.
  production.route("/api/v4/cashoutRevenue", FakeReply::json(R"({"meta":{"error_message":"余额不足"}})", 400));
  std::optional<net::HttpError> error;
  // A success is reported as a test failure at once, while the wait below ends only on an error.
  W::cashoutWithNumber(10, [](const Value&) { ADD_FAILURE() << "no success"; },
                       [&](const net::HttpError& e) { error = e; });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return error.has_value(); }));
  EXPECT_EQ(KWLNetworkingManager::statusCodeForError(*error), 400);
  EXPECT_EQ(KWLNetworkingManager::errorMessage(*error), "余额不足");
}

}  // namespace
