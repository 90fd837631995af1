// The database's kept statements and its side-by-side readings: a kept statement reused with
// new (or fewer) bindings, after a failure, and after another connection's commit; a reading
// sees one snapshot, never the writer's open transaction, and does not wait for it; a write
// while reading changes nothing. Through the API: a listing that comes to a write runs again
// as a writer, and room polls beside comments lose and double nothing. The log is copied back
// into the file by the database's own thread, not by a commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <future>
#include <set>
#include <thread>

#include "server/core/Database.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace servertest {
namespace {

using kwlserver::Database;
using kwlserver::DatabaseError;

class DatabaseReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    db = Database::open(folder.path() + "/db.sqlite", &error);
    ASSERT_TRUE(db) << error;
    db->exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)");
    db->run("INSERT INTO t (k, v) VALUES (1, 'one'), (2, 'two')");
  }

  std::int64_t count() { return db->queryInteger("SELECT COUNT(*) FROM t"); }

  TempFolder folder;
  std::unique_ptr<Database> db;
};

TEST_F(DatabaseReadingTest, AKeptStatementTakesItsNewBindingsEachTime) {
  const std::string select = "SELECT v FROM t WHERE k = ?";
  EXPECT_EQ(db->queryOne(select, {std::int64_t{1}})->text(0), "one");
  const std::size_t kept = db->cachedStatementCount();
  EXPECT_EQ(db->queryOne(select, {std::int64_t{2}})->text(0), "two");
  EXPECT_FALSE(db->queryOne(select, {std::int64_t{3}}));
  EXPECT_EQ(db->cachedStatementCount(), kept) << "the same text is prepared once";

  // Fewer parameters than last time: the ones left out are null, not the old values.
  const std::string insert = "INSERT INTO t (k, v) VALUES (?, ?)";
  db->run(insert, {std::int64_t{3}, std::string("three")});
  db->run(insert, {std::int64_t{4}});
  EXPECT_TRUE(db->queryOne("SELECT v FROM t WHERE k = 4")->isNull(0));

  // A failed use leaves the statement ready for the next one.
  EXPECT_THROW(db->run(insert, {std::int64_t{1}, std::string("again")}), DatabaseError);
  db->run(insert, {std::int64_t{5}, std::string("five")});
  EXPECT_EQ(db->queryOne(select, {std::int64_t{5}})->text(0), "five");
  EXPECT_THROW(db->query("SELECT nothing FROM nowhere"), DatabaseError);
}

TEST_F(DatabaseReadingTest, AnotherConnectionsCommitIsSeenByTheNextUseOfAKeptStatement) {
  EXPECT_EQ(count(), 2);
  std::string error;
  auto other = Database::open(folder.path() + "/db.sqlite", &error);
  ASSERT_TRUE(other) << error;
  other->run("INSERT INTO t (k, v) VALUES (10, 'ten')");
  EXPECT_EQ(count(), 3);
  {
    Database::Reading reading(*db);
    ASSERT_TRUE(reading.active());
    EXPECT_EQ(count(), 3);
  }
}

TEST_F(DatabaseReadingTest, AReadingKeepsOneSnapshotAndSeesTheNextCommitAfterwards) {
  {
    Database::Reading reading(*db);
    ASSERT_TRUE(reading.active());
    EXPECT_EQ(count(), 2);
    std::thread writer([&] {
      std::lock_guard lock(db->mutex());
      Database::Transaction transaction(*db);
      db->run("INSERT INTO t (k, v) VALUES (3, 'three')");
      transaction.commit();
    });
    writer.join();
    EXPECT_EQ(count(), 2) << "a reading reads one snapshot";
  }
  EXPECT_EQ(count(), 3) << "the writer";
  Database::Reading reading(*db);
  EXPECT_EQ(count(), 3) << "the next reading";
}

