// What one caller can make kwl-server do with accounts and money, against the real server:
// SMS codes are issued at a bounded rate and checked within a failure budget per number
// that a new code does not renew; the store and payment stand-ins answer only on a
// development server and the aggregator's notice needs its signature; likes beyond the rate
// per viewer and broadcast show but cannot be exchanged; a banned account reads but cannot
// act or sign in; sign-out and a phone change end session keys; contact matching and a
// leave's statistics are bounded; the data folder and its files are the owner's alone, and
// the log shows no phone number.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "server/Database.h"
#include "server/DevelopmentCommands.h"
#include "server/StoreSandbox.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/StoreRoad.h"

namespace servertest {
namespace {

constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;

const json kVictim = {{"calling_code", "86"}, {"line_number", "13800138000"}};

// Copies the shared number and adds the code, so the constant itself stays without one and can be
// posted as it is to ask for a code.
json withCode(const std::string& code) {
  json login = kVictim;
  login["code"] = code;
  return login;
}

// The fixture does not start the server by itself: each test first sets the options it needs and
// then calls start(). Time moves only by advanceMs in the rate tests, so hours pass without
// waiting.
class AccountDoorTest : public ServerFixture {
 protected:
  // The limits of a server on its built-in settings.
  AccountDoorTest() {
    const auto builtIn = kwlserver::ServerConfig::defaults();
    config().smsCodeIntervalSeconds = builtIn.smsCodeIntervalSeconds;
    config().smsCodesPerNumberPerHour = builtIn.smsCodesPerNumberPerHour;
    config().smsCodesPerAddressPerHour = builtIn.smsCodesPerAddressPerHour;
  }
  // Looks into the server's database through a connection of its own, to check what was stored and
  // not only what was answered. A database that does not open gives -1, which no COUNT query can
  // return.
  std::int64_t count(const std::string& sql) {
    std::string error;
    auto db = kwlserver::Database::open(app().databasePath(), &error);
    EXPECT_TRUE(db) << error;
    if (!db) return -1;
    std::lock_guard lock(db->mutex());
    return db->queryInteger(sql);
  }
  // A live broadcast of `host`.
  std::int64_t liveBroadcast(const SignedInUser& host) {
    // The CDN name is sent as an explicit null, for a host with no earlier broadcast. Creating
    // gives only the id; the broadcast is live after the second call.
    const Reply created = call(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    EXPECT_EQ(created.status, 200) << created.text;
    const std::int64_t id = created.data()["broadcast"]["id"].get<std::int64_t>();
    EXPECT_EQ(call(host, "startBroadcast", {{"broadcast_id", id}}).status, 200);
    return id;
  }
};

// --- SMS codes ---

TEST_F(AccountDoorTest, CodesAreIssuedAtABoundedRatePerNumberAndPerAddress) {
  // Lowered so that the address limit is reached with a handful of numbers once the victim's five
  // codes are counted.
  config().smsCodesPerAddressPerHour = 8;
  start();
  ASSERT_EQ(api().post("sendVerificationCode", kVictim).status, 200);
  // If no code was written, the empty text makes the login below fail as an ordinary expectation
  // instead of throwing.
  const std::string first = codeFromOutbox("86", "13800138000").value_or("");
  // Asking again at once is refused and leaves the code the owner was sent working.
  const Reply again = api().post("sendVerificationCode", kVictim);
  EXPECT_EQ(again.status, 429);
  EXPECT_EQ(again.errorCode(), "too_frequent");
  EXPECT_EQ(api().post("login", withCode(first)).status, 200);

  // One a minute, five an hour per number.
  int issued = 1;
  // Each step goes a millisecond past the minute, so the interval between codes is never the
  // reason for a refusal. Four of the ten requests succeed, which with the first makes five; the
  // other six meet the hourly limit.
  for (int i = 0; i < 10; ++i) {
    advanceMs(kMinuteMs + 1);
    if (api().post("sendVerificationCode", kVictim).status == 200) ++issued;
  }
  EXPECT_EQ(issued, 5);
  EXPECT_EQ(api().post("sendVerificationCode", kVictim).errorCode(), "too_many_codes");

  // Eight an hour from one address, whatever the numbers (five went to the victim).
  int others = 0;
  // Each request uses a number of its own, so only the address limit can refuse it. Three succeed,
  // as 8 less 5 leaves 3, which also shows that the refused requests above were not counted.
  for (int i = 0; i < 6; ++i) {
    if (api().post("sendVerificationCode", {{"calling_code", "86"}, {"line_number", "1390000010" + std::to_string(i)}})
            .status == 200) {
      ++others;
    }
  }
  EXPECT_EQ(others, 3);
  // A full hour after the last request both limits have room again, for the number as well as for
  // the address.
  advanceMs(kHourMs);
  EXPECT_EQ(api().post("sendVerificationCode", kVictim).status, 200) << "a new hour";
}

// Guessing with a new code after every few wrong ones gets no more guesses: the number's
// budget of wrong codes holds across its codes and a restart, and while it is spent not even
// the right code is taken.
TEST_F(AccountDoorTest, TheFailureBudgetOfANumberHoldsAcrossNewCodesAndARestart) {
  start();
  int checked = 0, refused = 0;
  std::string lastCode;
  // Ten minutes, the life of one code: a new code every minute, five guesses on each.
  for (int round = 0; round < 10; ++round) {
    // Once the budget is spent no further code is issued, and lastCode keeps the last one that
    // was.
    if (api().post("sendVerificationCode", kVictim).status == 200) {
      lastCode = codeFromOutbox("86", "13800138000").value_or("");
    }
    for (int guess = 0; guess < 5; ++guess) {
      // The guess avoids the real code, so a login can never succeed by chance and disturb the
      // counts.
      const std::string wrong = lastCode == "000000" ? "000001" : "000000";
      const Reply reply = api().post("login", withCode(wrong));
      if (reply.errorCode() == "wrong_code") ++checked;
      if (reply.errorCode() == "too_many_attempts") ++refused;
    }
    advanceMs(kMinuteMs + 1);
  }
  // Ten rounds of five make 50 guesses. The first two rounds use up the budget of 10 and the
  // remaining 40 are refused unchecked, so the two counters together account for every guess.
  EXPECT_EQ(checked, 10) << "guesses checked within one code's life";
  EXPECT_EQ(refused, 40);
  EXPECT_EQ(api().post("sendVerificationCode", kVictim).errorCode(), "too_many_attempts");

  // The restart uses the same data folder, so a budget kept only in memory would be lost here and
  // the next login would answer differently.
  stop();
  start();
  EXPECT_EQ(api().post("login", withCode(lastCode)).errorCode(), "too_many_attempts") << "after a restart";
  // After an hour the number gets a new code, and that code signs in, so a spent budget does not
  // lock the owner out for good.
  advanceMs(kHourMs);
  ASSERT_EQ(api().post("sendVerificationCode", kVictim).status, 200);
  EXPECT_EQ(api().post("login", withCode(codeFromOutbox("86", "13800138000").value_or(""))).status, 200);
}

TEST_F(AccountDoorTest, TheLogShowsOnlyTheLastDigitsOfANumber) {
  start();
  ASSERT_EQ(api().post("sendVerificationCode", kVictim).status, 200);
  // The number has eleven digits: seven are masked and the last four stay readable.
  EXPECT_TRUE(logHas("+86 *******8000"));
  std::ifstream file(options_.dataDir + "/server.log");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Finding this entry first proves that the file holds the log of the request. Otherwise an empty
  // file would pass the check for the missing number.
  EXPECT_NE(text.find("verification code issued"), std::string::npos);
  EXPECT_EQ(text.find("13800138000"), std::string::npos);
}

// --- The store and payment stand-ins ---

struct PlainCall {
  const char* path;
  json body;
};

// Each entry has a filled-in body, so that a 404 speaks for a path that is not there and not for a
// request that was incomplete.
const PlainCall kStandIns[] = {
    {"/store/v1/products", {{"product_ids", {"com.qtx.qtx.bar.1"}}}},
    {"/store/v1/charge", {{"transaction_id", "T-1"}, {"product_id", "com.qtx.qtx.bar.1"}, {"application_username", "1"}}},
    {"/pay/v1/sandbox/pay", {{"charge_id", "ch_1"}, {"result", "success"}}},
};

TEST_F(AccountDoorTest, AServerWithoutThePaymentSandboxMakesNoBarsWithoutTheAggregatorsSignature) {
  options_.paymentSandbox = false;
  // Both keys have to be replaced, because with the sandbox off the server does not start on the
  // built-in ones.
  config().storeReceiptKey = "store:a-key-of-this-server-only";
  config().paymentNotifyKey = "pay:a-key-of-this-server-only";
  start();
  const SignedInUser buyer = signInByPhone("13900000071");
  for (const auto& standIn : kStandIns) {
    EXPECT_EQ(postPlain(app().origin(), standIn.path, standIn.body).first, 404) << standIn.path;
    // The paths must be missing on the second origin as well, so that the sandbox cannot be
    // reached by another door.
    EXPECT_EQ(postPlain(app().testOrigin(), standIn.path, standIn.body).first, 404) << standIn.path << " (test origin)";
  }
  const Reply ordered = call(buyer, "purchaseBars", {{"bar_product_id", 3}, {"channel", "alipay"}});
  ASSERT_EQ(ordered.status, 200) << ordered.text;
  // The notice names the charge of the real order above, so the refusals that follow come from the
  // signature and not from an unknown charge.
  const json notice = {{"charge_id", ordered.data()["pingpp_charge"]["id"]}, {"result", "success"}};
  const std::string builtInKey = kwlserver::ServerConfig::defaults().paymentNotifyKey;
  EXPECT_EQ(postPlain(app().origin(), "/pay/v1/notify", notice).first, 403) << "unsigned";
  EXPECT_EQ(notifyAsAggregator(app().origin(), notice, builtInKey).first, 403) << "the built-in key";
  // Neither refused notice may have moved the balance: the buyer still has the 1000 bars from
  // before the order.
  EXPECT_EQ(call(buyer, "readMe").data()["me"]["n_bars"], 1000);
  auto [status, body] = notifyAsAggregator(app().origin(), notice, config().paymentNotifyKey);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body["status"], "settled");
  // The signed notice settles the order and adds its 1040 bars to the 1000.
  EXPECT_EQ(call(buyer, "readMe").data()["me"]["n_bars"], 2040);
}

TEST_F(AccountDoorTest, OutsideDevelopmentTheServerRefusesTheBuiltInPaymentKeys) {
  options_.paymentSandbox = false;
  struct Case {
    const char* name;
    std::string receiptKey, noticeKey;
    bool starts;
  };
  const auto builtIn = kwlserver::ServerConfig::defaults();
  const Case cases[] = {
      {"both built in", builtIn.storeReceiptKey, builtIn.paymentNotifyKey, false},
      {"receipt key built in", builtIn.storeReceiptKey, "pay:a-key-of-this-server-only", false},
      {"notice key built in", "store:a-key-of-this-server-only", builtIn.paymentNotifyKey, false},
      {"both its own", "store:a-key-of-this-server-only", "pay:a-key-of-this-server-only", true},
  };
  // Every case gets a new server on a copy of the options, so only the two keys differ. Three of
  // the four combinations must refuse to start: one built-in key is enough.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = options_;
    options.config.storeReceiptKey = c.receiptKey;
    options.config.paymentNotifyKey = c.noticeKey;
    kwlserver::ServerApp server(options);
    std::string error;
    EXPECT_EQ(server.start(&error), c.starts) << error;
    // The message names the receipt key setting in all three refusals, also when only the notice
    // key is built in.
    if (!c.starts) {
      EXPECT_NE(error.find("store_receipt_key"), std::string::npos) << error;
    }
    server.stop();
  }
}

// --- Likes ---

TEST_F(AccountDoorTest, LikesBeyondTheRatePerViewerAndBroadcastShowButCannotBeExchanged) {
  start();
  const SignedInUser host = signInByPhone("13900000081");
  const SignedInUser viewer = signInByPhone("13900000082");
  const std::int64_t broadcast = liveBroadcast(host);
  // Twenty calls of 100 likes make 2000 while the manual clock stands still, so they all fall into
  // the same rate window.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(call(viewer, "likeBroadcast", {{"broadcast_id", broadcast}, {"n_likes", 100}}).status, 200);
  }
  EXPECT_EQ(call(viewer, "readBroadcast", {{"broadcast_id", broadcast}}).data()["broadcast"]["n_likes"], 2000);
  json likes = call(host, "getMyReceivedLikes").data();
  EXPECT_EQ(likes["n_likes_received"], 2000);
  // The shown total and the exchangeable part are counted apart: all 2000 are shown, but only 60
  // of them can be exchanged, so asking for 2000 is refused.
  EXPECT_EQ(likes["n_likes_exchangeable"], 60);
  EXPECT_EQ(call(host, "exchangeLikes", {{"n_likes", 2000}}).errorCode(), "not_enough_likes");

