// What one caller can make kwl-server do with accounts and money, against the real server:
// SMS go to a number at a bounded rate, a client's requests and tries at codes are bounded,
// the wrong codes compared with a number's codes are bounded in all whatever the addresses,
// and a stranger's requests and wrong codes cost the owner no try; the store and payment stand-ins answer only on a
// development server and the aggregator's notice needs its signature; likes beyond the rate
// per viewer and broadcaster, or on a broadcast that is not live, show but cannot be
// exchanged; broadcasts are made at a bounded rate; a banned account reads but cannot
// act toward others (administrator's powers included) or sign in, and its number starts no
// new account; sign-out and a phone change end session keys; contact matching and a
// leave's statistics are bounded; the data folder and its files are the owner's alone, and
// the log shows no phone number.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "server/core/Database.h"
#include "server/core/Schema.h"
#include "server/core/Secrets.h"
#include "server/core/VerificationCodeStore.h"
#include "server/development/DevelopmentCommands.h"
#include "server/money/StoreSandbox.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/StoreRoad.h"
#include "tests/support/SignatureCheck.h"

namespace servertest {
namespace {

constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;

const json kVictim = {{"calling_code", "86"}, {"line_number", "13800138000"}};

class AccountDoorTest : public ServerFixture {
 protected:
  // The limits of a server on its built-in settings.
  AccountDoorTest() {
    const auto builtIn = kwlserver::ServerConfig::defaults();
    config().smsCodeIntervalSeconds = builtIn.smsCodeIntervalSeconds;
    config().smsCodesPerNumberPerHour = builtIn.smsCodesPerNumberPerHour;
    config().smsCodesPerAddressPerHour = builtIn.smsCodesPerAddressPerHour;
  }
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
    const Reply created = call(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    EXPECT_EQ(created.status, 200) << created.text;
    const std::int64_t id = created.data()["broadcast"]["id"].get<std::int64_t>();
    EXPECT_EQ(call(host, "startBroadcast", {{"broadcast_id", id}}).status, 200);
    return id;
  }
  void like(const SignedInUser& viewer, std::int64_t broadcast, int count) {
    const Reply reply = call(viewer, "likeBroadcast", {{"broadcast_id", broadcast}, {"n_likes", count}});
    EXPECT_EQ(reply.status, 200) << reply.text;
  }
  json receivedLikes(const SignedInUser& host) { return call(host, "getMyReceivedLikes").data(); }
};

// --- SMS codes ---

// Clients of the SMS code tests, told apart by the loopback address their requests come from.
constexpr const char* kOwner = "127.0.0.1";
const std::vector<std::string> kStrangers = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
constexpr const char* kLine = "13800138000";

// Requests signed like the client's, each from a source address of its choice, and the SMS
// the number was sent, read from the outbox.
class SmsCodeTest : public AccountDoorTest {
 protected:
  Reply postFrom(const std::string& source, const std::string& operation, const json& body,
                 const httplib::Headers& extra = {}) {
    RequestOptions options;
    options.sourceAddress = source;
    options.headers.assign(extra.begin(), extra.end());
    return api().post(operation, body, options);
  }
  static json phone(const std::string& line) { return {{"calling_code", "86"}, {"line_number", line}}; }
  Reply ask(const std::string& source, const std::string& line = kLine) {
    return postFrom(source, "sendVerificationCode", phone(line));
  }
  // login, or updatePhonenumber when a session key is given.
  Reply tryCode(const std::string& source, const std::string& code, const std::string& line = kLine,
                const std::string& sessionKey = "", const httplib::Headers& extra = {}) {
    json body = phone(line);
    body["code"] = code;
    if (!sessionKey.empty()) body["session_key"] = sessionKey;
    return postFrom(source, sessionKey.empty() ? "login" : "updatePhonenumber", body, extra);
  }
  std::vector<std::string> smsSent(const std::string& line = kLine) const {
    std::vector<std::string> codes;
    std::ifstream in(options_.config.smsOutbox.value_or(""));
    const std::string prefix = "+86 " + line + " ";
    for (std::string l; std::getline(in, l);) {
      if (l.rfind(prefix, 0) == 0) codes.push_back(l.substr(prefix.size()));
    }
    return codes;
  }
  std::string lastSms(const std::string& line = kLine) const {
    const auto sent = smsSent(line);
    return sent.empty() ? std::string() : sent.back();
  }
  // A six-digit code that no SMS to the number carried.
  std::string wrongCode(const std::string& line = kLine) {
    const auto sent = smsSent(line);
    std::string code;
    do {
      code = std::to_string(100000 + nextWrong_++);
    } while (std::find(sent.begin(), sent.end(), code) != sent.end());
    return code;
  }
  // Each stranger asks for a code and then sends wrong codes until refused (20 at most);
  // answers how many of them were checked (wrong_code).
  int strangersGuess(const std::vector<std::string>& strangers, const std::string& line = kLine) {
    int checked = 0;
    for (const auto& stranger : strangers) {
      EXPECT_EQ(ask(stranger, line).status, 200);
      for (int i = 0; i < 20; ++i) {
        const Reply reply = tryCode(stranger, wrongCode(line), line);
        if (reply.errorCode() != "wrong_code") break;
        ++checked;
      }
    }
    return checked;
  }
  std::int64_t nextWrong_ = 0;
};

// The SMS a number is sent stay paced whoever asks, but a request beyond the pace is not
// refused: it joins the number's last code, which the phone has. Only the requests of one
// client are capped.
TEST_F(SmsCodeTest, ARequestBeyondANumbersPaceJoinsItsLastCodeAndOnlyAClientsRequestsAreCapped) {
  config().smsCodesPerAddressPerHour = 14;
  start();
  ASSERT_EQ(ask(kOwner).status, 200);
  EXPECT_EQ(smsSent().size(), 1u);
  const Reply again = ask(kStrangers[0]);
  EXPECT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(smsSent().size(), 1u) << "one SMS a minute";
  for (int i = 0; i < 10; ++i) {
    advanceMs(kMinuteMs + 1);
    EXPECT_EQ(ask(kOwner).status, 200);
  }
  EXPECT_EQ(smsSent().size(), 5u) << "five SMS an hour";

  // Fourteen requests an hour from one client, whatever the numbers (eleven went to the
  // victim); other clients are not held back by it.
  EXPECT_EQ(ask(kOwner, "13900000100").status, 200);
  EXPECT_EQ(ask(kOwner, "13900000101").status, 200);
  EXPECT_EQ(ask(kOwner, "13900000102").status, 200);
  const Reply refused = ask(kOwner, kLine);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.errorCode(), "too_many_codes");
  EXPECT_EQ(refused.errorMessage(), "获取验证码过于频繁，请一小时后再试");
  EXPECT_EQ(ask(kStrangers[1], kLine).status, 200);