TEST_F(DatabaseReadingTest, AReadingNeitherWaitsForNorSeesTheWritersOpenTransaction) {
  std::lock_guard lock(db->mutex());
  Database::Transaction transaction(*db);
  db->run("INSERT INTO t (k, v) VALUES (3, 'three')");
  // Readings on other threads, while the writer holds the lock and its transaction.
  std::vector<std::future<std::int64_t>> readers;
  for (int i = 0; i < 4; ++i) {
    readers.push_back(std::async(std::launch::async, [&] {
      Database::Reading reading(*db);
      if (!reading.active()) return std::int64_t{-1};
      return count();
    }));
  }
  for (auto& r : readers) {
    ASSERT_EQ(r.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "a reading waited for the writer";
    EXPECT_EQ(r.get(), 2);
  }
  transaction.commit();
  EXPECT_EQ(count(), 3);
}

TEST_F(DatabaseReadingTest, AWriteWhileReadingChangesNothingAndAsksForTheWriter) {
  {
    Database::Reading reading(*db);
    ASSERT_TRUE(reading.active());
    EXPECT_THROW(db->run("INSERT INTO t (k, v) VALUES (3, 'three')"), Database::NeedsWriter);
    EXPECT_THROW(db->run("DELETE FROM t"), Database::NeedsWriter);
    EXPECT_THROW(Database::Transaction transaction(*db), Database::NeedsWriter);
    EXPECT_EQ(count(), 2);
  }
  EXPECT_EQ(count(), 2);
  db->run("INSERT INTO t (k, v) VALUES (3, 'three')");
  EXPECT_EQ(count(), 3);
}

class ReadingOperationsTest : public ServerFixture {
 protected:
  void SetUp() override { start(); }

  std::int64_t goLive(const SignedInUser& u) {
    const Reply created = call(u, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    EXPECT_EQ(created.status, 200) << created.text;
    const std::int64_t id = created.data()["broadcast"]["id"].get<std::int64_t>();
    EXPECT_EQ(call(u, "startBroadcast", {{"broadcast_id", id}}).status, 200);
    return id;
  }

  std::string statusOf(std::int64_t broadcast) {
    std::string error;
    auto db = Database::open(app().databasePath(), &error);
    EXPECT_TRUE(db) << error;
    return db ? db->queryOne("SELECT status FROM broadcasts WHERE id = ?", {broadcast})->text(0) : "";
  }
};

TEST_F(ReadingOperationsTest, AListingThatFindsAnIdleBroadcastStopsItOnceAsAWriter) {
  const auto viewer = signInByPhone("13900000200");
  const auto quiet = signInByPhone("13900000201");
  const auto id = goLive(quiet);
  const Reply before = call(viewer, "getPopularBroadcasts");
  ASSERT_EQ(before.status, 200) << before.text;
  ASSERT_EQ(before.data()["broadcasts"].size(), 1u);
  EXPECT_EQ(statusOf(id), "live");

  advanceMs(6 * 60 * 1000);  // no publisher for longer than a listing allows
  for (const char* operation : {"getRecentBroadcasts", "getPopularBroadcasts"}) {
    const Reply after = call(viewer, operation);
    ASSERT_EQ(after.status, 200) << operation << ": " << after.text;
    EXPECT_TRUE(after.data()["broadcasts"].empty()) << operation;
  }
  EXPECT_EQ(statusOf(id), "stopped");
}

TEST_F(ReadingOperationsTest, PollsBesideCommentsSeeEveryCommentOnceAndInOrder) {
  const auto host = signInByPhone("13900000300");
  const auto room = goLive(host);
  std::vector<SignedInUser> members, viewers;
  for (int i = 0; i < 4; ++i) members.push_back(signInByPhone("1390000031" + std::to_string(i)));
  for (int i = 0; i < 6; ++i) viewers.push_back(signInByPhone("1390000032" + std::to_string(i)));
  constexpr int kComments = 15;

  std::atomic<int> commentersLeft{static_cast<int>(members.size())};
  std::vector<std::future<std::vector<std::int64_t>>> sent;
  for (const auto& m : members) {
    sent.push_back(std::async(std::launch::async, [&, m] {
      std::vector<std::int64_t> ids;
      for (int n = 0; n < kComments; ++n) {
        const Reply r = call(m, "commentOnBroadcast", {{"broadcast_id", room}, {"body", "c" + std::to_string(n)}});
        if (r.status == 200) ids.push_back(r.data()["comment"]["id"].get<std::int64_t>());
      }
      --commentersLeft;
      return ids;
    }));
  }
  std::vector<std::future<std::vector<std::int64_t>>> seen;
  for (const auto& v : viewers) {
    seen.push_back(std::async(std::launch::async, [&, v] {
      std::vector<std::int64_t> ids;
      json cursor = 0;  // from the start of the room
      bool last = false;
      for (int polls = 0; polls < 2000 && !last; ++polls) {
        last = commentersLeft == 0;  // one more poll after the comments are in
        const Reply r = call(v, "getBroadcastActivities", {{"broadcast_id", room}, {"timestamp", cursor}});
        if (r.status != 200) {
          ADD_FAILURE() << r.text;
          break;
        }
        for (const auto& c : r.data()["comments"]) ids.push_back(c["id"].get<std::int64_t>());
        cursor = r.body["meta"]["n_next_fetch_timestamp"];
      }
      return ids;
    }));
  }
  std::set<std::int64_t> all;
  for (auto& s : sent) {
    const auto ids = s.get();
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kComments));
    all.insert(ids.begin(), ids.end());
  }
  const std::vector<std::int64_t> expected(all.begin(), all.end());
  for (auto& s : seen) {
    const auto ids = s.get();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()) && std::adjacent_find(ids.begin(), ids.end()) == ids.end())
        << "a viewer saw a comment twice or out of order";
    std::vector<std::int64_t> members;  // the room's own notices left out
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(members), [&](auto id) { return all.count(id) > 0; });
    EXPECT_EQ(members, expected) << "a viewer missed a comment";
  }
}

