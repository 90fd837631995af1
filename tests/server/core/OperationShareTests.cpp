// Each operation's share of kwl-server (server/core/OperationShares.h), against the server
// running in the test: every registered operation has a row; every writing one, called a
// thousand times by one user with parameters it accepts, grows the data folder by no more than
// its row allows, and the router refuses it past its rate; and the faults found where a share
// was not held: avatars, viewings' statistics, unpaid orders and snapshots.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/core/Database.h"
#include "server/core/OperationShares.h"
#include "server/core/ServerConfig.h"
#include "server/development/DevelopmentCommands.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/TestJpegs.h"
#include "tests/support/SignatureCheck.h"

namespace servertest {
namespace {

using kwlserver::DiskShare;
using kwlserver::OperationShare;
using kwlserver::OperationShares;
using kwlserver::OperationUse;

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
// What SQLite may add besides the rows themselves: a fresh page for a table or index the
// call touches first (the operation's rate counter, say).
constexpr std::int64_t kPageSlack = 8 * 4096;

const std::string kMp4 = std::string("\0\0\0\x18" "ftypisom", 12) + std::string(500, 'm');
const std::string kCertificateJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'j') + std::string("\xFF\xD9", 2);

struct FilePart {
  std::string bytes, fileName, type;
};

// One call as the enumeration makes it.
struct Call {
  Call(nlohmann::json b = nlohmann::json::object(), std::map<std::string, FilePart> f = {}, bool s = true,
       std::string address = {})
      : body(std::move(b)), files(std::move(f)), signedUpload(s), sourceAddress(std::move(address)) {}
  nlohmann::json body;
  std::map<std::string, FilePart> files;  // a multipart call when not empty
  bool signedUpload = true;               // false: a picture upload, sent unsigned as the client does
  std::string sourceAddress;              // an open operation's caller
  std::string before;                     // an operation called (with `body`) before each call
};

// The client's requests on one kept-alive connection.
class Poster {
 public:
  Poster(const std::string& origin, std::function<std::int64_t()> clockMs, const std::string& sourceAddress = {})
      : client_(origin), clockMs_(std::move(clockMs)) {
    client_.set_keep_alive(true);
    client_.set_tcp_nodelay(true);
    client_.set_read_timeout(std::chrono::seconds(30));
    if (!sourceAddress.empty()) client_.set_interface(sourceAddress);
  }

  Reply post(const std::string& operation, json body, const std::optional<std::string>& sessionKey) {
    if (sessionKey) body["session_key"] = *sessionKey;
    const std::string text = body.dump();
    const std::string path = "/api/v4/" + operation;
    kwltest::FakeRequest request;
    request.body = text;
    const std::string timestamp = std::to_string(clockMs_() / 1000);
    httplib::Headers headers = {
        {"X-KWL-APP-IDENTIFIER", kAppIdentifier},
        {"X-KWL-AUTH-TIMESTAMP", timestamp},
        {"X-KWL-AUTH-SIGNATURE",
         kwltest::opensslSignature(kDevelopmentKey, path + kwltest::signedBodyText(request) + timestamp)}};
    return replyOf(client_.Post(path.c_str(), headers, text, "application/json"));
  }

  Reply upload(const std::string& operation, const json& fields, const std::map<std::string, FilePart>& files,
               const std::string& sessionKey, bool sign) {
    const std::string path = "/api/v4/" + operation;
    httplib::Headers headers;
    if (sign) {
      const std::string timestamp = std::to_string(clockMs_() / 1000);
      headers = {{"X-KWL-APP-IDENTIFIER", kAppIdentifier},
                 {"X-KWL-AUTH-TIMESTAMP", timestamp},
                 {"X-KWL-AUTH-SIGNATURE", kwltest::opensslSignature(kDevelopmentKey, path + timestamp)}};
    }
    httplib::MultipartFormDataItems items{{"session_key", sessionKey, "", ""}};
    for (const auto& [name, value] : fields.items()) {
      items.push_back({name, value.is_string() ? value.get<std::string>() : value.dump(), "", ""});
    }
    for (const auto& [name, file] : files) items.push_back({name, file.bytes, file.fileName, file.type});
    return replyOf(client_.Post(path.c_str(), headers, items));
  }

