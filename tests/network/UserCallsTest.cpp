// The user calls against the fake API server: path, body and mapped value of every call.
#include <gtest/gtest.h>
#include "platform/foundation/Json.h"

#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager+User.h"
#include "platform/services/FakeImClient.h"
#include "tests/network/FeatureCallTestSupport.h"

namespace {

using foundation::Value;
using kwltest::CallCase;
using kwltest::described;
using kwltest::FakeReply;
using kwltest::FeatureCallTest;
using kwltest::kAck;
using U = KWLNetworkingManagerUser;

// Expected in place of a next URL when the reply's next_url is null. A reply whose next_url is ""
// is expected to give "" instead, as the followers row shows, so the two must not be merged.
constexpr const char* kEnd = KWLNetworkNextURLServerEmpty;
// A named null for the expected arrays, where an object that is null or absent in the reply has to
// show up as null rather than drop out of its position.
const Value kNull = nullptr;

// A user-list page reply under `key` with two users and, when given, a next URL.
std::string listReply(const char* key, const char* next = nullptr) {
  // The test is on the pointer, not on the text: no argument gives a JSON null, while "" is sent
  // as an empty string. Thus listReply("users") has next_url null and users [{"id":1},{"id":2}],
  // and listReply("users", "") differs only in next_url being "".
  Value reply = {{"meta", {{"next_url", next ? Value(next) : Value()}}},
                 {"data", {{key, {{{"id", 1}}, {{"id", 2}}}}}}};
  return reply.dump();
}
// What the two entries written by listReply must map to. The ids 1 and 2 stand in both places, so
// a change to one needs the same change in the other.
const Value kTwoUsers = Value::array({{{"id", 1}}, {{"id", 2}}});

// Each row gives a name, the call, the path and body the server must receive, the reply it sends
// back and the value the call must map that reply to. Calls that answer with several things are
// compared as one array, in which position matters: for readMe it is the user, top sponsors, week
// sponsors, agent, broadcaster count and link tips.
TEST_F(FeatureCallTest, UserCallsSendTheirFieldsAndMapTheirReplies) {
  // Joins two rows into one paging chain: the first-page row gets this as next_url and must hand
  // it out unchanged, and the next-page row passes it in and must request exactly this path, query
  // included, with user_id 7 still in the body.
  const std::string page2 = "/api/v4/getFollowingUsers?page=2";
  // Rules the rows pin down: a user id that is not given is sent as an explicit null, not left
  // out. Absent lists map to empty arrays, absent objects to null and a null tip to "". A next URL
  // replaces the default path but not the body, so the year board's page 3 still sends duration
  // "year". In "a given user_id wins", 8 from the parameters beats the argument 7, and the list is
  // empty because the reply holds "users" where the sponsor calls read "sponsors".
  std::vector<CallCase> cases = {
      {"readMe, full", described([] { return U::readMe(); }), "/api/v4/readMe", Value::object(),
       R"({"meta":{},"data":{"me":{"id":1},"top_sponsors":[{"id":2}],"week_top_sponsors":[{"id":3}],
           "agent_user":{"id":4},"n_braodcasters":5,"external_link_tips":{"a":"b"}}})",
       Value::array({{{"id", 1}}, {{{"id", 2}}}, {{{"id", 3}}}, {{"id", 4}}, 5, {{"a", "b"}}})},
      {"readMe, empty data", described([] { return U::readMe(); }), "/api/v4/readMe", Value::object(),
       R"({"meta":{},"data":{"me":null}})", Value::array({kNull, Value::array(), Value::array(), kNull, kNull, kNull})},
      {"updateMe", described([] { return U::updateMeWithParameters({{"nickname", "n"}, {"gender", 1}}); }),
       "/api/v4/updateMe", {{"nickname", "n"}, {"gender", 1}}, R"({"meta":{},"data":{"me":{"id":9}}})",
       {{"id", 9}}},
      {"readUser", described([] { return U::readUserWithUserID(7); }), "/api/v4/readUser", {{"user_id", 7}},
       R"({"meta":{},"data":{"user":{"id":7},"top_sponsors":[{"id":1}]}})",
       Value::array({{{"id", 7}}, {{{"id", 1}}}, Value::array()})},
      {"readUser, no identifier", described([] { return U::readUserWithUserID(std::nullopt); }), "/api/v4/readUser",
       {{"user_id", nullptr}}, R"({"meta":{},"data":{}})", Value::array({kNull, Value::array(), Value::array()})},
      {"following, first page", described([] { return U::fetchFollowingUserWithUsreID(7, std::nullopt); }),
       "/api/v4/getFollowingUsers", {{"user_id", 7}}, listReply("users", page2.c_str()),
       Value::array({page2, kTwoUsers})},
      {"following, next page", described([page2] { return U::fetchFollowingUserWithUsreID(7, page2); }), page2,
       {{"user_id", 7}}, listReply("users"), Value::array({kEnd, kTwoUsers})},
      {"followers, empty next URL", described([] { return U::fetchFollowedUserWithUserID(std::nullopt, ""); }),
       "/api/v4/getFollowedUsers", {{"user_id", nullptr}}, listReply("users", ""), Value::array({"", kTwoUsers})},
      {"follow", described([] { return U::followUserByUserID(7, true); }), "/api/v4/followUser",
       {{"user_id", 7}, {"no_disturb", true}}, kAck, true},
      {"unfollow", described([] { return U::unfollowUserByUserID(std::nullopt); }), "/api/v4/unfollowUser",
       {{"user_id", nullptr}}, kAck, true},
      {"follow several", described([] { return U::followUsersWithUserIDArray(std::vector<std::int64_t>{1, 2}); }),
       "/api/v4/followUsers", {{"user_ids", {1, 2}}}, kAck, true},
      {"follow several, none", described([] { return U::followUsersWithUserIDArray(std::nullopt); }),
       "/api/v4/followUsers", {{"user_ids", nullptr}}, kAck, true},
      {"block", described([] { return U::blockUserWithUserID(7); }), "/api/v4/blockUser", {{"user_id", 7}}, kAck,
       true},
      {"unblock", described([] { return U::unblockUserWithUserID(7); }), "/api/v4/unblockUser", {{"user_id", 7}},
       kAck, true},
      {"hour board", described([] { return U::fetchHourRankWithNextURLPath(std::nullopt); }),
       "/api/v4/getMostLovedUsers", {{"duration", "hour"}}, listReply("users"), Value::array({kEnd, kTwoUsers})},
      {"day board", described([] { return U::fetchDayRankWithNextURLPath(std::nullopt); }),
       "/api/v4/getMostLovedUsers", {{"duration", "day"}}, listReply("users"), Value::array({kEnd, kTwoUsers})},
      {"week board", described([] { return U::fetchWeekRankWithNextURLPath(std::nullopt); }),
       "/api/v4/getMostLovedUsers", {{"duration", "week"}}, listReply("users"), Value::array({kEnd, kTwoUsers})},
      {"month board", described([] { return U::fetchMonthRankWithNextURLPath(std::nullopt); }),
       "/api/v4/getMostLovedUsers", {{"duration", "month"}}, listReply("users"), Value::array({kEnd, kTwoUsers})},
      {"year board, next page", described([] { return U::fetchYearRankWithNextURLPath("/api/v4/getMostLovedUsers?p=3"); }),
       "/api/v4/getMostLovedUsers?p=3", {{"duration", "year"}}, listReply("users"), Value::array({kEnd, kTwoUsers})},
      {"loved board", described([] { return U::fetchLovedUsersRankWithNextURLPath(std::nullopt); }),
       "/api/v4/getMostLovedUsers", Value::object(), listReply("users"), Value::array({kEnd, kTwoUsers})},
      {"new users board", described([] { return U::fetchNewUsersRankWithNextURLPath(std::nullopt); }),
       "/api/v4/getMostLovedNewUsers", Value::object(), listReply("users"), Value::array({kEnd, kTwoUsers})},
      {"sponsoring board", described([] { return U::fetchSponsoringUsersRankWithNextURLPath(std::nullopt); }),
       "/api/v4/getMostSponsoringUsers", Value::object(), listReply("users"), Value::array({kEnd, kTwoUsers})},
      {"sponsored board", described([] { return U::fetchSponsoredUsersRankWithNextURLPath(std::nullopt); }),
       "/api/v4/getMostSponsoredUsers", Value::object(), listReply("users"), Value::array({kEnd, kTwoUsers})},
      {"ranking with parameters",
       described([] { return U::kwl_fetchRankingWithNextURLPath(std::nullopt, {{"duration", "x"}}); }),
       "/api/v4/getMostLovedUsers", {{"duration", "x"}}, listReply("users"), Value::array({kEnd, kTwoUsers})},
      {"ranking with a path", described([] { return U::kwl_fetchRankingWithPath("/api/v4/other", std::nullopt, {{"a", 1}}); }),
       "/api/v4/other", {{"a", 1}}, listReply("users"), Value::array({kEnd, kTwoUsers})},
      {"sponsors", described([] { return U::fetchSponsorsWithUserID(7, std::nullopt); }), "/api/v4/getSponsors",
       {{"user_id", 7}}, listReply("sponsors"), Value::array({kEnd, kTwoUsers})},
      {"week sponsors", described([] { return U::fetchWeekSponsorsWithUserID(7, std::nullopt); }),
       "/api/v4/getSponsors", {{"user_id", 7}, {"duration", "week"}}, listReply("sponsors"),
       Value::array({kEnd, kTwoUsers})},
      {"total sponsors", described([] { return U::fetchTotalSponsorsWithUserID(std::nullopt, std::nullopt); }),
       "/api/v4/getSponsors", {{"user_id", nullptr}, {"duration", "total"}}, listReply("sponsors"),
       Value::array({kEnd, kTwoUsers})},
      {"sponsors, a given user_id wins",
       described([] { return U::fetchSponsorsWithUserID(7, Value{{"user_id", 8}}, std::nullopt); }),
       "/api/v4/getSponsors", {{"user_id", 8}}, listReply("users"), Value::array({kEnd, Value::array()})},
      {"search", described([] { return U::searchFriendWithText("abc", std::nullopt); }), "/api/v4/searchUsers",
       {{"q", "abc"}}, listReply("users"), Value::array({kEnd, kTwoUsers})},
      {"search, next page keeps q", described([] { return U::searchFriendWithText("abc", "/api/v4/searchUsers?page=2"); }),
       "/api/v4/searchUsers?page=2", {{"q", "abc"}}, listReply("users"), Value::array({kEnd, kTwoUsers})},
      {"friends", described([] { return U::fetchFriendWithText("not sent"); }), "/api/v4/getFriends", Value::object(),
       R"({"meta":{},"data":{"contact_friends":[{"id":1}],"facebook_friends":[{"id":3}]}})",
       Value::array({{{{"id", 1}}}, Value::array(), {{{"id", 3}}}})},
      {"contacts", described([] { return U::uploadContactsWithDictionaryArray({{{"name", "a"}, {"phones", {"1"}}}}); }),
       "/api/v4/uploadContacts", {{"contacts", {{{"name", "a"}, {"phones", {"1"}}}}}}, kAck, true},
      {"my broadcasters", described([] { return U::getMyBroadcasters(); }), "/api/v4/getMyBroadcasters",
       Value::object(),
       R"({"meta":{},"data":{"total_station_notes":1000.5,"accepted_broadcasters":[{"id":1}],"relieved_broadcasters":[]}})",
       Value::array({1000.5, {{{"id", 1}}}, Value::array()})},
      {"my agent", described([] { return U::readMyAgentWithAgentUserID(9); }), "/api/v4/readMyAgent",
       {{"user_id", 9}}, R"({"meta":{},"data":{"agent_user":{"id":9},"tip":"hello"}})",
       Value::array({{{"id", 9}}, "hello"})},
      {"my agent, null tip", described([] { return U::readMyAgentWithAgentUserID(9); }), "/api/v4/readMyAgent",
       {{"user_id", 9}}, R"({"meta":{},"data":{"agent_user":null,"tip":null}})", Value::array({kNull, ""})},
      {"agency relation", described([] { return U::updateAgentRelationWithUserID(7, 0.3); }),
       "/api/v4/updateAgencyRelation", {{"user_id", 7}, {"revenue_ratio", 0.3}}, kAck, true},
      {"agency relation, nothing given", described([] { return U::updateAgentRelationWithUserID(std::nullopt, Value()); }),
       "/api/v4/updateAgencyRelation", {{"user_id", nullptr}, {"revenue_ratio", nullptr}}, kAck, true},
      {"remove broadcaster", described([] { return U::removeBroadcasterWithUserID(7); }), "/api/v4/removeBroadcaster",
       {{"user_id", 7}}, kAck, true},
      {"invite broadcaster", described([] { return U::inviteBroadcasterWithUserID(7); }), "/api/v4/inviteBroadcaster",
       {{"user_id", 7}}, kAck, true},
      {"accept invitation", described([] { return U::acceptInvitationWithAgentUserID(std::nullopt); }),
       "/api/v4/acceptInvitation", {{"user_id", nullptr}}, kAck, true},
      {"decline invitation", described([] { return U::declineInvitationWithAgentUserID(3); }),
       "/api/v4/declineInvitation", {{"user_id", 3}}, kAck, true},
      {"leave agent", described([] { return U::leaveMyAgentWithAgentUserID(3); }), "/api/v4/leaveMyAgent",
       {{"user_id", 3}}, kAck, true},
      {"public address", described([] { return U::getUserIP(); }), "/api/v4/getUserIP", Value::object(),
       R"({"meta":{},"data":{"ip":"203.0.113.9"}})", "203.0.113.9"},
  };
  // Rows answered with kAck expect plain true, so for those calls the path and body are the main
  // thing under test.
  runCases(cases);
}

