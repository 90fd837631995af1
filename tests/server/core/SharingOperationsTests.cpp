// The sharing operations: a binding takes only a configured test account and one owner per
// account; each share of a broadcast is one row, a network share with one of the five
// targets; bad input is refused with a clear error.
#include <gtest/gtest.h>
#include <httplib.h>

#include <sqlite3.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

// Drives the binding, sharing, screenshot and share-page features as signed-in users over HTTP,
// then checks the effects in the replies, in the SQLite file or on the HTML pages. Each test
// starts its own server and signs in its own users; socialAccounts is filled before start(). The
// table checks open the database file over a second, read-only connection while the server runs.
// The last test uses a second connection to hold the write lock, so that page reads overlap with a
// blocked write.
class SharingOperationsTest : public ServerFixture {};

TEST_F(SharingOperationsTest, BindingTakesAConfiguredAccountForOneUser) {
  config().socialAccounts["wechat"] = {"open-1", "wx-token-1", "Wei"};
  start();
  const SignedInUser first = signInByPhone("13800000021");
  const SignedInUser second = signInByPhone("13800000022");
  const json bind = {{"site", "wechat"}, {"site_user_uid", "open-1"}, {"access_token", "wx-token-1"}, {"site_user_name", "Wei"}};
  const Reply bound = call(first, "bindOauth", bind);
  ASSERT_EQ(bound.status, 200) << bound.text;
  EXPECT_EQ(bound.data()["oauth"]["site_user_name"], "Wei");
  EXPECT_EQ(call(first, "bindOauth", bind).status, 200);  // binding again is harmless

  struct Row {
    const char* name;
    json body;
    int status;
    const char* code;
  };
  // The account already belongs to first when these run, and a wrong token still gets
  // unknown_account rather than already_bound, so credentials are judged before ownership. The
  // full, correct body gets its 409 only after the loop. A null code leaves the error code
  // unchecked.
  const Row rows[] = {
      {"a wrong token", {{"site", "wechat"}, {"site_user_uid", "open-1"}, {"access_token", "guess"}}, 400, "unknown_account"},
      {"an unknown site", {{"site", "qq"}, {"site_user_uid", "open-1"}, {"access_token", "wx-token-1"}}, 400, nullptr},
      {"no uid", {{"site", "wechat"}, {"access_token", "wx-token-1"}}, 400, "unknown_account"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Reply reply = call(second, "bindOauth", row.body);
    EXPECT_EQ(reply.status, row.status);
    if (row.code) {
      EXPECT_EQ(reply.errorCode(), row.code);
    }
  }
  const Reply taken = call(second, "bindOauth", bind);
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.errorCode(), "already_bound");
}