  // A minute later the viewer's likes count again; on another broadcast they count apart.
  advanceMs(kMinuteMs);
  // Of these 100 likes again only 60 count, which brings the exchangeable part to 120 and not 160.
  ASSERT_EQ(call(viewer, "likeBroadcast", {{"broadcast_id", broadcast}, {"n_likes", 100}}).status, 200);
  EXPECT_EQ(call(host, "getMyReceivedLikes").data()["n_likes_exchangeable"], 120);
  const Reply exchanged = call(host, "exchangeLikes", {{"n_likes", 120}});
  ASSERT_EQ(exchanged.status, 200) << exchanged.text;
  // Ten likes give one note, so 120 become 12.
  EXPECT_EQ(exchanged.data()["n_station_notes"], 12);
}

// --- Bans ---

TEST_F(AccountDoorTest, ABannedAccountReadsButCannotActOrSignInAndItsHeartbeatSaysSo) {
  start();
  const SignedInUser admin = signInByPhone("13900000091");
  const SignedInUser host = signInByPhone("13900000092");
  const SignedInUser banned = signInByPhone("13900000093");
  std::string error;
  // The role is given by a command that works on the data folder while the server is running, and
  // 0 means success. Without it the blacklistUser call below would come from an ordinary account.
  ASSERT_EQ(kwlserver::DevelopmentCommands::setRoomAdmin(options_.dataDir, std::to_string(admin.id) + "=on", &error), 0)
      << error;
  const std::int64_t hostLive = liveBroadcast(host);
  // Started before the ban, so the test can see that the ban itself takes the account's running
  // broadcast off the air.
  const std::int64_t ownLive = liveBroadcast(banned);
  EXPECT_EQ(call(banned, "readHeartbeat").data()["is_blacklisted"], false);

  ASSERT_EQ(call(admin, "blacklistUser", {{"user_id", banned.id}}).status, 200);
  EXPECT_EQ(call(banned, "readHeartbeat").data()["is_blacklisted"], true);
  // The session key stays valid: reading still works, and the heartbeat can tell the client about
  // the ban.
  EXPECT_EQ(call(banned, "readMe").status, 200);
  EXPECT_EQ(call(host, "readBroadcast", {{"broadcast_id", ownLive}}).data()["broadcast"]["is_live"], false);
  // The broadcasts and the user named here exist, so the refusals come from the ban and not from a
  // missing target. The code is checked as well as the status, since 403 alone would not tell the
  // reason.
  const std::pair<const char*, json> acts[] = {
      {"commentOnBroadcast", {{"broadcast_id", hostLive}, {"body", "hi"}}},
      {"likeBroadcast", {{"broadcast_id", hostLive}, {"n_likes", 1}}},
      {"sponsorBroadcast", {{"broadcast_id", hostLive}, {"sponsor_product_id", 1}}},
      {"sendMessage", {{"type", "one_to_one"}, {"to_user_id", host.id}, {"body", "hi"}}},
      {"createBroadcast", {{"last_broadcast_cdn_name", nullptr}}},
      {"startBroadcast", {{"broadcast_id", ownLive}}},
      {"updateMe", {{"bio", "still here"}}},
  };
  for (const auto& [operation, body] : acts) {
    const Reply reply = call(banned, operation, body);
    EXPECT_EQ(reply.status, 403) << operation << ": " << reply.text;
    EXPECT_EQ(reply.errorCode(), "account_banned") << operation;
  }
  // The refused comment must also have left no row behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM activities WHERE kind = 'comment'"), 0);
  // Signing in earlier used up a code for this number, so the interval between codes has to pass
  // before another is issued.
  advanceMs(kMinuteMs + 1);
  ASSERT_EQ(api().post("sendVerificationCode", {{"calling_code", "86"}, {"line_number", "13900000093"}}).status, 200);
  json login = {{"calling_code", "86"}, {"line_number", "13900000093"}};
  login["code"] = codeFromOutbox("86", "13900000093").value_or("");
  // The code is the right one and was just issued; the account is still refused.
  EXPECT_EQ(api().post("login", login).errorCode(), "account_banned");
}