// The write-ahead log's index (the -shm file, SQLite's documented layout): the last frame
// written (mxFrame, offset 16 of its header) and the frames copied back into the file
// (nBackfill, offset 96).
std::pair<std::uint32_t, std::uint32_t> walFrames(const std::string& path) {
  std::ifstream in(path + "-shm", std::ios::binary);
  char bytes[100] = {};
  if (!in.read(bytes, sizeof bytes)) return {0, 0};
  std::uint32_t last = 0, copied = 0;
  std::memcpy(&last, bytes + 16, 4);
  std::memcpy(&copied, bytes + 96, 4);
  return {last, copied};
}

TEST_F(DatabaseReadingTest, TheLogIsCopiedBackByTheDatabasesOwnThreadNotAtACommit) {
  // A thousand pages and more: past SQLite's own point of checkpointing at a commit.
  const std::string text(3000, 'x');
  for (int i = 0; i < 1200; ++i) db->run("INSERT INTO t (k, v) VALUES (?, ?)", {std::int64_t{100 + i}, text});
  const auto written = walFrames(folder.path() + "/db.sqlite");
  ASSERT_GT(written.first, 1000u);
  // Copied back a moment later without another statement of the writer.
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    const auto now = walFrames(folder.path() + "/db.sqlite");
    return now.first > 0 && now.second == now.first;
  }));
  EXPECT_EQ(count(), 1202);
}

// A burst of writes grows the log; once it is copied back and begun again, the file shrinks to
// the database's bound rather than keeping the burst's size on the disk.
TEST_F(DatabaseReadingTest, TheLogsFileShrinksBackAfterABurst) {
  const std::string path = folder.path() + "/db.sqlite";
  const std::string megabyte(1 << 20, 'x');
  for (int i = 0; i < 24; ++i) db->run("INSERT INTO t (k, v) VALUES (?, ?)", {std::int64_t{100 + i}, megabyte});
  ASSERT_GT(std::filesystem::file_size(path + "-wal"), Database::kLogBytesKept + (4u << 20));
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    const auto now = walFrames(path);
    return now.first > 0 && now.second == now.first;
  }));
  db->run("INSERT INTO t (k, v) VALUES (3, 'three')");
  EXPECT_LE(std::filesystem::file_size(path + "-wal"), Database::kLogBytesKept);
  EXPECT_EQ(count(), 27);
}

}  // namespace
}  // namespace servertest