  // The last SMS signs in; once it is used the next request gets a new one at once.
  EXPECT_EQ(tryCode(kStrangers[1], lastSms()).status, 200);
  ASSERT_EQ(ask(kStrangers[1]).status, 200);
  EXPECT_EQ(smsSent().size(), 6u);
  ASSERT_EQ(ask(kStrangers[2]).status, 200);
  EXPECT_EQ(smsSent().size(), 6u);
  advanceMs(kHourMs);
  ASSERT_EQ(ask(kStrangers[2]).status, 200);
  EXPECT_EQ(smsSent().size(), 7u) << "a new hour";
}

// A stranger's codes and wrong codes cost the owner no try: after strangers used up the
// number's SMS of the hour (and guessed), the owner asks (joining the last code, no new SMS),
// makes all but one of its tries as typos, and still signs in with the last SMS. Its own
// typos alone then spend its tries.
TEST_F(SmsCodeTest, AStrangersCodesAndWrongCodesCostTheOwnerNoTry) {
  start();
  const int tries = static_cast<int>(kwlserver::ServerConfig::defaults().smsCodeAttempts);
  const auto perHour = kwlserver::ServerConfig::defaults().smsCodesPerNumberPerHour;
  ASSERT_GT(tries, 2);
  const std::vector<std::string> one = {kStrangers[0]};
  using Step = std::function<void(const std::string& line)>;
  const std::pair<const char*, Step> attacks[] = {
      {"one address asks the hour's SMS a minute apart",
       [&](const std::string& line) {
         for (int i = 0; i < perHour; ++i, advanceMs(kMinuteMs + 1)) EXPECT_EQ(ask(kStrangers[0], line).status, 200);
       }},
      {"four addresses ask the hour's SMS and guess",
       [&](const std::string& line) {
         int checked = 0;
         for (int i = 0; i < perHour; ++i, advanceMs(kMinuteMs + 1)) checked += strangersGuess(kStrangers, line);
         EXPECT_EQ(checked, 4 * tries);
       }},
  };
  long long number = 13800138200;
  for (const auto& [what, attack] : attacks) {
    SCOPED_TRACE(what);
    const std::string line = std::to_string(++number);
    attack(line);
    ASSERT_EQ(smsSent(line).size(), static_cast<std::size_t>(perHour));
    ASSERT_EQ(ask(kOwner, line).status, 200);
    ASSERT_EQ(smsSent(line).size(), static_cast<std::size_t>(perHour)) << "the owner joins the last SMS";
    for (int i = 0; i < tries - 1; ++i) EXPECT_EQ(tryCode(kOwner, wrongCode(line), line).errorCode(), "wrong_code") << i;
    const Reply signedIn = tryCode(kOwner, lastSms(line), line);
    EXPECT_EQ(signedIn.status, 200) << signedIn.text;
  }
  // The owner's own typos do spend its tries.
  const std::string line = std::to_string(++number);
  ASSERT_EQ(ask(kOwner, line).status, 200);
  for (int i = 0; i < tries; ++i) EXPECT_EQ(tryCode(kOwner, wrongCode(line), line).errorCode(), "wrong_code");
  EXPECT_EQ(tryCode(kOwner, lastSms(line), line).errorCode(), "too_many_attempts");
}

// Guesses at a number are bounded in all by the codes it was sent, however many addresses
// ask and guess: each code takes its share of the number's wrong codes of the hour (here 5,
// the hour's 5,000 over 1,000 SMS) and is then compared no more, for anyone.
TEST_F(SmsCodeTest, GuessesAtANumberAreBoundedByItsCodesWhateverTheAddresses) {
  config().smsCodesPerNumberPerHour = 1000;
  constexpr int kPerCode = 5;
  start();
  std::vector<std::string> addresses;
  for (int i = 0; i < 100; ++i) addresses.push_back("127.1." + std::to_string(i / 200) + "." + std::to_string(1 + i % 200));
  const int first = strangersGuess(addresses);
  EXPECT_EQ(smsSent().size(), 1u);
  EXPECT_EQ(first, kPerCode) << "one code: its wrong codes, from all addresses together";
  const Reply spent = tryCode(addresses.back(), lastSms());
  EXPECT_EQ(spent.errorCode(), "no_code") << "a spent code is compared no more, the right code neither";
  advanceMs(kMinuteMs + 1);
  std::vector<std::string> more;
  for (int i = 0; i < 50; ++i) more.push_back("127.2.0." + std::to_string(1 + i));
  const int second = strangersGuess(more);
  EXPECT_EQ(smsSent().size(), 2u);
  EXPECT_EQ(second, kPerCode);
  EXPECT_EQ(tryCode(kOwner, lastSms()).errorCode(), "no_code");
  advanceMs(kMinuteMs + 1);
  ASSERT_EQ(ask(kOwner).status, 200);
  EXPECT_EQ(tryCode(kOwner, lastSms()).status, 200) << "a new code has wrong codes of its own";
}

// Whatever a stranger who knows the number does from one or several addresses (asking codes
// every minute, guessing until refused, around a restart), the owner signs in with a code
// sent to the phone after asking: the one its own request brought or the last SMS.
TEST_F(SmsCodeTest, AStrangerCannotKeepTheOwnerFromSigningIn) {
  start();
  enum class Typed { ownRequests, lastSms };
  using Step = std::function<void(const std::string& line)>;
  struct Attack {
    const char* what;
    Step before, after;  // the owner asks in between
    Typed typed;
    bool restart;
  };
  const std::vector<std::string> one = {kStrangers[0]};
  const auto everyMinute = [this](const std::string& line) {
    int checked = 0;
    for (int minute = 0; minute < 6; ++minute, advanceMs(kMinuteMs + 1)) checked += strangersGuess(kStrangers, line);
    EXPECT_GT(checked, 0);
    EXPECT_LE(checked, 4 * kwlserver::ServerConfig::defaults().smsCodeAttempts) << "each address's tries of the hour";
  };
  const Attack attacks[] = {
      {"two codes and ten wrong codes first",
       [&](const std::string& line) {
         strangersGuess(one, line);
         advanceMs(kMinuteMs + 1);
         strangersGuess(one, line);
       },
       nullptr, Typed::lastSms, false},
      {"five codes in five minutes first",
       [this](const std::string& line) {
         for (int i = 0; i < 5; ++i, advanceMs(kMinuteMs + 1)) EXPECT_EQ(ask(kStrangers[0], line).status, 200);
       },
       nullptr, Typed::lastSms, false},
      {"five wrong codes after", nullptr,
       [this](const std::string& line) {
         for (int i = 0; i < 5; ++i) EXPECT_EQ(tryCode(kStrangers[0], wrongCode(line), line).status, 400);
       },
       Typed::ownRequests, false},
      {"a new code after", nullptr,
       [this](const std::string& line) {
         advanceMs(kMinuteMs + 1);
         EXPECT_EQ(ask(kStrangers[0], line).status, 200);
         EXPECT_EQ(smsSent(line).size(), 2u);
       },
       Typed::ownRequests, false},
      {"four addresses asking and guessing every minute, and a restart", nullptr, everyMinute, Typed::lastSms, true},
      {"the same, the owner typing the code its request brought", nullptr, everyMinute, Typed::ownRequests, true},
  };
  long long number = 13800138100;
  for (const auto& attack : attacks) {
    SCOPED_TRACE(attack.what);
    const std::string line = std::to_string(++number);
    if (attack.before) attack.before(line);
    const Reply asked = ask(kOwner, line);
    ASSERT_EQ(asked.status, 200) << asked.text;
    const std::string own = lastSms(line);
    if (attack.after) attack.after(line);
    if (attack.restart) {
      stop();
      start();
    }
    const Reply signedIn = tryCode(kOwner, attack.typed == Typed::lastSms ? lastSms(line) : own, line);
    EXPECT_EQ(signedIn.status, 200) << signedIn.text;
  }
}

// A guesser meets the bounds all the same: each client has its tries per number and hour,
// counted across its codes, sign-in and phone change, the number's forms, restarts and
// whatever X-Forwarded-For says; once the number has taken its wrong codes of the hour, a
// client that asked for none of its live codes is not checked at all.
TEST_F(SmsCodeTest, AGuesserMeetsTheBoundsOfItsClientAndOfTheNumber) {
  start();
  const auto builtIn = kwlserver::ServerConfig::defaults();
  ASSERT_EQ(builtIn.smsCodeAttempts % 2, 0);
  ASSERT_LT(builtIn.smsCodeAttempts, builtIn.smsCodeFailuresPerHour);
  const std::string guesser = kStrangers[0];
  // A signed-in account of the guesser's, to try codes through a phone change.
  const SignedInUser account = signInByPhone("13900000199");
  ASSERT_EQ(ask(guesser).status, 200);
  const std::string code = lastSms();
  int checked = 0;
  for (int i = 0; i < builtIn.smsCodeAttempts + 4; ++i) {
    const httplib::Headers forwarded = {{"X-Forwarded-For", "10.0.0." + std::to_string(i)}, {"X-Real-IP", "10.1.0.1"}};
    const std::string line = i % 3 == 0 ? "138 0013 8000" : kLine;
    const Reply reply = tryCode(guesser, wrongCode(), line, i % 2 ? account.sessionKey : "", forwarded);
    if (reply.errorCode() == "wrong_code") {
      EXPECT_EQ(reply.errorMessage(), "验证码不正确");
      ++checked;
    } else {
      EXPECT_EQ(reply.status, 429);
      EXPECT_EQ(reply.errorCode(), "too_many_attempts");
      EXPECT_EQ(reply.errorMessage(), "验证码错误次数过多，请一小时后再试");
    }
    if (i == builtIn.smsCodeAttempts / 2) {
      stop();
      start();
    }
  }
  EXPECT_EQ(checked, builtIn.smsCodeAttempts);
  EXPECT_EQ(tryCode(guesser, code).errorCode(), "too_many_attempts") << "not even the right code is compared";
  EXPECT_EQ(tryCode(guesser, code, kLine, account.sessionKey).errorCode(), "too_many_attempts");
  advanceMs(kMinuteMs + 1);
  ASSERT_EQ(ask(guesser).status, 200);
  ASSERT_EQ(smsSent().size(), 2u);
  EXPECT_EQ(tryCode(guesser, wrongCode()).errorCode(), "too_many_attempts") << "a new code renews no tries";

  // Two live codes: a wrong code costs one try all the same.
  ASSERT_EQ(ask(kStrangers[1]).status, 200);
  ASSERT_EQ(smsSent().size(), 2u);
  int costly = 0;
  while (costly < 20 && tryCode(kStrangers[1], wrongCode()).errorCode() == "wrong_code") ++costly;
  EXPECT_EQ(costly, builtIn.smsCodeAttempts);

  // The number has taken its wrong codes of the hour: a client that asked for none of its
  // live codes is refused without a check, the right code too, until it asks.
  const std::string late = kStrangers[2];
  const Reply refused = tryCode(late, lastSms());
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.errorCode(), "code_not_asked");
  EXPECT_EQ(refused.errorMessage(), "验证码已失效，请重新获取");
  ASSERT_EQ(ask(late).status, 200);
  EXPECT_EQ(tryCode(late, wrongCode()).errorCode(), "wrong_code");
  EXPECT_EQ(tryCode(late, code).status, 200) << "any live code of the number, the first one too";
  EXPECT_EQ(tryCode(kStrangers[3], lastSms()).errorCode(), "no_code") << "a used code ends the number's codes";