// --- Sessions ---

TEST_F(AccountDoorTest, SignOutEndsItsKeyAndAPhoneChangeEndsEveryOtherKey) {
  start();
  const SignedInUser first = signInByPhone("13900000101");
  // Each sign-in needs a new code for the same number, and codes are issued at most once a minute.
  advanceMs(kMinuteMs + 1);
  const SignedInUser second = signInByPhone("13900000101");
  advanceMs(kMinuteMs + 1);
  const SignedInUser third = signInByPhone("13900000101");
  ASSERT_EQ(first.id, third.id);

  // Signing out is bound to the key that asks for it: the first key stops working while the
  // second, of the same account, goes on.
  ASSERT_EQ(call(first, "logout").status, 200);
  EXPECT_EQ(call(first, "readMe").status, 401);
  EXPECT_EQ(call(second, "readMe").status, 200) << "another device stays signed in";

  // The code goes to the new number, so the change proves that the caller can read messages there.
  ASSERT_EQ(api().post("sendVerificationCode", {{"calling_code", "86"}, {"line_number", "13900000109"}}).status, 200);
  const Reply changed = call(third, "updatePhonenumber",
                             {{"calling_code", "86"}, {"line_number", "13900000109"},
                              {"code", codeFromOutbox("86", "13900000109").value_or("")}});
  ASSERT_EQ(changed.status, 200) << changed.text;
  // The change ends the second key but keeps the third, which made it, so the user stays signed in
  // on the device in hand.
  EXPECT_EQ(call(second, "readMe").status, 401);
  EXPECT_EQ(call(third, "readMe").status, 200);
}