 private:
  static Reply replyOf(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.text = result->body;
    reply.body = json::parse(result->body, nullptr, false);
    if (reply.body.is_discarded()) reply.body = nullptr;
    return reply;
  }

  httplib::Client client_;
  std::function<std::int64_t()> clockMs_;
};

class OperationShareTest : public ServerFixture {
 protected:

  std::unique_ptr<kwlserver::Database> openDatabase() {
    std::string error;
    auto db = kwlserver::Database::open(app().databasePath(), &error);
    EXPECT_TRUE(db) << error;
    return db;
  }
  std::int64_t count(const std::string& sql) {
    auto db = openDatabase();
    if (!db) return -1;
    std::lock_guard lock(db->mutex());
    return db->queryInteger(sql);
  }
  // What the data folder holds: every file but the log, once the database's write-ahead log
  // is folded into the database.
  std::int64_t dataBytes() {
    {
      auto db = openDatabase();
      if (!db) return -1;
      std::lock_guard lock(db->mutex());
      // The server's own checkpointer may hold the checkpoint lock at this moment, and a second
      // checkpoint is then refused at once (no busy handler waits for it): try again, bounded.
      bool folded = false;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!folded && std::chrono::steady_clock::now() < deadline) {
        const auto checkpoint = db->queryOne("PRAGMA wal_checkpoint(TRUNCATE)");
        folded = checkpoint && checkpoint->integer(0) == 0;
        if (!folded) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_TRUE(folded) << "the write-ahead log could not be folded in";
    }
    std::int64_t total = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(options_.dataDir, ec)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      if (name == "server.log" || (name.size() > 4 && name.compare(name.size() - 4, 4, "-shm") == 0)) continue;
      total += static_cast<std::int64_t>(entry.file_size());
    }
    return total;
  }
  SignedInUser user(int n) { return signInByPhone("1360000" + std::to_string(4000 + n)); }
  std::int64_t liveBroadcastOf(const SignedInUser& host) {
    const Reply created = call(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    EXPECT_EQ(created.status, 200) << created.text;
    const std::int64_t id = created.data()["broadcast"].value("id", std::int64_t{0});
    EXPECT_EQ(call(host, "startBroadcast", {{"broadcast_id", id}}).status, 200);
    return id;
  }
  Reply uploadPicture(const SignedInUser& who, const std::string& operation, const std::string& jpeg) {
    Poster poster(app().origin(), [this] { return nowMs(); });
    return poster.upload(operation, json::object(), {{"file", {jpeg, "image.jpeg", "image/jpeg"}}}, who.sessionKey, false);
  }
  void grant(const std::string& what, const SignedInUser& who) {
    std::string error;
    const std::string arg = std::to_string(who.id) + "=on";
    const int code = what == "agent" ? kwlserver::DevelopmentCommands::setAgent(options_.dataDir, arg, &error)
                                     : kwlserver::DevelopmentCommands::setRoomAdmin(options_.dataDir, arg, &error);
    ASSERT_EQ(code, 0) << error;
  }
  std::string photoFolder() const { return options_.dataDir + "/certificates/photos"; }
  std::size_t photoFiles() const {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(photoFolder(), ec)) n += e.is_regular_file();
    return n;
  }
};

// Every operation the server answers has a row in the table, and the table names no
// operation the server does not answer: one added later without a row fails here and keeps
// the server from starting.
TEST_F(OperationShareTest, EveryOperationTheServerAnswersHasARowAndEveryRowAnOperation) {
  start();
  const auto operations = app().operations();
  EXPECT_GE(operations.size(), 120u);
  const auto missing = OperationShares::undeclared(operations);
  EXPECT_TRUE(missing.empty()) << "without a share: " << json(missing).dump();
  for (const auto& share : OperationShares::all()) {
    EXPECT_TRUE(std::count(operations.begin(), operations.end(), std::string(share.operation)) == 1)
        << share.operation << " has a row but is not registered";
    if (share.use == OperationUse::reading) {
      EXPECT_EQ(share.disk, DiskShare::nothing) << share.operation;
    } else {
      EXPECT_GT(share.perCaller.limit, 0) << share.operation << " writes without a rate";
      EXPECT_EQ(share.disk == DiskShare::nothing, share.bytesPerCall == 0) << share.operation;
    }
  }
}