  // An hour later the guesser's tries are back.
  advanceMs(kHourMs);
  ASSERT_EQ(ask(guesser).status, 200);
  EXPECT_EQ(tryCode(guesser, wrongCode()).errorCode(), "wrong_code");
  EXPECT_EQ(tryCode(guesser, lastSms()).status, 200);
}

// The live codes of the one-code-per-number table of an older database still sign in.
TEST_F(SmsCodeTest, LiveCodesOfAnOlderDatabaseStillSignIn) {
  constexpr int kBeforeCodeRows = 23;
  {
    std::filesystem::create_directories(options_.dataDir);
    std::string error;
    auto db = kwlserver::Database::open(options_.dataDir + "/kwl-server.sqlite", &error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(kwlserver::Schema::migrateTo(*db, kBeforeCodeRows, &error)) << error;
    db->run("INSERT INTO verification_codes (calling_code, line_number, code_hash, expires_ms, attempts_left) "
            "VALUES ('86', ?, ?, ?, 3), ('86', '13900000201', ?, ?, 3)",
            {std::string(kLine), kwlserver::Secrets::hash("135790"), nowMs() + kMinuteMs,
             kwlserver::Secrets::hash("135791"), nowMs() - 1});
  }
  start();
  EXPECT_EQ(tryCode(kOwner, "135791", "13900000201").errorCode(), "no_code") << "expired before the upgrade";
  EXPECT_EQ(tryCode(kOwner, "135790").status, 200);
}

// The client a request counts as: an address, an IPv6 network of 64 bits.
TEST(SmsCodeClientTest, AClientIsAnIPv4AddressOrAnIPv6Network) {
  const std::pair<const char*, const char*> rows[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& [address, client] : rows) {
    EXPECT_EQ(kwlserver::VerificationCodeStore::clientOf(address), client) << address;
  }
}

TEST_F(SmsCodeTest, TheLogShowsOnlyTheLastDigitsOfANumberAndNoCode) {
  start();
  ASSERT_EQ(ask(kOwner).status, 200);
  ASSERT_EQ(ask(kStrangers[0]).status, 200);
  ASSERT_EQ(tryCode(kStrangers[0], wrongCode()).status, 400);
  EXPECT_TRUE(logHas("+86 *******8000"));
  std::ifstream file(options_.dataDir + "/server.log");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("verification code issued"), std::string::npos);
  EXPECT_NE(text.find("the last one sent stands"), std::string::npos);
  EXPECT_EQ(text.find(kLine), std::string::npos);
  EXPECT_EQ(text.find(lastSms()), std::string::npos);
}

