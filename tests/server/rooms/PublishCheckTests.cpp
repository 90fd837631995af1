// The ingest's publish check as nginx's callback makes it: a read that is answered while
// another writer holds the database, and the mark that follows once nginx has its answer.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <regex>

#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

class PublishCheckTest : public ServerFixture {
 protected:
  void SetUp() override {
    start();
    host = signInByPhone("13900000011");
    other = signInByPhone("13900000012");
  }

  struct Live {
    std::int64_t id = 0;
    std::string credential;
  };
  Live goLive(const SignedInUser& user) {
    Live live;
    const Reply reply = call(user, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    EXPECT_EQ(reply.status, 200) << reply.text;
    live.id = reply.data()["broadcast"]["id"].get<std::int64_t>();
    std::smatch match;
    const std::string url = reply.data()["push_url"].get<std::string>();
    if (std::regex_search(url, match, std::regex("[?&]key=([0-9a-f]+)"))) live.credential = match[1].str();
    EXPECT_EQ(call(user, "startBroadcast", {{"broadcast_id", live.id}}).status, 200);
    return live;
  }
  // The broadcast's publishing mark as stored.
  int publishingMark(std::int64_t id) {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    int mark = -1;
    if (sqlite3_open_v2(app().databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT publishing FROM broadcasts WHERE id = ?", -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_int64(statement, 1, id);
      if (sqlite3_step(statement) == SQLITE_ROW) mark = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return mark;
  }
  bool offline(std::int64_t id) {
    return call(other, "readBroadcast", {{"broadcast_id", id}}).data()["broadcast"]["is_offline"].get<bool>();
  }

  SignedInUser host, other;
};

// Another connection holds the write lock (as a long write would): the check still answers,
// from what was committed, and refuses what it must.
TEST_F(PublishCheckTest, TheCheckAnswersWhileTheDatabaseIsHeldForWriting) {
  const Live live = goLive(host);
  const Live theirs = goLive(other);
  ASSERT_EQ(call(other, "stopBroadcast", {{"broadcast_id", theirs.id}}).status, 200);
  const std::string id = std::to_string(live.id);

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(app().databasePath().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  struct Row {
    const char* name;
    std::string broadcast, credential;
    bool allowed;
  };
  const Row rows[] = {
      {"the broadcast's own credential", id, live.credential, true},
      {"a wrong credential", id, "0123", false},
      {"a stopped broadcast's own credential", std::to_string(theirs.id), theirs.credential, false},
      {"a name that is not a broadcast", "../" + id, live.credential, false},
      // Another name of the same broadcast would be a second publication, which no stop ends.
      {"the broadcast's id with a leading zero", "0" + id, live.credential, false},
      {"the broadcast's id with leading zeros", "000" + id, live.credential, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto answer = std::async(std::launch::async, [&] { return app().publishAllowed(row.broadcast, row.credential); });
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << "the check waited for the writer";
    EXPECT_EQ(answer.get(), row.allowed);
  }
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  // The mark comes after the answer: the broadcast shows as publishing once it is made, and
  // not on a broadcast that stopped meanwhile.
  EXPECT_TRUE(offline(live.id));
  app().publishMarked(id);
  EXPECT_FALSE(offline(live.id));
  app().publishDone(id);
  EXPECT_TRUE(offline(live.id));
  app().publishMarked(std::to_string(theirs.id));
  EXPECT_EQ(publishingMark(theirs.id), 0);
  EXPECT_EQ(publishingMark(live.id), 0);
}

}  // namespace
}  // namespace servertest