TEST_F(SharingOperationsTest, EachShareOfABroadcastIsOneRow) {
  start();
  const SignedInUser host = signInByPhone("13800000023");
  const SignedInUser viewer = signInByPhone("13800000024");
  const json id = call(host, "createBroadcast").data()["broadcast"]["id"];
  ASSERT_TRUE(id.is_number_integer());
  EXPECT_EQ(call(viewer, "shareBroadcast", {{"broadcast_id", id}}).status, 200);
  EXPECT_EQ(call(viewer, "shareBroadcastCallback", {{"broadcast_id", id}, {"target", "wechat_moments"}}).status, 200);
  // None of these may leave a row: the table is read after them and must hold just the two
  // accepted shares.
  const std::pair<const char*, json> refused[] = {
      {"an unknown target", {{"broadcast_id", id}, {"target", "qq"}}},
      {"no target", {{"broadcast_id", id}}},
      {"no broadcast", {{"target", "weibo"}}},
  };
  for (const auto& [name, body] : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(viewer, "shareBroadcastCallback", body).status, 400);
  }
  EXPECT_EQ(call(viewer, "shareBroadcast", {{"broadcast_id", 999999}}).errorCode(), "not_found");

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((options_.dataDir + "/kwl-server.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> rows;
  // In SQL, text joined with NULL gives NULL, so COALESCE turns the missing target of a follower
  // share into an empty string and the row reads "followers:". A failed query leaves the vector
  // empty, which the comparison below reports.
  sqlite3_exec(
      db, "SELECT kind || ':' || COALESCE(target, '') FROM broadcast_shares ORDER BY id",
      [](void* out, int, char** values, char**) {
        // A lambda without captures converts to the C callback that sqlite3_exec takes, so the
        // vector travels through the void pointer. Returning anything but 0 would stop the query.
        static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "");
        return 0;
      },
      &rows, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(rows, (std::vector<std::string>{"followers:", "network:wechat_moments"}));
}

TEST_F(SharingOperationsTest, AScreenshotOfARoomIsKeptWithItsBroadcast) {
  start();
  const SignedInUser host = signInByPhone("13800000025");
  const SignedInUser viewer = signInByPhone("13800000026");
  const json id = call(host, "createBroadcast").data()["broadcast"]["id"];
  ASSERT_TRUE(id.is_number_integer());
  EXPECT_EQ(call(viewer, "snapshotBroadcastCallback", {{"broadcast_id", id}}).status, 200);
  EXPECT_EQ(call(viewer, "snapshotBroadcastCallback", {{"broadcast_id", 999999}}).errorCode(), "not_found");
  EXPECT_EQ(call(viewer, "snapshotBroadcastCallback", json::object()).status, 400);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((options_.dataDir + "/kwl-server.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::string row;
  // The callback appends, so a second row would lengthen the string and fail the comparison: for
  // broadcast 3 and viewer 2 the single expected row reads "3:2". This also shows that the two
  // refused calls stored nothing.
  sqlite3_exec(
      db, "SELECT broadcast_id || ':' || user_id FROM broadcast_snapshots",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
        return 0;
      },
      &row, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(row, std::to_string(id.get<std::int64_t>()) + ":" + std::to_string(viewer.id));
}

TEST_F(SharingOperationsTest, BroadcastsAndUsersCarryShareTextsWhosePagesTheServerServes) {
  start();
  const SignedInUser host = signInByPhone("13800000027");
  const SignedInUser viewer = signInByPhone("13800000028");
  // The markup characters and quotes tell two forms apart: sharing_kvs must carry them as written,
  // while the HTML pages must carry them escaped.
  ASSERT_EQ(call(host, "updateMe", {{"username", "Ann <b>&"}, {"bio", "歌手 \"A\""}}).status, 200);
  const json id = call(host, "createBroadcast").data()["broadcast"]["id"];
  ASSERT_TRUE(id.is_number_integer());
  ASSERT_EQ(call(host, "updateBroadcast", {{"broadcast_id", id}, {"title", "晚上 <唱歌>"}}).status, 200);
  const std::string broadcastPage = "/share/broadcasts/" + std::to_string(id.get<std::int64_t>());
  const std::string userPage = "/share/users/" + std::to_string(host.id);

  const json kvs = call(viewer, "readBroadcast", {{"broadcast_id", id}}).data()["broadcast"]["sharing_kvs"];
  ASSERT_TRUE(kvs.is_object()) << kvs.dump();
  for (const char* network : {"weixin", "facebook", "twitter", "qq"}) {
    SCOPED_TRACE(network);
    const std::string n = network;
    EXPECT_EQ(kvs[n + "_url"], app().origin() + broadcastPage);
    EXPECT_NE(kvs[n + "_title"].get<std::string>().find("Ann <b>&"), std::string::npos);
    EXPECT_TRUE(kvs[n + "_image"].is_string());
  }
  EXPECT_EQ(kvs["weixin_content"], "晚上 <唱歌>");
  // For Weibo the page address has to be inside the text itself, not in a field of its own as for
  // the networks above.
  EXPECT_NE(kvs["weibo_content"].get<std::string>().find(app().origin() + broadcastPage), std::string::npos);
  const json userKvs = call(viewer, "readUser", {{"user_id", host.id}}).data()["user"]["sharing_kvs"];
  EXPECT_EQ(userKvs["weixin_url"], app().origin() + userPage);
  EXPECT_EQ(userKvs["weixin_content"], "歌手 \"A\"");

  // The pages show what the users wrote as text, never as markup.
  httplib::Client client(app().origin());
  allowSlowAnswers(client);
  const auto shownBroadcast = client.Get(broadcastPage);
  ASSERT_TRUE(shownBroadcast);
  EXPECT_EQ(shownBroadcast->status, 200);
  EXPECT_NE(shownBroadcast->body.find("Ann &lt;b&gt;&amp;"), std::string::npos) << shownBroadcast->body;
  EXPECT_NE(shownBroadcast->body.find("晚上 &lt;唱歌&gt;"), std::string::npos);
  EXPECT_EQ(shownBroadcast->body.find("<b>"), std::string::npos);
  const auto shownUser = client.Get(userPage);
  ASSERT_TRUE(shownUser);
  EXPECT_EQ(shownUser->status, 200);
  EXPECT_NE(shownUser->body.find("歌手 &quot;A&quot;"), std::string::npos) << shownUser->body;
  // The last path has a digit followed by a letter: it must not be read as user 1.
  for (const char* missing : {"/share/broadcasts/999999", "/share/users/999999", "/share/users/1x"}) {
    const auto reply = client.Get(missing);
    ASSERT_TRUE(reply) << missing;
    EXPECT_EQ(reply->status, 404) << missing;
  }
}

// Anyone may ask for the share pages as often as they like: they read on a snapshot, so a
// page is answered while a writer waits for the database's lock (another connection holds it),
// and never queues behind one.
TEST_F(SharingOperationsTest, ASharePageIsAnsweredWhileAWriterWaitsForTheLock) {
  start();
  const SignedInUser host = signInByPhone("13800000029");
  const json id = call(host, "createBroadcast").data()["broadcast"]["id"];
  ASSERT_TRUE(id.is_number_integer());
  kwlserver::Database& server = *app().database();
  // Sampled before the lock is taken, so that a rise seen later can be put down to the write
  // started below.
  const std::uint64_t before = server.writerWaits();
  std::string error;
  auto db = kwlserver::Database::open(app().databasePath(), &error);
  ASSERT_TRUE(db) << error;
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write
  // statement, so the server's own write has to wait until the COMMIT below.
  db->exec("BEGIN IMMEDIATE");
  // The call blocks while the lock is held, so it gets a thread of its own; made directly, it
  // would hold up the test before any page is fetched.
  auto writer = std::async(std::launch::async, [&] { return call(host, "updateMe", {{"bio", "later"}}); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server.writerWaits() == before && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // Without proof that the writer is waiting, the pages could be fetched before the write reached
  // the lock, and the test would pass while showing nothing.
  ASSERT_GT(server.writerWaits(), before) << "the writer never came to wait";
  httplib::Client client(app().origin());
  allowSlowAnswers(client);
  for (const std::string& path : {"/share/broadcasts/" + std::to_string(id.get<std::int64_t>()),
                                 "/share/users/" + std::to_string(host.id)}) {
    const auto page = client.Get(path);
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(page->status, 200) << path;
    // A zero wait only polls: timeout means that the update is still pending, so the page was
    // answered during the wait and not after it.
    EXPECT_EQ(writer.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << path << " waited for the writer";
  }
  db->exec("COMMIT");
  // Once the lock is released the delayed update must still succeed; waiting may not turn into a
  // failure.
  EXPECT_EQ(writer.get().status, 200);
}

}  // namespace
}  // namespace servertest