// --- The store and payment stand-ins ---

struct PlainCall {
  const char* path;
  json body;
};

const PlainCall kStandIns[] = {
    {"/store/v1/products", {{"product_ids", {"com.qtx.qtx.bar.1"}}}},
    {"/store/v1/charge", {{"transaction_id", "T-1"}, {"product_id", "com.qtx.qtx.bar.1"}, {"application_username", "1"}}},
    {"/pay/v1/sandbox/pay", {{"charge_id", "ch_1"}, {"result", "success"}}},
};

TEST_F(AccountDoorTest, AServerWithoutThePaymentSandboxMakesNoBarsWithoutTheAggregatorsSignature) {
  options_.paymentSandbox = false;
  config().storeReceiptKey = "store:a-key-of-this-server-only";
  config().paymentNotifyKey = "pay:a-key-of-this-server-only";
  start();
  const SignedInUser buyer = signInByPhone("13900000071");
  for (const auto& standIn : kStandIns) {
    EXPECT_EQ(postPlain(app().origin(), standIn.path, standIn.body).first, 404) << standIn.path;
    EXPECT_EQ(postPlain(app().testOrigin(), standIn.path, standIn.body).first, 404) << standIn.path << " (test origin)";
  }
  const Reply ordered = call(buyer, "purchaseBars", {{"bar_product_id", 3}, {"channel", "alipay"}});
  ASSERT_EQ(ordered.status, 200) << ordered.text;
  const json notice = {{"charge_id", ordered.data()["pingpp_charge"]["id"]}, {"result", "success"}};
  const std::string builtInKey = kwlserver::ServerConfig::defaults().paymentNotifyKey;
  EXPECT_EQ(postPlain(app().origin(), "/pay/v1/notify", notice).first, 403) << "unsigned";
  EXPECT_EQ(notifyAsAggregator(app().origin(), notice, builtInKey).first, 403) << "the built-in key";
  EXPECT_EQ(call(buyer, "readMe").data()["me"]["n_bars"], 1000);
  auto [status, body] = notifyAsAggregator(app().origin(), notice, config().paymentNotifyKey);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body["status"], "settled");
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = options_;
    options.config.storeReceiptKey = c.receiptKey;
    options.config.paymentNotifyKey = c.noticeKey;
    kwlserver::ServerApp server(options);
    std::string error;
    EXPECT_EQ(server.start(&error), c.starts) << error;
    if (!c.starts) {
      EXPECT_NE(error.find("store_receipt_key"), std::string::npos) << error;
    }
    server.stop();
  }
}

// --- Likes and broadcasts ---