// --- Contacts and leaves ---

TEST_F(AccountDoorTest, ContactNumbersNewToAUserAreMatchedAtMostADailyBudget) {
  // A small budget lets the limit be reached with a few short lists.
  config().contactNumbersPerDay = 30;
  start();
  const SignedInUser owner = signInByPhone("13800000015");
  const SignedInUser looker = signInByPhone("13900000111");
  // Builds the numbers from `from` up to but not including `to`. The owner's number is the one at
  // index 15, so whether a list contains it decides if a friend is found.
  auto numbers = [](int from, int to) {
    json list = json::array();
    for (int i = from; i < to; ++i) list.push_back({{"calling_code", "86"}, {"line_number", std::to_string(13800000000LL + i)}});
    return list;
  };
  ASSERT_EQ(call(looker, "uploadContacts", {{"contacts", numbers(0, 10)}}).status, 200);
  EXPECT_EQ(call(looker, "getFriends").data()["contact_friends"].size(), 0u);
  // Ten of these 30 numbers were matched before, so only 20 are new and the total comes to exactly
  // 30. If repeats were charged, this upload would already fail.
  ASSERT_EQ(call(looker, "uploadContacts", {{"contacts", numbers(0, 30)}}).status, 200) << "the first ten again";
  EXPECT_EQ(call(looker, "getFriends").data()["contact_friends"][0]["id"], owner.id);
  // Indexes 25 to 29 are known, but 30 to 34 are five new numbers with nothing left in the budget.
  // The upload is refused as a whole.
  const Reply over = call(looker, "uploadContacts", {{"contacts", numbers(25, 35)}});
  EXPECT_EQ(over.status, 429);
  EXPECT_EQ(over.errorCode(), "too_many_contacts");
  EXPECT_EQ(count("SELECT COUNT(*) FROM contact_numbers WHERE user_id = " + std::to_string(looker.id)), 30)
      << "the refused upload replaced nothing";
  // A day later the budget is full again and the same list is accepted.
  advanceMs(24 * kHourMs);
  EXPECT_EQ(call(looker, "uploadContacts", {{"contacts", numbers(25, 35)}}).status, 200);
}