// The enumeration: each writing operation of the table, called by a user of its own (1,000
// times when each call may add to the disk, 100 times otherwise), with parameters it accepts
// and the fixtures it needs, grows the data folder by no more than its row allows, and is
// answered with success no more often than its rate; each reading operation, called 20
// times, grows it by nothing.
TEST_F(OperationShareTest, EachOperationCalledAThousandTimesByOneUserStaysWithinItsDeclaredShare) {
  start();
  const SignedInUser host = user(1), other = user(2), third = user(3);
  const std::int64_t live = liveBroadcastOf(host);
  const Reply hostPhoto = uploadPicture(host, "uploadPhoto", testJpeg(64, 48, JpegScans::one));
  ASSERT_EQ(hostPhoto.status, 200) << hostPhoto.text;
  const std::int64_t photo = hostPhoto.data()["photo"]["id"].get<std::int64_t>();
  const std::string picture = testJpeg(64, 48, JpegScans::one);
  int fresh = 100;
  auto freshUser = [&] { return user(++fresh); };
  auto groupOf = [&](const SignedInUser& owner, std::vector<std::int64_t> members) {
    const Reply made = call(owner, "createConversation", {{"user_ids", members}, {"name", "群"}});
    EXPECT_EQ(made.status, 200) << made.text;
    return made.data()["conversation"].value("id", std::int64_t{0});
  };
  auto ownBroadcast = [&](const SignedInUser& me) { return liveBroadcastOf(me); };
  // An agent that invited `me`.
  auto invitedBy = [&](const SignedInUser& me) {
    const SignedInUser agent = freshUser();
    grant("agent", agent);
    EXPECT_EQ(call(agent, "inviteBroadcaster", {{"user_id", me.id}}).status, 200);
    return agent;
  };
  const json statistics = [] {
    json s = json::object();
    for (const char* f : {"model_name", "play_url", "link_state", "stream_id", "play_state", "stream_host", "extern_ip",
                          "dns", "network", "network_speed", "loading_time", "playing_time", "buffering_count",
                          "buffering_time", "timestamp"}) {
      s[f] = json::array();
      for (int i = 0; i < 8; ++i) s[f].push_back(std::string(256, 'a' + i));
    }
    return s;
  }();

  using Maker = std::function<Call(const SignedInUser& me)>;
  auto body = [](json b) { return [b](const SignedInUser&) { return Call{b}; }; };
  const std::map<std::string, Maker> makers = {
      {"sendVerificationCode",
       [](const SignedInUser&) { return Call{{{"calling_code", "86"}, {"line_number", "13700000001"}}, {}, true, "127.0.0.9"}; }},
      {"login",
       [&](const SignedInUser&) {
         RequestOptions from;
         from.sourceAddress = "127.0.0.9";
         EXPECT_EQ(api().post("sendVerificationCode", {{"calling_code", "86"}, {"line_number", "13700000003"}}, from).status, 200);
         const std::string code = codeFromOutbox("86", "13700000003").value_or("");
         return Call{{{"calling_code", "86"}, {"line_number", "13700000003"}, {"code", code}}, {}, true, "127.0.0.9"};
       }},
      {"logout", body(json::object())},
      {"updateMe", body({{"bio", "唱歌的人"}, {"username", "歌手"}})},
      {"updatePhonenumber",
       [&](const SignedInUser&) {
         EXPECT_EQ(api().post("sendVerificationCode", {{"calling_code", "86"}, {"line_number", "13700000004"}}).status, 200);
         const std::string code = codeFromOutbox("86", "13700000004").value_or("");
         return Call{{{"calling_code", "86"}, {"line_number", "13700000004"}, {"code", code}}};
       }},
      {"updateHostRanking", body({{"target_type", "user"}, {"target_id", 1}})},
      {"resetLocation", body(json::object())},
      {"updateMySettings", body({{"preferred_language", "en"}, {"enable_no_disturb_at_night", true}})},
      {"updateVideoCertificate",
       [](const SignedInUser&) { return Call{json::object(), {{"file", {kMp4, "v.mp4", "video/mp4"}}}}; }},
      {"updateCertificate",
       [](const SignedInUser&) {
         const FilePart jpeg{kCertificateJpeg, "image.jpeg", "image/jpeg"};
         return Call{{{"realname", "张三丰"}, {"credential_type", "id_card"}, {"credential_identifier", "110105194912310021"}},
                     {{"credential_front_file", jpeg}, {"credential_back_file", jpeg}, {"credential_handhold_file", jpeg}}};
       }},
      {"updateVIP",
       [](const SignedInUser&) {
         return Call{{{"bio", "歌手"}}, {{"credential_file1", {kCertificateJpeg, "image.jpeg", "image/jpeg"}}}};
       }},
      {"uploadContacts", body({{"contacts", {{{"calling_code", "86"}, {"line_number", "13600004001"}}}}})},
      {"followUser", body({{"user_id", other.id}})},
      {"unfollowUser", body({{"user_id", other.id}})},
      {"followUsers", body({{"user_ids", {host.id, other.id, third.id}}})},
      {"blockUser", body({{"user_id", other.id}})},
      {"unblockUser", body({{"user_id", other.id}})},
      {"blacklistUser",
       [&](const SignedInUser& me) {
         grant("admin", me);
         return Call{{{"user_id", freshUser().id}}};
       }},
      {"createBroadcast", body({{"last_broadcast_cdn_name", nullptr}})},
      {"updateBroadcast", [&](const SignedInUser& me) { return Call{{{"broadcast_id", ownBroadcast(me)}, {"title", "晚上"}}}; }},
      {"startBroadcast", [&](const SignedInUser& me) { return Call{{{"broadcast_id", ownBroadcast(me)}}}; }},
      {"resumeBroadcast", [&](const SignedInUser& me) { return Call{{{"broadcast_id", ownBroadcast(me)}}}; }},
      {"pingBroadcast", [&](const SignedInUser& me) { return Call{{{"broadcast_id", ownBroadcast(me)}}}; }},
      {"stopBroadcast", [&](const SignedInUser& me) { return Call{{{"broadcast_id", ownBroadcast(me)}}}; }},
      {"prepareVote", [&](const SignedInUser& me) { return Call{{{"broadcast_id", ownBroadcast(me)}}}; }},
      {"startVoteInBroadcast",
       [&](const SignedInUser& me) {
         const std::int64_t own = ownBroadcast(me);
         const Reply offered = call(me, "prepareVote", {{"broadcast_id", own}});
         const json minutes = offered.data()["vote_durations_in_minute"];
         return Call{{{"broadcast_id", own}, {"duration", minutes.empty() ? json(5) : minutes[0]}, {"vote_option_names", {"甲", "乙"}}}};
       }},
      {"flagBroadcast", body({{"broadcast_id", live}})},
      {"joinBroadcast", body({{"broadcast_id", live}})},
      {"leaveBroadcast",
       [&](const SignedInUser&) {
         Call c{statistics};
         c.body["broadcast_id"] = live;
         c.before = "joinBroadcast";
         return c;
       }},
      {"shareBroadcast", body({{"broadcast_id", live}, {"target", "wechat"}})},
      {"shareBroadcastCallback", body({{"broadcast_id", live}, {"target", "wechat"}})},
      {"snapshotBroadcastCallback", body({{"broadcast_id", live}})},
      {"commentOnBroadcast",
       [&](const SignedInUser& me) {
         EXPECT_EQ(call(me, "joinBroadcast", {{"broadcast_id", live}}).status, 200);
         return Call{{{"broadcast_id", live}, {"body", std::string(200, 'x')}}};
       }},
      {"likeBroadcast", body({{"broadcast_id", live}, {"n_likes", 100}})},
      {"warnBroadcast",
       [&](const SignedInUser& me) {
         grant("admin", me);
         return Call{{{"broadcast_id", live}}};
       }},
      {"muteUser",
       [&](const SignedInUser& me) {
         grant("admin", me);
         return Call{{{"user_id", other.id}}};
       }},
      {"sponsorBroadcast", body({{"broadcast_id", live}, {"sponsor_product_id", 3}})},
      {"bulkSponsorBroadcast",
       body({{"broadcast_id", live}, {"sponsor_products", {{{"sponsor_product_id", 3}, {"n_sponsor_products", 1}}}}})},
      {"purchaseBars", body({{"bar_product_id", 1}, {"channel", "alipay"}})},
      {"iapValidate", body({{"receipt-data", "bm8gcmVjZWlwdA=="}, {"id", 1}})},
      {"purchaseFailed",
       [&](const SignedInUser& me) {
         const Reply order = call(me, "purchaseBars", {{"bar_product_id", 1}, {"channel", "alipay"}});
         return Call{{{"order_id", order.data()["transaction_record"].value("id", std::int64_t{0})}}};
       }},
      {"createStationNoteToBar", body({{"bar_product_id", 1}})},
      {"exchangeLikes", body({{"n_likes", 10}})},
      {"bindOauth", body({{"site", "wechat"}, {"site_user_uid", "wx-uid-9"}, {"access_token", "wx-token-9"}})},
      {"cashoutRevenue", body({{"amount", 1}, {"wechat_app_id", "wx-app"}})},
      {"inviteBroadcaster",
       [&](const SignedInUser& me) {
         grant("agent", me);
         return Call{{{"user_id", freshUser().id}}};
       }},
      {"acceptInvitation", [&](const SignedInUser& me) { return Call{{{"user_id", invitedBy(me).id}}}; }},
      {"declineInvitation", [&](const SignedInUser& me) { return Call{{{"user_id", invitedBy(me).id}}}; }},
      {"leaveMyAgent",
       [&](const SignedInUser& me) {
         const SignedInUser agent = invitedBy(me);
         EXPECT_EQ(call(me, "acceptInvitation", {{"user_id", agent.id}}).status, 200);
         return Call{{{"user_id", agent.id}}};
       }},
      {"removeBroadcaster",
       [&](const SignedInUser& me) {
         grant("agent", me);
         const SignedInUser member = freshUser();
         EXPECT_EQ(call(me, "inviteBroadcaster", {{"user_id", member.id}}).status, 200);
         EXPECT_EQ(call(member, "acceptInvitation", {{"user_id", me.id}}).status, 200);
         return Call{{{"user_id", member.id}}};
       }},
      {"updateAgencyRelation",
       [&](const SignedInUser& me) {
         grant("agent", me);
         const SignedInUser member = freshUser();
         EXPECT_EQ(call(me, "inviteBroadcaster", {{"user_id", member.id}}).status, 200);
         EXPECT_EQ(call(member, "acceptInvitation", {{"user_id", me.id}}).status, 200);
         return Call{{{"user_id", member.id}, {"revenue_ratio", 30}}};
       }},
      {"uploadPhoto",
       [&](const SignedInUser&) { return Call{{{"description", "午后"}}, {{"file", {picture, "image.jpeg", "image/jpeg"}}}, false}; }},
      {"uploadAvatar",
       [&](const SignedInUser&) { return Call{json::object(), {{"file", {picture, "image.jpeg", "image/jpeg"}}}, false}; }},
      {"openPhoto", body({{"photo_id", photo}})},
      {"likePhoto", body({{"photo_id", photo}, {"color_no", 5}})},
      {"commentOnPhoto", body({{"photo_id", photo}, {"body", std::string(500, 'c')}})},
      {"flagPhoto", body({{"photo_id", photo}, {"reason", "spam"}})},
      {"deletePhoto",
       [&](const SignedInUser& me) {
         const Reply mine = uploadPicture(me, "uploadPhoto", picture);
         return Call{{{"photo_id", mine.data()["photo"].value("id", std::int64_t{0})}}};
       }},
      {"sendMessage", body({{"type", "one_to_one"}, {"to_user_id", host.id}, {"body", "hi"}})},
      {"createConversation", body({{"user_ids", {host.id, other.id}}, {"name", "群"}})},
      {"updateConversationSettings",
       [&](const SignedInUser& me) { return Call{{{"conversation_id", groupOf(me, {host.id, other.id})}, {"no_disturb", 1}}}; }},
      {"updateConversation",
       [&](const SignedInUser& me) { return Call{{{"conversation_id", groupOf(me, {host.id, other.id})}, {"name", "Crew"}}}; }},
      {"addUsersToConversation",
       [&](const SignedInUser& me) {
         return Call{{{"conversation_id", groupOf(me, {host.id, other.id})}, {"user_ids", {third.id}}}};
       }},
      {"removeUserFromConversation",
       [&](const SignedInUser& me) {
         return Call{{{"conversation_id", groupOf(me, {host.id, other.id, third.id})}, {"user_id", third.id}}};
       }},
      {"leaveConversation",
       [&](const SignedInUser& me) { return Call{{{"conversation_id", groupOf(host, {me.id, other.id})}}}; }},
      {"deleteConversation",
       [&](const SignedInUser& me) { return Call{{{"conversation_id", groupOf(me, {host.id, other.id})}}}; }},
      {"sponsorConversation",
       [&](const SignedInUser& me) {
         return Call{{{"target_type", "group"}, {"target_id", groupOf(host, {me.id, other.id})}, {"sponsor_product_id", 3},
                      {"n_sponsor_products", 1}}};
       }},
  };

  const std::int64_t readingGroup = groupOf(host, {other.id, third.id});
  std::ostringstream table;
  for (const OperationShare& share : OperationShares::all()) {
    const std::string name(share.operation);
    SCOPED_TRACE(name);
    const bool writing = share.use == OperationUse::writing;
    const auto maker = makers.find(name);
    if (writing) {
      ASSERT_NE(maker, makers.end()) << "no parameters for the writing operation " << name;
    }
    const SignedInUser me = writing ? freshUser() : other;  // the readings as a member of the group
    // A reading is given what any of them asks for: a broadcast, a user, a photo, a group, a
    // query, a tag; each takes what it reads and leaves the rest.
    const Call made = writing ? maker->second(me)
                              : Call{{{"broadcast_id", live},
                                      {"user_id", host.id},
                                      {"photo_id", photo},
                                      {"conversation_id", readingGroup},
                                      {"q", "13600004"},
                                      {"tag_id", 1},
                                      {"realname", "张三丰"},
                                      {"credential_type", "id_card"},
                                      {"credential_identifier", "110105194912310021"}}};
    const bool open = !made.sourceAddress.empty();
    Poster poster(app().origin(), [this] { return nowMs(); }, made.sourceAddress);
    // A thousand calls where each may add to the disk; where none may, enough to show the
    // replacing or the change in place.
    const int calls = !writing ? 20 : share.disk == DiskShare::adds ? 1000 : share.disk == DiskShare::replaces ? 100 : 30;
    const std::int64_t before = dataBytes();
    int succeeded = 0, refusedByRate = 0;
    std::map<std::string, int> answers;
    for (int i = 0; i < calls; ++i) {
      if (!made.before.empty()) poster.post(made.before, made.body, me.sessionKey);
      const Reply reply = !made.files.empty()
                              ? poster.upload(name, made.body, made.files, me.sessionKey, made.signedUpload)
                              : poster.post(name, made.body, open ? std::nullopt : std::optional(me.sessionKey));
      ASSERT_NE(reply.status, 0) << "no answer";
      ASSERT_NE(reply.status, 500) << reply.text;
      if (reply.status >= 200 && reply.status < 300) ++succeeded;
      // The router's refusal, or the operation's own rate where it holds a stricter one.
      if (reply.status == 429) ++refusedByRate;
      ++answers[std::to_string(reply.status) + (reply.errorCode().empty() ? "" : " " + reply.errorCode())];
    }
    const std::int64_t grown = dataBytes() - before;
    const kwlserver::RateLimit rate = OperationShares::rateOf(share, options_.config);
    std::int64_t allowed = 0;
    if (share.disk == DiskShare::replaces) allowed = share.bytesPerCall;
    if (share.disk == DiskShare::adds) allowed = share.bytesPerCall * std::min<std::int64_t>(calls, rate.limit);
    if (!made.before.empty()) {
      const OperationShare* also = OperationShares::find(made.before);
      allowed += also->bytesPerCall * std::min<std::int64_t>(calls, OperationShares::rateOf(*also, options_.config).limit);
    }
    EXPECT_LE(grown, allowed + kPageSlack) << "answers: " << json(answers).dump();
    if (writing) {
      EXPECT_LE(succeeded, rate.limit) << "answers: " << json(answers).dump();
      // Past its rate the operation is refused as too frequent, not otherwise.
      if (succeeded >= rate.limit) {
        EXPECT_EQ(refusedByRate, calls - succeeded) << "answers: " << json(answers).dump();
      }
    }
    table << name << " calls " << calls << " ok " << succeeded << " grown " << grown << " allowed " << allowed << " "
          << json(answers).dump() << "\n";
  }
  std::cout << table.str();
}