// The likes that count toward the exchange are bounded per viewer and broadcaster, whichever
// of the broadcaster's broadcasts they land on: a broadcast costs nothing to make, and a
// fresh one opens no fresh budget.
TEST_F(AccountDoorTest, LikesBeyondTheRatePerViewerAndBroadcasterShowButCannotBeExchanged) {
  start();
  const SignedInUser host = signInByPhone("13900000081");
  const SignedInUser viewer = signInByPhone("13900000082");
  const SignedInUser second = signInByPhone("13900000083");
  const std::int64_t broadcast = liveBroadcast(host);
  for (int i = 0; i < 20; ++i) like(viewer, broadcast, 100);
  EXPECT_EQ(call(viewer, "readBroadcast", {{"broadcast_id", broadcast}}).data()["broadcast"]["n_likes"], 2000);
  json likes = receivedLikes(host);
  EXPECT_EQ(likes["n_likes_received"], 2000);
  EXPECT_EQ(likes["n_likes_exchangeable"], 60);
  EXPECT_EQ(call(host, "exchangeLikes", {{"n_likes", 2000}}).errorCode(), "not_enough_likes");

  // Fresh broadcasts of the same host within the minute: every like shows, none counts.
  std::int64_t latest = broadcast;
  for (int i = 0; i < 10; ++i) {
    latest = liveBroadcast(host);
    like(viewer, latest, 100);
    EXPECT_EQ(call(viewer, "readBroadcast", {{"broadcast_id", latest}}).data()["broadcast"]["n_likes"], 100);
  }
  likes = receivedLikes(host);
  EXPECT_EQ(likes["n_likes_received"], 3000);
  EXPECT_EQ(likes["n_likes_exchangeable"], 60);
  like(second, latest, 100);
  EXPECT_EQ(receivedLikes(host)["n_likes_exchangeable"], 120) << "another viewer's likes count apart";

  // A minute later the viewer's likes count again.
  advanceMs(kMinuteMs);
  like(viewer, latest, 100);
  EXPECT_EQ(receivedLikes(host)["n_likes_exchangeable"], 180);
  const Reply exchanged = call(host, "exchangeLikes", {{"n_likes", 180}});
  ASSERT_EQ(exchanged.status, 200) << exchanged.text;
  EXPECT_EQ(exchanged.data()["n_station_notes"], 18);
}

// Taps at the full rate minute after minute count up to the day's bound, which a restart
// keeps; a day after the first counted like they count again.
TEST_F(AccountDoorTest, CountedLikesOfAViewerForABroadcasterStopAtTheDaysBound) {
  const auto builtIn = kwlserver::ServerConfig::defaults();
  const std::int64_t perMinute = builtIn.countedLikesPerViewerPerMinute;
  const std::int64_t perDay = builtIn.countedLikesPerViewerPerDay;
  ASSERT_GT(perDay, perMinute);
  ASSERT_LE(perMinute, 100) << "one call of 100 likes fills a minute's bound";
  start();
  const SignedInUser host = signInByPhone("13900000084");
  const SignedInUser viewer = signInByPhone("13900000085");
  std::int64_t broadcast = liveBroadcast(host);
  const std::int64_t minutes = perDay / perMinute + 3;
  for (std::int64_t m = 0; m < minutes; ++m) {
    if (m % 3 == 2) broadcast = liveBroadcast(host);
    like(viewer, broadcast, 100);
    advanceMs(kMinuteMs);
  }
  json likes = receivedLikes(host);
  EXPECT_EQ(likes["n_likes_received"], 100 * minutes);
  EXPECT_EQ(likes["n_likes_exchangeable"], perDay);

  stop();
  start();
  like(viewer, broadcast, 100);
  EXPECT_EQ(receivedLikes(host)["n_likes_exchangeable"], perDay) << "a restart keeps the day's count";
  advanceMs(24 * kHourMs);
  like(viewer, liveBroadcast(host), 100);
  EXPECT_EQ(receivedLikes(host)["n_likes_exchangeable"], perDay + perMinute) << "the next day counts again";
}