TEST_F(AccountDoorTest, ALeaveKeepsThePlaybackStatisticsOfAViewingOnly) {
  start();
  const SignedInUser host = signInByPhone("13900000121");
  const SignedInUser viewer = signInByPhone("13900000122");
  const std::int64_t broadcast = liveBroadcast(host);
  // Far larger than any real statistic, so that keeping either field that carries it would show at
  // once in the stored length.
  const std::string big(100 * 1024, 'x');
  const json leave = {{"broadcast_id", broadcast}, {"playing_time", 12.5}, {"network", "wifi"},
                      {"dns", {"1.2.3.4"}},        {"junk", big},           {"play_url", big}};
  json unknown = leave;
  unknown["broadcast_id"] = 999;
  // A broadcast that does not exist and one the user never joined are both refused, so neither
  // leaves a row for the count below.
  EXPECT_EQ(call(viewer, "leaveBroadcast", unknown).status, 400);
  EXPECT_EQ(call(viewer, "leaveBroadcast", leave).errorCode(), "not_a_viewer");
  ASSERT_EQ(call(viewer, "joinBroadcast", {{"broadcast_id", broadcast}}).status, 200);
  ASSERT_EQ(call(viewer, "leaveBroadcast", leave).status, 200);
  // Leaving twice is answered with success, as a client may repeat the call, but the second one
  // adds no row.
  ASSERT_EQ(call(viewer, "leaveBroadcast", leave).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM viewer_leaves"), 1) << "one viewing, one row";
  // Under 200 characters means both fields of 100 KB were dropped. The next query checks that the
  // playing time and the network were kept.
  EXPECT_LT(count("SELECT MAX(LENGTH(statistics)) FROM viewer_leaves"), 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM viewer_leaves WHERE json_extract(statistics, '$.playing_time') = 12.5 AND "
                  "json_extract(statistics, '$.network') = 'wifi'"),
            1);
}

// --- Files ---

TEST_F(AccountDoorTest, TheDataFolderAndItsDatabaseAndLogAreTheOwnersAlone) {
  // The folder is made beforehand with open permissions, so the server has to tighten one that
  // already exists and not only create its own correctly.
  std::filesystem::create_directories(options_.dataDir);
  std::filesystem::permissions(options_.dataDir, std::filesystem::perms(0755));
  start();
  ASSERT_EQ(api().post("sendVerificationCode", kVictim).status, 200);  // the database writes its journal
  // Gives just the permission bits. A missing file yields -1, which equals no mode, so a file that
  // was never written fails the check.
  auto mode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  EXPECT_EQ(mode(options_.dataDir), 0700);
  // SQLite keeps the -wal and -shm files beside the database while it is open in WAL mode. They
  // hold the same data, so they need the same restriction.
  for (const char* file : {"/kwl-server.sqlite", "/kwl-server.sqlite-wal", "/kwl-server.sqlite-shm", "/server.log"}) {
    EXPECT_EQ(mode(options_.dataDir + file), 0600) << file;
  }
}

}  // namespace
}  // namespace servertest