// An avatar replaces the one before: its file goes once the new address is committed (unless
// another row names it), a user's pictures stop at the quota with an error that says so, and
// a start removes the picture files no row names.
TEST_F(OperationShareTest, AnAvatarReplacesItsFileUploadsStopAtTheQuotaAndAStartRemovesUnnamedFiles) {
  const std::string jpeg = testJpeg(640, 480, JpegScans::one);
  config().uploadQuotaBytes = static_cast<std::int64_t>(jpeg.size()) * 3 + 1024;
  start();
  const SignedInUser me = user(1), copier = user(2);
  const std::int64_t before = dataBytes();
  std::string avatarUrl;
  for (int i = 0; i < 12; ++i) {
    const Reply changed = uploadPicture(me, "uploadAvatar", jpeg);
    ASSERT_EQ(changed.status, 200) << changed.text;
    avatarUrl = changed.data()["media"]["url"].get<std::string>();
  }
  EXPECT_EQ(photoFiles(), 1u) << "only the avatar in use is kept";
  EXPECT_TRUE(std::filesystem::exists(photoFolder() + avatarUrl.substr(avatarUrl.rfind('/'))));
  EXPECT_LT(dataBytes() - before, static_cast<std::int64_t>(jpeg.size()) + kPageSlack);

  // Another user copied the address into a profile: that file stays when the owner moves on.
  ASSERT_EQ(call(copier, "updateMe", {{"avatar_url", avatarUrl}}).status, 200);
  ASSERT_EQ(uploadPicture(me, "uploadAvatar", jpeg).status, 200);
  EXPECT_EQ(photoFiles(), 2u);
  EXPECT_TRUE(std::filesystem::exists(photoFolder() + avatarUrl.substr(avatarUrl.rfind('/'))));

  // The quota holds three pictures: the avatar and two photos; the third photo is refused.
  ASSERT_EQ(uploadPicture(me, "uploadPhoto", jpeg).status, 200);
  ASSERT_EQ(uploadPicture(me, "uploadPhoto", jpeg).status, 200);
  const Reply over = uploadPicture(me, "uploadPhoto", jpeg);
  EXPECT_EQ(over.status, 413) << over.text;
  EXPECT_EQ(over.errorCode(), "upload_quota_exceeded");
  EXPECT_NE(over.errorMessage().find("MB each user may keep"), std::string::npos) << over.errorMessage();
  EXPECT_EQ(photoFiles(), 4u) << "the refused picture is not kept";
  // Replacing the avatar still fits: the old one does not count.
  EXPECT_EQ(uploadPicture(me, "uploadAvatar", jpeg).status, 200);

  // An address sent in the profile replaces the uploaded avatar: its file goes too.
  const std::size_t withAvatar = photoFiles();
  ASSERT_EQ(call(me, "updateMe", {{"avatar_url", "https://example.com/me.jpg"}}).status, 200);
  EXPECT_EQ(photoFiles(), withAvatar - 1);

  // Files no row names, whole or half written, go at the next start; named ones stay.
  const std::size_t named = photoFiles();
  const std::string stray = photoFolder() + "/0123456789abcdef0123456789abcdef.jpg";
  const std::string half = photoFolder() + "/fedcba9876543210fedcba9876543210.jpg.part";
  const std::string foreign = photoFolder() + "/notes.txt";
  for (const auto& path : {stray, half, foreign}) std::ofstream(path) << "x";
  stop();
  start();
  EXPECT_FALSE(std::filesystem::exists(stray));
  EXPECT_FALSE(std::filesystem::exists(half));
  EXPECT_TRUE(std::filesystem::exists(foreign)) << "only files of the stored names' form are looked at";
  EXPECT_EQ(photoFiles(), named + 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM photos WHERE user_id = " + std::to_string(me.id)), 2);
}

// One viewer's join and leave pairs: one statistics row per viewing however often it is left,
// no more than 1 KB of statistics in it, the last four viewings of a broadcast kept, and
// joins bounded a minute.
TEST_F(OperationShareTest, JoinAndLeavePairsKeepOneBoundedStatisticsRowAndJoinsAreBoundedAMinute) {
  start();
  const SignedInUser host = user(1), viewer = user(2);
  const std::int64_t live = liveBroadcastOf(host);
  json statistics = {{"broadcast_id", live}};
  for (const char* f : {"model_name", "play_url", "dns", "network", "stream_host", "extern_ip"}) {
    statistics[f] = json::array();
    for (int i = 0; i < 8; ++i) statistics[f].push_back(std::string(256, 'a' + i));
  }
  const std::int64_t before = dataBytes();
  int joined = 0, refused = 0;
  for (int i = 0; i < 200; ++i) {
    const Reply join = call(viewer, "joinBroadcast", {{"broadcast_id", live}});
    joined += join.status == 200;
    refused += join.errorCode() == "rate_limited";
    call(viewer, "leaveBroadcast", statistics);
  }
  EXPECT_EQ(joined, 20) << "joins a minute";
  EXPECT_EQ(refused, 180);
  EXPECT_EQ(count("SELECT COUNT(*) FROM viewer_leaves"), 4);
  EXPECT_LE(count("SELECT MAX(LENGTH(statistics)) FROM viewer_leaves"), 1024);
  EXPECT_LT(dataBytes() - before, 64 * 1024);
  advanceMs(61 * 1000);
  EXPECT_EQ(call(viewer, "joinBroadcast", {{"broadcast_id", live}}).status, 200) << "a new minute joins again";
}

// Unpaid orders, snapshots and shares: each bounded an hour for one user, and the orders and
// snapshots forgotten two days on (a user's own at the next call, everyone's at a start); a
// paid order stays.
TEST_F(OperationShareTest, UnpaidOrdersSnapshotsAndSharesAreBoundedAndTheOldOnesForgotten) {
  start();
  const SignedInUser host = user(1), buyer = user(2), watcher = user(3);
  const std::int64_t live = liveBroadcastOf(host);
  int ordered = 0, snapped = 0, shared = 0;
  for (int i = 0; i < 300; ++i) {
    ordered += call(buyer, "purchaseBars", {{"bar_product_id", 1}, {"channel", "alipay"}}).status == 200;
    snapped += call(watcher, "snapshotBroadcastCallback", {{"broadcast_id", live}}).status == 200;
    shared += call(watcher, "shareBroadcastCallback", {{"broadcast_id", live}, {"target", "wechat"}}).status == 200;
  }
  EXPECT_EQ(ordered, 120);
  EXPECT_EQ(snapped, 60);
  EXPECT_EQ(shared, 60);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_purchases"), 120);
  EXPECT_EQ(count("SELECT COUNT(*) FROM broadcast_snapshots"), 60);
  EXPECT_EQ(count("SELECT COUNT(*) FROM broadcast_shares"), 60);
  // A paid order is the user's record and stays.
  ASSERT_EQ(count("UPDATE bar_purchases SET status = 'settled' WHERE id = (SELECT MIN(id) FROM bar_purchases) RETURNING 1"), 1);

  advanceMs(2 * kDayMs + 1000);
  const std::int64_t liveAgain = liveBroadcastOf(host);
  ASSERT_EQ(call(buyer, "purchaseBars", {{"bar_product_id", 1}, {"channel", "wechat"}}).status, 200);
  ASSERT_EQ(call(watcher, "snapshotBroadcastCallback", {{"broadcast_id", liveAgain}}).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_purchases"), 2) << "the paid order and the new one";
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_purchases WHERE status = 'settled'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM broadcast_snapshots"), 1);

  // Another buyer's old orders go at a start.
  const SignedInUser later = user(4);
  ASSERT_EQ(call(later, "purchaseBars", {{"bar_product_id", 2}, {"channel", "alipay"}}).status, 200);
  advanceMs(2 * kDayMs + 1000);
  stop();
  start();
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_purchases WHERE user_id = " + std::to_string(later.id)), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM broadcast_snapshots"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_purchases WHERE status = 'settled'"), 1);
}

}  // namespace
}  // namespace servertest