// Likes on a broadcast that was created and never started show but count for nothing; once it
// is live they count.
TEST_F(AccountDoorTest, LikesOnABroadcastThatIsNotLiveShowButDoNotCount) {
  start();
  const SignedInUser host = signInByPhone("13900000086");
  const SignedInUser viewer = signInByPhone("13900000087");
  const Reply created = call(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
  ASSERT_EQ(created.status, 200) << created.text;
  const std::int64_t id = created.data()["broadcast"]["id"].get<std::int64_t>();
  like(viewer, id, 50);
  EXPECT_EQ(call(viewer, "readBroadcast", {{"broadcast_id", id}}).data()["broadcast"]["n_likes"], 50);
  json likes = receivedLikes(host);
  EXPECT_EQ(likes["n_likes_received"], 50);
  EXPECT_EQ(likes["n_likes_exchangeable"], 0);

  ASSERT_EQ(call(host, "startBroadcast", {{"broadcast_id", id}}).status, 200);
  like(viewer, id, 10);
  EXPECT_EQ(receivedLikes(host)["n_likes_exchangeable"], 10);
}

// Making broadcasts is bounded per user and hour. A refusal stops nothing that runs, and
// leaves other users and the next hour alone.
TEST_F(AccountDoorTest, BroadcastsBeyondTheHourlyBoundAreRefused) {
  const std::int64_t perHour = kwlserver::ServerConfig::defaults().broadcastsPerUserPerHour;
  start();
  const SignedInUser host = signInByPhone("13900000088");
  const SignedInUser other = signInByPhone("13900000089");
  std::int64_t last = 0;
  for (std::int64_t i = 0; i < perHour; ++i) last = liveBroadcast(host);
  const auto create = [&](const SignedInUser& who) {
    return call(who, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
  };
  const Reply refused = create(host);
  EXPECT_EQ(refused.status, 429) << refused.text;
  EXPECT_EQ(refused.errorCode(), "too_many_broadcasts");
  EXPECT_NE(refused.errorMessage().find("开播"), std::string::npos) << refused.text;
  EXPECT_EQ(call(other, "readBroadcast", {{"broadcast_id", last}}).data()["broadcast"]["is_live"], true)
      << "the refused call stopped the running broadcast";
  EXPECT_EQ(create(other).status, 200) << "another user's broadcasts are their own";
  advanceMs(kHourMs);
  EXPECT_EQ(create(host).status, 200) << "the next hour";
}

// --- Bans ---

TEST_F(AccountDoorTest, ABannedAccountReadsButCannotActOrSignInAndItsHeartbeatSaysSo) {
  start();
  const SignedInUser admin = signInByPhone("13900000091");
  const SignedInUser host = signInByPhone("13900000092");
  const SignedInUser banned = signInByPhone("13900000093");
  std::string error;
  ASSERT_EQ(kwlserver::DevelopmentCommands::setRoomAdmin(options_.dataDir, std::to_string(admin.id) + "=on", &error), 0)
      << error;
  const std::int64_t hostLive = liveBroadcast(host);
  const std::int64_t ownLive = liveBroadcast(banned);
  EXPECT_EQ(call(banned, "readHeartbeat").data()["is_blacklisted"], false);

  ASSERT_EQ(call(admin, "blacklistUser", {{"user_id", banned.id}}).status, 200);
  EXPECT_EQ(call(banned, "readHeartbeat").data()["is_blacklisted"], true);
  EXPECT_EQ(call(banned, "readMe").status, 200);
  EXPECT_EQ(call(host, "readBroadcast", {{"broadcast_id", ownLive}}).data()["broadcast"]["is_live"], false);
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
  EXPECT_EQ(count("SELECT COUNT(*) FROM activities WHERE kind = 'comment'"), 0);
  advanceMs(kMinuteMs + 1);
  ASSERT_EQ(api().post("sendVerificationCode", {{"calling_code", "86"}, {"line_number", "13900000093"}}).status, 200);
  json login = {{"calling_code", "86"}, {"line_number", "13900000093"}};
  login["code"] = codeFromOutbox("86", "13900000093").value_or("");
  EXPECT_EQ(api().post("login", login).errorCode(), "account_banned");
}

// A banned room administrator (and agent, and group owner) keeps no power over others: each
// call that would act on another account, room or group is refused and changes nothing;
// leaving another's group, a stop of its own room and signing out stay open to it.
TEST_F(AccountDoorTest, ABannedAdministratorKeepsNoPowerOverOthersYetLeavesAndSignsOut) {
  start();
  const SignedInUser admin = signInByPhone("13900000111");
  const SignedInUser banned = signInByPhone("13900000112");
  const SignedInUser host = signInByPhone("13900000113");
  const SignedInUser victim = signInByPhone("13900000114");
  std::string error;
  for (const auto* who : {&admin, &banned}) {
    ASSERT_EQ(kwlserver::DevelopmentCommands::setRoomAdmin(options_.dataDir, std::to_string(who->id) + "=on", &error), 0)
        << error;
  }
  ASSERT_EQ(kwlserver::DevelopmentCommands::setAgent(options_.dataDir, std::to_string(banned.id) + "=on", &error), 0)
      << error;
  const std::int64_t hostLive = liveBroadcast(host);
  const std::int64_t ownLive = liveBroadcast(banned);
  const auto groupOf = [&](const SignedInUser& owner, const SignedInUser& a, const SignedInUser& b) {
    const Reply made = call(owner, "createConversation", {{"user_ids", {a.id, b.id}}, {"name", "群"}});
    EXPECT_EQ(made.status, 200) << made.text;
    return made.data()["conversation"].value("id", std::int64_t{0});
  };
  const std::int64_t ownGroup = groupOf(banned, host, victim);
  const std::int64_t hostsGroup = groupOf(host, banned, victim);

  ASSERT_EQ(call(admin, "blacklistUser", {{"user_id", banned.id}}).status, 200);
  const std::string me = std::to_string(banned.id), room = std::to_string(hostLive);
  struct Act {
    const char* operation;
    json body;
    std::string unchanged;  // a count the refused call must leave as it is
  };
  const Act acts[] = {
      {"blacklistUser", {{"user_id", victim.id}}, "SELECT COUNT(*) FROM account_bans"},
      {"warnBroadcast", {{"broadcast_id", hostLive}}, "SELECT COUNT(*) FROM activities WHERE type = 'warn_broadcast'"},
      {"stopBroadcast", {{"broadcast_id", hostLive}}, "SELECT COUNT(*) FROM broadcasts WHERE status = 'live'"},
      {"stopBroadcast", {{"broadcast_id", hostLive}, {"blacklist_user", true}},
       "SELECT COUNT(*) FROM banned_broadcasters"},
      {"muteUser", {{"user_id", victim.id}}, "SELECT COUNT(*) FROM room_mutes"},
      {"joinBroadcast", {{"broadcast_id", hostLive}}, "SELECT COUNT(*) FROM viewers WHERE user_id = " + me},
      {"flagBroadcast", {{"broadcast_id", hostLive}}, ""},
      {"shareBroadcastCallback", {{"broadcast_id", hostLive}, {"target", "wechat"}},
       "SELECT COUNT(*) FROM broadcast_shares"},
      {"snapshotBroadcastCallback", {{"broadcast_id", hostLive}}, "SELECT COUNT(*) FROM broadcast_snapshots"},
      {"uploadContacts", {{"contacts", {{{"calling_code", "86"}, {"line_number", "13900000114"}}}}},
       "SELECT COUNT(*) FROM contact_numbers"},
      {"getFriends", json::object(), ""},
      {"purchaseBars", {{"bar_product_id", 1}, {"channel", "alipay"}}, "SELECT COUNT(*) FROM bar_purchases"},
      {"removeUserFromConversation", {{"conversation_id", ownGroup}, {"user_id", victim.id}},
       "SELECT COUNT(*) FROM conversation_members"},
      {"deleteConversation", {{"conversation_id", ownGroup}}, "SELECT COUNT(*) FROM conversations"},
      {"inviteBroadcaster", {{"user_id", victim.id}}, "SELECT COUNT(*) FROM agency_relations"},
  };
  for (const auto& act : acts) {
    SCOPED_TRACE(act.operation + (" " + act.body.dump()));
    const std::int64_t before = act.unchanged.empty() ? 0 : count(act.unchanged);
    const Reply reply = call(banned, act.operation, act.body);
    EXPECT_EQ(reply.status, 403) << reply.text;
    EXPECT_EQ(reply.errorCode(), "account_banned");
    if (!act.unchanged.empty()) {
      EXPECT_EQ(count(act.unchanged), before);
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM broadcasts WHERE id = " + room + " AND status = 'live'"), 1);

  const Reply left = call(banned, "leaveConversation", {{"conversation_id", hostsGroup}});
  EXPECT_EQ(left.status, 200) << left.text;
  const Reply ownStop = call(banned, "stopBroadcast", {{"broadcast_id", ownLive}});
  EXPECT_EQ(ownStop.status, 200) << ownStop.text;
  ASSERT_EQ(call(banned, "logout").status, 200);
  EXPECT_EQ(call(banned, "readMe").status, 401);
}

// The number of a banned account starts no clean account: the account cannot move off it,
// and once the number is free all the same (freed by hand here) signing in with it is
// refused and no other account takes it; so too for an account banned before the server
// kept the numbers of bans.
TEST_F(AccountDoorTest, TheNumberOfABannedAccountStartsNoNewAccount) {
  // A database of the version before banned numbers were kept, with a banned account on it.
  constexpr int kBeforeBannedNumbers = 24;
  {
    std::filesystem::create_directories(options_.dataDir);
    std::string error;
    auto db = kwlserver::Database::open(options_.dataDir + "/kwl-server.sqlite", &error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(kwlserver::Schema::migrateTo(*db, kBeforeBannedNumbers, &error)) << error;
    db->exec(R"sql(
INSERT INTO users (id, username, calling_code, line_number, created_ms) VALUES (1, 'earlier', '86', '13900000120', 0);
INSERT INTO account_bans (user_id, banned_by, banned_ms) VALUES (1, 1, 0);
)sql");
  }
  start();
  const SignedInUser admin = signInByPhone("13900000121");
  const SignedInUser banned = signInByPhone("13900000122");
  std::string error;
  ASSERT_EQ(kwlserver::DevelopmentCommands::setRoomAdmin(options_.dataDir, std::to_string(admin.id) + "=on", &error), 0)
      << error;
  ASSERT_EQ(call(admin, "blacklistUser", {{"user_id", banned.id}}).status, 200);

  ASSERT_EQ(api().post("sendVerificationCode", {{"calling_code", "86"}, {"line_number", "13900000123"}}).status, 200);
  const Reply moved = call(banned, "updatePhonenumber",
                           {{"calling_code", "86"}, {"line_number", "13900000123"},
                            {"code", codeFromOutbox("86", "13900000123").value_or("")}});
  EXPECT_EQ(moved.status, 403) << moved.text;
  EXPECT_EQ(moved.errorCode(), "account_banned");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE line_number = '13900000122' AND id = " + std::to_string(banned.id)),
            1);

  {
    auto db = kwlserver::Database::open(app().databasePath(), &error);
    ASSERT_TRUE(db) << error;
    std::lock_guard lock(db->mutex());
    db->run("UPDATE users SET calling_code = NULL, line_number = NULL WHERE id IN (1, ?)", {banned.id});
  }
  const std::int64_t users = count("SELECT COUNT(*) FROM users");
  advanceMs(kMinuteMs + 1);
  for (const char* number : {"13900000122", "13900000120"}) {
    SCOPED_TRACE(number);
    ASSERT_EQ(api().post("sendVerificationCode", {{"calling_code", "86"}, {"line_number", number}}).status, 200);
    json login = {{"calling_code", "86"}, {"line_number", number}};
    login["code"] = codeFromOutbox("86", number).value_or("");
    const Reply reply = api().post("login", login);
    EXPECT_EQ(reply.status, 403) << reply.text;
    EXPECT_EQ(reply.errorCode(), "account_banned");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), users) << "no account was made";

  // Nor does another account take it over.
  advanceMs(kMinuteMs + 1);
  ASSERT_EQ(api().post("sendVerificationCode", {{"calling_code", "86"}, {"line_number", "13900000122"}}).status, 200);
  const Reply taken = call(admin, "updatePhonenumber",
                           {{"calling_code", "86"}, {"line_number", "13900000122"},
                            {"code", codeFromOutbox("86", "13900000122").value_or("")}});
  EXPECT_EQ(taken.status, 403) << taken.text;
  EXPECT_EQ(taken.errorCode(), "number_banned");
}

// --- Sessions ---

TEST_F(AccountDoorTest, SignOutEndsItsKeyAndAPhoneChangeEndsEveryOtherKey) {
  start();
  const SignedInUser first = signInByPhone("13900000101");
  advanceMs(kMinuteMs + 1);
  const SignedInUser second = signInByPhone("13900000101");
  advanceMs(kMinuteMs + 1);
  const SignedInUser third = signInByPhone("13900000101");
  ASSERT_EQ(first.id, third.id);

  ASSERT_EQ(call(first, "logout").status, 200);
  EXPECT_EQ(call(first, "readMe").status, 401);
  EXPECT_EQ(call(second, "readMe").status, 200) << "another device stays signed in";

  ASSERT_EQ(api().post("sendVerificationCode", {{"calling_code", "86"}, {"line_number", "13900000109"}}).status, 200);
  const Reply changed = call(third, "updatePhonenumber",
                             {{"calling_code", "86"}, {"line_number", "13900000109"},
                              {"code", codeFromOutbox("86", "13900000109").value_or("")}});
  ASSERT_EQ(changed.status, 200) << changed.text;
  EXPECT_EQ(call(second, "readMe").status, 401);
  EXPECT_EQ(call(third, "readMe").status, 200);
}

// --- Contacts and leaves ---

// An address book larger than the day's budget is matched a budget a day: the numbers
// already in the list and the first new ones in the numbers' order, the rest named in the
// reply and looked at on the next days.
TEST_F(AccountDoorTest, ContactNumbersNewToAUserAreMatchedAtMostADailyBudget) {
  config().contactNumbersPerDay = 30;
  start();
  const SignedInUser early = signInByPhone("13800000015");
  const SignedInUser late = signInByPhone("13800000045");
  const SignedInUser looker = signInByPhone("13900000111");
  const auto line = [](int i) { return std::to_string(13800000000LL + i); };
  const auto numbers = [&](int from, int to) {
    json list = json::array();
    for (int i = from; i < to; ++i) list.push_back({{"calling_code", "86"}, {"line_number", line(i)}});
    return list;
  };
  const auto upload = [&](const json& contacts) {
    const Reply reply = call(looker, "uploadContacts", {{"contacts", contacts}});
    EXPECT_EQ(reply.status, 200) << reply.text;
    return reply.data();
  };
  const auto deferredLines = [](const json& data) {
    std::vector<std::string> lines;
    for (const auto& entry : data.value("deferred_contacts", json::array())) {
      lines.push_back(entry.value("calling_code", "") + " " + entry.value("line_number", ""));
    }
    return lines;
  };
  const auto expectedLines = [&](int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i < to; ++i) lines.push_back("86 " + line(i));
    return lines;
  };
  const auto friends = [&] {
    std::vector<std::int64_t> ids;
    const Reply reply = call(looker, "getFriends");
    for (const auto& user : reply.data()["contact_friends"]) ids.push_back(user["id"]);
    std::sort(ids.begin(), ids.end());
    return ids;
  };

  json book = numbers(0, 50);
  const json first = upload(book);
  EXPECT_EQ(first["n_contacts"], 30);
  EXPECT_EQ(first["n_deferred_contacts"], 20);
  EXPECT_EQ(deferredLines(first), expectedLines(30, 50));
  EXPECT_EQ(friends(), std::vector<std::int64_t>{early.id}) << "the matches within the budget";

  // The same book in another order the same day: the numbers looked at are free, the same
  // ones wait.
  std::reverse(book.begin(), book.end());
  const json again = upload(book);
  EXPECT_EQ(again["n_contacts"], 30);
  EXPECT_EQ(deferredLines(again), expectedLines(30, 50));

  advanceMs(24 * kHourMs);
  const json nextDay = upload(book);
  EXPECT_EQ(nextDay["n_contacts"], 50) << "the next day takes the rest";
  EXPECT_EQ(nextDay["n_deferred_contacts"], 0);
  EXPECT_TRUE(deferredLines(nextDay).empty());
  EXPECT_EQ(friends(), (std::vector<std::int64_t>{early.id, late.id}));

  // Emptying the list does not give the day's budget back: 10 of it are left.
  EXPECT_EQ(upload(json::array())["n_contacts"], 0);
  const json refilled = upload(book);
  EXPECT_EQ(refilled["n_contacts"], 10);
  EXPECT_EQ(refilled["n_deferred_contacts"], 40);
  EXPECT_EQ(count("SELECT COUNT(*) FROM contact_numbers WHERE user_id = " + std::to_string(looker.id)), 10);

  // A book far beyond the budget names a bounded part of what waits, and counts all of it.
  advanceMs(24 * kHourMs);
  const json big = upload(numbers(0, 4000));
  EXPECT_EQ(big["n_contacts"], 10 + 30);
  EXPECT_EQ(big["n_deferred_contacts"], 4000 - 40);
  EXPECT_EQ(big["deferred_contacts"].size(), 500u);
}

TEST_F(AccountDoorTest, ALeaveKeepsThePlaybackStatisticsOfAViewingOnly) {
  start();
  const SignedInUser host = signInByPhone("13900000121");
  const SignedInUser viewer = signInByPhone("13900000122");
  const std::int64_t broadcast = liveBroadcast(host);
  const std::string big(100 * 1024, 'x');
  const json leave = {{"broadcast_id", broadcast}, {"playing_time", 12.5}, {"network", "wifi"},
                      {"dns", {"1.2.3.4"}},        {"junk", big},           {"play_url", big}};
  json unknown = leave;
  unknown["broadcast_id"] = 999;
  EXPECT_EQ(call(viewer, "leaveBroadcast", unknown).status, 400);
  EXPECT_EQ(call(viewer, "leaveBroadcast", leave).errorCode(), "not_a_viewer");
  ASSERT_EQ(call(viewer, "joinBroadcast", {{"broadcast_id", broadcast}}).status, 200);
  ASSERT_EQ(call(viewer, "leaveBroadcast", leave).status, 200);
  ASSERT_EQ(call(viewer, "leaveBroadcast", leave).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM viewer_leaves"), 1) << "one viewing, one row";
  EXPECT_LT(count("SELECT MAX(LENGTH(statistics)) FROM viewer_leaves"), 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM viewer_leaves WHERE json_extract(statistics, '$.playing_time') = 12.5 AND "
                  "json_extract(statistics, '$.network') = 'wifi'"),
            1);
}

// --- Files ---

TEST_F(AccountDoorTest, TheDataFolderAndItsDatabaseAndLogAreTheOwnersAlone) {
  std::filesystem::create_directories(options_.dataDir);
  std::filesystem::permissions(options_.dataDir, std::filesystem::perms(0755));
  start();
  ASSERT_EQ(api().post("sendVerificationCode", kVictim).status, 200);  // the database writes its journal
  auto mode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  EXPECT_EQ(mode(options_.dataDir), 0700);
  for (const char* file : {"/kwl-server.sqlite", "/kwl-server.sqlite-wal", "/kwl-server.sqlite-shm", "/server.log"}) {
    EXPECT_EQ(mode(options_.dataDir + file), 0600) << file;
  }
}

}  // namespace
}  // namespace servertest