// Blocking reaches the messaging block list only after the server confirmed it.
TEST_F(FeatureCallTest, BlockingChangesTheMessagingBlockListOnlyAfterTheServerConfirms) {
  // Kept in a local as well as in the shared slot, because the calls below are not given a client:
  // they change this one through the slot, and the test reads its list directly.
  auto im = std::make_shared<services::FakeImClient>();
  services::ImClient::setShared(im);
  // One step of a sequence, not an independent case: the block list is carried over from row to
  // row, so listAfter depends on the rows before it.
  struct Row {
    const char* name;
    bool block;
    int status;
    // User ids appear here as text: user 7 is "7".
    std::vector<std::string> listAfter;
  };
  // The order matters. The refused block leaves the list empty, the block adds "7", the refused
  // unblock must leave that "7" in place, and the unblock empties the list. Without the successful
  // block before it, the refused unblock would have nothing to preserve.
  const std::vector<Row> rows = {
      {"refused block", true, 500, {}},
      {"block", true, 200, {"7"}},
      {"refused unblock", false, 500, {"7"}},
      {"unblock", false, 200, {}},
  };
  for (const auto& row : rows) {
    // Adds the row's name to a failure message, which would otherwise only point into the loop.
    SCOPED_TRACE(row.name);
    // The same flag picks the path here and the call below, so the routed reply is the one the
    // call receives.
    const char* path = row.block ? "/api/v4/blockUser" : "/api/v4/unblockUser";
    // Routed again for each row because the same path answers 500 first and 200 later. The body is
    // the same both times, error_message included, so the status alone decides between success and
    // failure.
    production.route(path, FakeReply::json(R"({"meta":{"error_message":"no"},"data":{}})", row.status));
    // Both results are declared inside the loop, so nothing is left from the previous row, and
    // before the subscription, so they outlive the callbacks that write to them.
    bool done = false;
    std::optional<bool> value;
    auto signal = row.block ? U::blockUserWithUserID(7) : U::unblockUserWithUserID(7);
    // An error and a completion both end the wait, since refused rows finish through the first and
    // confirmed rows through the second. A value alone does not end it.
    auto subscription = signal.subscribe([&](bool v) { value = v; }, [&](const rx::Error&) { done = true; },
                                         [&] { done = true; });
    // The reply arrives later through the main queue, so the results may only be read after this
    // wait.
    ASSERT_TRUE(kwltest::pumpUntil([&] { return done; }));
    // Checks only whether a value came. That the value is true is covered by the block and unblock
    // rows of the table test above.
    EXPECT_EQ(value.has_value(), row.status == 200);
    // Read as soon as the signal has ended, so the list must already be changed by the time the
    // call reports completion.
    EXPECT_EQ(im->blockList(), row.listAfter);
  }
  // The shared client is not tied to this test's scope, so it is reset here to keep the fake and
  // its list away from later tests.
  services::ImClient::resetShared();
}

// A server refusal has to arrive as an error that still carries the server's text and status,
// without a value before it.
TEST_F(FeatureCallTest, AFailedUserCallFailsWithTheServersErrorText) {
  // The data is null on purpose: the text can then come only from meta.
  production.route("/api/v4/readUser", FakeReply::json(R"({"meta":{"error_message":"用户不存在"},"data":null})", 404));
  // Serves as the result and as the signal that the wait is over.
  std::optional<rx::Error> error;
  int values = 0;
  auto subscription = U::readUserWithUserID(1).subscribe([&](const KWLUserTuple&) { ++values; },
                                                        [&](const rx::Error& e) { error = e; });
  // A call that wrongly succeeded would never set the error, so it fails here instead of passing
  // the checks below.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return error.has_value(); }));
  // readUser maps empty data to a null user and empty lists, as the "no identifier" row shows. The
  // zero count proves that a failed call does not pass itself off as such an empty user.
  EXPECT_EQ(values, 0);
  // The text has to come through unchanged, non-ASCII characters included.
  EXPECT_EQ(KWLNetworkingManager::errorMessage(*error), "用户不存在");
  EXPECT_EQ(KWLNetworkingManager::statusCodeForError(*error), 404);
}

}  // namespace
