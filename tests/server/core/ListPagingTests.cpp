// Every paged list of the server holds still between pages: a page's meta.next_url starts
// after the last entry sent, so an entry added before that place or one removed from a page
// already read neither repeats nor hides an entry that was in the list at both requests.
// Each list is filled straight in the database (a second connection to the server's file),
// read a page, changed, and read on from next_url to its end. The older "page=N" form of a
// next URL still reads by offset, and a malformed position is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "server/core/Database.h"
#include "server/feeds/TagCatalogue.h"
#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

using kwlserver::Database;

constexpr std::int64_t kFarFutureMs = 9000000000000000;
constexpr int kFilled = 25;  // one page of 20 and a second page

// What the entries of a list hang on: the signed-in viewer and the things its lists name.
struct Scene {
  SignedInUser viewer;
  std::int64_t broadcast = 0;  // the room whose viewers are listed, where gifts were sent
  std::int64_t photo = 0;      // the photo whose comments are listed
  std::int64_t conversation = 0;
  std::int64_t userGift = 0;  // a gift to a user (not to a broadcast), for the sponsor records
  std::int64_t tagId = 0;
  std::string tagKeyword;
};

class ListPagingTest : public ServerFixture {
 public:
  void SetUp() override {
    start();
    scene.viewer = signInByPhone("13900000200");
    std::string error;
    db = Database::open(app().databasePath(), &error);
    ASSERT_TRUE(db) << error;
    // The conversation tables come with the first chat call.
    call(scene.viewer, "getConversationsCreatedByMe");
    scene.broadcast = insert("INSERT INTO broadcasts (user_id, status, credential_hash, created_ms, started_ms) "
                             "VALUES (?, 'stopped', 'x', 1, 1)",
                             {scene.viewer.id});
    scene.photo = insert("INSERT INTO photos (user_id, file_name, width, height, created_ms, deleted_ms) "
                         "VALUES (?, 'a.jpg', 10, 10, 1, ?)",
                         {scene.viewer.id, kFarFutureMs});
    scene.conversation =
        insert("INSERT INTO conversations (owner_user_id, type, name, created_ms) VALUES (?, 'group', 'g', 1)",
               {scene.viewer.id});
    db->run("INSERT INTO conversation_members (rowid, conversation_id, user_id) VALUES (1000000, ?, ?)",
            {scene.conversation, scene.viewer.id});
    scene.userGift = insert("INSERT INTO sponsor_products (description, short_description, full_description, n_bars, "
                            "n_max, order_no, type) VALUES ('u', 'u', 'u', 1, 9, 99, 'user')",
                            {});
    const auto& tag = kwlserver::TagCatalogue::builtIn().front();
    scene.tagId = tag.id;
    scene.tagKeyword = tag.keywords.front();
  }

  std::int64_t insert(const std::string& sql, const std::vector<kwlserver::SqlValue>& params) {
    db->run(sql, params);
    return db->lastInsertId();
  }

  // A user of its own, named `name`, found by the user search.
  std::int64_t newUser(const std::string& name, std::int64_t likes = 0, const std::string& bio = "") {
    const std::int64_t id = insert("INSERT INTO users (username, bio, n_like_received, created_ms) VALUES (?, ?, ?, ?)",
                                   {name, bio, likes, nowMs()});
    db->run("INSERT INTO user_search (id, name, slug) VALUES (?, ?, '')", {id, name});
    return id;
  }

  // A live broadcast of a user of its own, started at `k` and scoring `k` in the hot order.
  std::int64_t liveBroadcast(int k) {
    const std::int64_t owner = newUser("host" + std::to_string(k));
    db->run("INSERT INTO follows (follower_id, followee_id, created_ms) VALUES (?, ?, 1)", {scene.viewer.id, owner});
    return insert("INSERT INTO broadcasts (user_id, status, credential_hash, created_ms, started_ms, last_ping_ms, "
                  "n_gift_bars) VALUES (?, 'live', 'x', ?, ?, ?, ?)",
                  {owner, std::int64_t{k}, std::int64_t{k}, kFarFutureMs, std::int64_t{k}});
  }

  struct Page {
    std::vector<std::int64_t> ids;
    std::optional<std::string> next;  // the query of the next page
  };

  // One page of `operation`; `query` is that of a next URL ("" for the first page).
  Page read(const std::string& operation, const json& body, const std::string& key, const std::string& query) {
    RequestOptions options;
    options.sessionKey = scene.viewer.sessionKey;
    options.query = query;
    const Reply reply = api().post(operation, body, options);
    EXPECT_EQ(reply.status, 200) << operation << "?" << query << ": " << reply.text;
    Page page;
    for (const auto& entry : reply.data()[key]) page.ids.push_back(entry["id"].get<std::int64_t>());
    const json& next = reply.body["meta"]["next_url"];
    if (next.is_string()) {
      const std::string path = next.get<std::string>();
      EXPECT_EQ(path.rfind("/api/v4/" + operation + "?", 0), 0u) << path;
      page.next = path.substr(path.find('?') + 1);
    }
    return page;
  }

  // The pages after `from`, to the end of the list.
  std::vector<std::int64_t> readOn(const std::string& operation, const json& body, const std::string& key,
                                   std::optional<std::string> from) {
    std::vector<std::int64_t> ids;
    for (int n = 0; from && n < 50; ++n) {
      const Page page = read(operation, body, key, *from);
      ids.insert(ids.end(), page.ids.begin(), page.ids.end());
      from = page.next;
    }
    return ids;
  }

  std::vector<std::int64_t> readAll(const std::string& operation, const json& body, const std::string& key) {
    const Page first = read(operation, body, key, "");
    std::vector<std::int64_t> ids = first.ids;
    const auto rest = readOn(operation, body, key, first.next);
    ids.insert(ids.end(), rest.begin(), rest.end());
    return ids;
  }

  Scene scene;
  std::unique_ptr<Database> db;
};

// One paged operation: its request, where its entries are in the reply, how to add an entry
// that sorts before every entry added with a smaller `k`, and how to take one away.
struct PagedList {
  const char* operation;
  std::function<json(const Scene&)> body;
  const char* key;
  std::function<std::int64_t(ListPagingTest&, int k)> add;
  std::function<void(ListPagingTest&, std::int64_t id)> remove;
};

std::vector<PagedList> pagedLists() {
  const auto none = [](const Scene&) { return json::object(); };
  const auto stopBroadcast = [](ListPagingTest& t, std::int64_t id) {
    t.db->run("UPDATE broadcasts SET status = 'stopped' WHERE id = ?", {id});
  };
  const auto addBroadcast = [](ListPagingTest& t, int k) { return t.liveBroadcast(k); };
  const auto deleteUser = [](ListPagingTest& t, std::int64_t id) {
    t.db->run("DELETE FROM user_search WHERE id = ?", {id});
    t.db->run("DELETE FROM users WHERE id = ?", {id});
  };
  return {
      {"getPopularBroadcasts", none, "broadcasts", addBroadcast, stopBroadcast},
      {"getRecommendedBroadcasts", none, "broadcasts",
       [](ListPagingTest& t, int k) {
         const std::int64_t id = t.liveBroadcast(k);
         t.db->run("DELETE FROM follows WHERE follower_id = ?", {t.scene.viewer.id});
         return id;
       },
       stopBroadcast},
      {"getRecentBroadcasts", none, "broadcasts", addBroadcast, stopBroadcast},
      {"getNearbyBroadcasts", none, "broadcasts", addBroadcast, stopBroadcast},
      {"getFollowingBroadcasts", none, "broadcasts", addBroadcast, stopBroadcast},
      {"getBroadcastsByUserTag", [](const Scene& s) { return json{{"tag_id", s.tagId}}; }, "offline_users",
       [](ListPagingTest& t, int k) { return t.newUser("tagged" + std::to_string(k), k, t.scene.tagKeyword); },
       deleteUser},
      {"getBroadcastOnlineViewers", [](const Scene& s) { return json{{"broadcast_id", s.broadcast}}; }, "viewers",
       [](ListPagingTest& t, int k) {
         const std::int64_t id = t.newUser("viewer" + std::to_string(k));
         t.db->run("INSERT INTO viewers (broadcast_id, user_id, joined_ms) VALUES (?, ?, ?)",
                   {t.scene.broadcast, id, std::int64_t{k}});
         return id;
       },
       [](ListPagingTest& t, std::int64_t id) {
         t.db->run("UPDATE viewers SET left_ms = 1 WHERE broadcast_id = ? AND user_id = ?", {t.scene.broadcast, id});
       }},
      {"getFollowingUsers", [](const Scene& s) { return json{{"user_id", s.viewer.id}}; }, "users",
       [](ListPagingTest& t, int k) {
         const std::int64_t id = t.newUser("followed" + std::to_string(k));
         t.db->run("INSERT INTO follows (follower_id, followee_id, created_ms) VALUES (?, ?, ?)",
                   {t.scene.viewer.id, id, std::int64_t{k}});
         return id;
       },
       [](ListPagingTest& t, std::int64_t id) {
         t.db->run("DELETE FROM follows WHERE follower_id = ? AND followee_id = ?", {t.scene.viewer.id, id});
       }},
      {"getFollowedUsers", [](const Scene& s) { return json{{"user_id", s.viewer.id}}; }, "users",
       [](ListPagingTest& t, int k) {
         const std::int64_t id = t.newUser("fan" + std::to_string(k));
         t.db->run("INSERT INTO follows (follower_id, followee_id, created_ms) VALUES (?, ?, ?)",
                   {id, t.scene.viewer.id, std::int64_t{k}});
         return id;
       },
       [](ListPagingTest& t, std::int64_t id) {
         t.db->run("DELETE FROM follows WHERE follower_id = ? AND followee_id = ?", {id, t.scene.viewer.id});
       }},
      {"getMyBlockingUsers", none, "users",
       [](ListPagingTest& t, int k) {
         const std::int64_t id = t.newUser("blocked" + std::to_string(k));
         t.db->run("INSERT INTO blocks (blocker_id, blocked_id, created_ms) VALUES (?, ?, ?)",
                   {t.scene.viewer.id, id, std::int64_t{k}});
         return id;
       },
       [](ListPagingTest& t, std::int64_t id) {
         t.db->run("DELETE FROM blocks WHERE blocker_id = ? AND blocked_id = ?", {t.scene.viewer.id, id});
       }},
      {"searchUsers", [](const Scene&) { return json{{"q", "pagex"}}; }, "users",
       [](ListPagingTest& t, int k) { return t.newUser("pagex" + std::to_string(k)); }, deleteUser},
      {"getMostLovedNewUsers", none, "users",
       [](ListPagingTest& t, int k) { return t.newUser("loved" + std::to_string(k), 1000 + k); }, deleteUser},
      {"getMostLovedUsers", none, "users",
       [](ListPagingTest& t, int k) { return t.newUser("loved" + std::to_string(k), 1000 + k); }, deleteUser},
      {"getSponsors", [](const Scene& s) { return json{{"user_id", s.viewer.id}}; }, "sponsors",
       [](ListPagingTest& t, int k) {
         const std::int64_t id = t.newUser("sponsor" + std::to_string(k));
         t.db->run("INSERT INTO gifts (broadcast_id, sender_id, receiver_id, sponsor_product_id, n_sponsor_products, "
                   "n_bars, created_ms) VALUES (?, ?, ?, 1, 1, ?, 1)",
                   {t.scene.broadcast, id, t.scene.viewer.id, std::int64_t{k}});
         return id;
       },
       [](ListPagingTest& t, std::int64_t id) { t.db->run("DELETE FROM gifts WHERE sender_id = ?", {id}); }},
      {"getPopularPhotos", none, "photos",
       [](ListPagingTest& t, int k) {
         return t.insert("INSERT INTO photos (user_id, file_name, width, height, created_ms, deleted_ms, n_likes) "
                         "VALUES (?, 'p.jpg', 10, 10, 1, ?, ?)",
                         {t.scene.viewer.id, kFarFutureMs, std::int64_t{k}});
       },
       [](ListPagingTest& t, std::int64_t id) { t.db->run("UPDATE photos SET deleted_ms = 0 WHERE id = ?", {id}); }},
      {"getPhotosWithComments", none, "photos",
       [](ListPagingTest& t, int) {
         return t.insert("INSERT INTO photos (user_id, file_name, width, height, created_ms, deleted_ms) "
                         "VALUES (?, 'p.jpg', 10, 10, 1, ?)",
                         {t.scene.viewer.id, kFarFutureMs});
       },
       [](ListPagingTest& t, std::int64_t id) { t.db->run("UPDATE photos SET deleted_ms = 0 WHERE id = ?", {id}); }},
      {"getPhotoComments", [](const Scene& s) { return json{{"photo_id", s.photo}}; }, "photo_comments",
       [](ListPagingTest& t, int) {
         return t.insert("INSERT INTO photo_comments (photo_id, user_id, body, created_ms) VALUES (?, ?, 'c', 1)",
                         {t.scene.photo, t.scene.viewer.id});
       },
       [](ListPagingTest& t, std::int64_t id) { t.db->run("DELETE FROM photo_comments WHERE id = ?", {id}); }},
      {"getMySendingUserSponsorRecords", none, "user_sponsor_records",
       [](ListPagingTest& t, int k) {
         return t.insert("INSERT INTO gifts (broadcast_id, sender_id, receiver_id, sponsor_product_id, "
                         "n_sponsor_products, n_bars, created_ms) VALUES (?, ?, ?, ?, 1, 1, ?)",
                         {t.scene.broadcast, t.scene.viewer.id, t.scene.viewer.id, t.scene.userGift, std::int64_t{k}});
       },
       [](ListPagingTest& t, std::int64_t id) { t.db->run("DELETE FROM gifts WHERE id = ?", {id}); }},
      {"getMyBarPurchases", none, "bar_purchases",
       [](ListPagingTest& t, int) {
         return t.insert("INSERT INTO bar_purchases (user_id, bar_product_id, channel, n_bars, n_free_bars, status, "
                         "created_ms) VALUES (?, 1, 'iap', 1, 0, 'settled', 1)",
                         {t.scene.viewer.id});
       },
       [](ListPagingTest& t, std::int64_t id) { t.db->run("DELETE FROM bar_purchases WHERE id = ?", {id}); }},
      {"getMyLikeToStationNotes", none, "deposits",
       [](ListPagingTest& t, int) {
         return t.insert("INSERT INTO station_note_entries (user_id, delta, channel, n_likes, created_ms) "
                         "VALUES (?, 1, 'likes', 10, 1)",
                         {t.scene.viewer.id});
       },
       [](ListPagingTest& t, std::int64_t id) { t.db->run("DELETE FROM station_note_entries WHERE id = ?", {id}); }},
      {"getMyTransactionRecords", none, "transaction_records",
       [](ListPagingTest& t, int) {
         return t.insert("INSERT INTO station_note_entries (user_id, delta, channel, created_ms) VALUES (?, 1, 'gift', 1)",
                         {t.scene.viewer.id});
       },
       [](ListPagingTest& t, std::int64_t id) { t.db->run("DELETE FROM station_note_entries WHERE id = ?", {id}); }},
      {"getConversations", none, "conversations",
       [](ListPagingTest& t, int) {
         const std::int64_t id = t.insert(
             "INSERT INTO conversations (owner_user_id, type, name, created_ms) VALUES (?, 'group', 'g', 1)",
             {t.scene.viewer.id});
         t.db->run("INSERT INTO conversation_members (conversation_id, user_id) VALUES (?, ?)", {id, t.scene.viewer.id});
         return id;
       },
       [](ListPagingTest& t, std::int64_t id) {
         t.db->run("DELETE FROM conversation_members WHERE conversation_id = ?", {id});
       }},
      {"getConversationsCreatedByMe", none, "conversations",
       [](ListPagingTest& t, int) {
         return t.insert("INSERT INTO conversations (owner_user_id, type, name, created_ms) VALUES (?, 'group', 'g', 1)",
                         {t.scene.viewer.id});
       },
       [](ListPagingTest& t, std::int64_t id) {
         t.db->run("UPDATE conversations SET type = 'single' WHERE id = ?", {id});
       }},
      {"getConversationUsers", [](const Scene& s) { return json{{"conversation_id", s.conversation}}; }, "users",
       [](ListPagingTest& t, int k) {
         // Members are listed in the order they joined: an earlier place is a smaller rowid.
         const std::int64_t id = t.newUser("member" + std::to_string(k));
         t.db->run("INSERT INTO conversation_members (rowid, conversation_id, user_id) VALUES (?, ?, ?)",
                   {std::int64_t{100000 - k}, t.scene.conversation, id});
         return id;
       },
       [](ListPagingTest& t, std::int64_t id) {
         t.db->run("DELETE FROM conversation_members WHERE conversation_id = ? AND user_id = ?", {t.scene.conversation, id});
       }},
      {"searchMyFollowedUsers", [](const Scene&) { return json{{"q", "fq"}}; }, "users",
       [](ListPagingTest& t, int k) {
         const std::int64_t id = t.newUser("fq" + std::to_string(k));
         t.db->run("INSERT INTO follows (follower_id, followee_id, created_ms) VALUES (?, ?, ?)",
                   {t.scene.viewer.id, id, std::int64_t{k}});
         return id;
       },
       [](ListPagingTest& t, std::int64_t id) {
         t.db->run("DELETE FROM follows WHERE follower_id = ? AND followee_id = ?", {t.scene.viewer.id, id});
       }},
  };
}

// The entries of a read that went on after the list changed: each that was in the list both
// before and after is there exactly once, nothing is there twice, and nothing foreign.
void expectHeldStill(const std::string& what, const std::vector<std::int64_t>& shown,
                     const std::vector<std::int64_t>& before, const std::vector<std::int64_t>& after) {
  std::map<std::int64_t, int> times;
  for (auto id : shown) ++times[id];
  const std::set<std::int64_t> was(before.begin(), before.end()), is(after.begin(), after.end());
  for (const auto& [id, n] : times) {
    EXPECT_EQ(n, 1) << what << ": entry " << id << " shown " << n << " times";
    EXPECT_TRUE(was.count(id) || is.count(id)) << what << ": entry " << id << " was never in the list";
  }
  for (auto id : was) {
    if (is.count(id)) {
      EXPECT_EQ(times.count(id), 1u) << what << ": entry " << id << " skipped";
    }
  }
}

TEST_F(ListPagingTest, NoListRepeatsOrSkipsAnEntryWhenItChangesBetweenPages) {
  for (const PagedList& list : pagedLists()) {
    SCOPED_TRACE(list.operation);
    const json body = list.body(scene);
    int k = 0;
    for (; k < kFilled; ++k) list.add(*this, k);
    const auto quiet = readAll(list.operation, body, list.key);
    ASSERT_GE(quiet.size(), static_cast<std::size_t>(kFilled)) << list.operation;
    EXPECT_EQ(std::set<std::int64_t>(quiet.begin(), quiet.end()).size(), quiet.size()) << list.operation;

    // An entry added at the head after page 1 (an offset would show page 1's last again).
    {
      const auto before = readAll(list.operation, body, list.key);
      const Page first = read(list.operation, body, list.key, "");
      ASSERT_EQ(first.ids.size(), 20u);
      ASSERT_TRUE(first.next);
      list.add(*this, k++);
      std::vector<std::int64_t> shown = first.ids;
      const auto rest = readOn(list.operation, body, list.key, first.next);
      shown.insert(shown.end(), rest.begin(), rest.end());
      expectHeldStill(std::string(list.operation) + " after an addition", shown, before,
                      readAll(list.operation, body, list.key));
    }
    // An entry of page 1 taken away after it was read (an offset would hide page 2's first).
    {
      const auto before = readAll(list.operation, body, list.key);
      const Page first = read(list.operation, body, list.key, "");
      ASSERT_EQ(first.ids.size(), 20u);
      list.remove(*this, first.ids[3]);
      std::vector<std::int64_t> shown = first.ids;
      const auto rest = readOn(list.operation, body, list.key, first.next);
      shown.insert(shown.end(), rest.begin(), rest.end());
      expectHeldStill(std::string(list.operation) + " after a removal", shown, before,
                      readAll(list.operation, body, list.key));
    }
  }
}

// The hot feed's order moves with its broadcasts' viewers and gifts. What it promises: a
// broadcast whose score did not change between two pages is shown exactly once; one whose
// score changed may be missed or shown again (the client drops a repeat).
TEST_F(ListPagingTest, HotFeedShowsEveryBroadcastWhoseScoreHeldOnce) {
  std::vector<std::int64_t> all;
  for (int k = 0; k < kFilled; ++k) all.push_back(liveBroadcast(k * 10));
  const Page first = read("getPopularBroadcasts", json::object(), "broadcasts", "");
  ASSERT_EQ(first.ids.size(), 20u);
  // One of page 1 drops to the bottom, one of page 2 climbs to the top, and a new one starts.
  const std::int64_t dropped = first.ids[2];
  std::int64_t climbed = 0;
  for (auto id : all) {
    if (std::find(first.ids.begin(), first.ids.end(), id) == first.ids.end()) climbed = id;
  }
  db->run("UPDATE broadcasts SET n_gift_bars = -1 WHERE id = ?", {dropped});
  db->run("UPDATE broadcasts SET n_gift_bars = 100000 WHERE id = ?", {climbed});
  liveBroadcast(1000);
  const auto rest = readOn("getPopularBroadcasts", json::object(), "broadcasts", first.next);
  std::map<std::int64_t, int> times;
  for (auto id : first.ids) ++times[id];
  for (auto id : rest) ++times[id];
  for (auto id : all) {
    if (id == dropped || id == climbed) continue;
    EXPECT_EQ(times[id], 1) << "broadcast " << id;
  }
}

TEST_F(ListPagingTest, ThePageNumberFormReadsByOffsetAndAMalformedPositionIsRefused) {
  for (int k = 0; k < kFilled; ++k) liveBroadcast(k);
  const auto all = readAll("getRecentBroadcasts", json::object(), "broadcasts");
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kFilled));
  const Page second = read("getRecentBroadcasts", json::object(), "broadcasts", "page=2");
  EXPECT_EQ(second.ids, std::vector<std::int64_t>(all.begin() + 20, all.end()));
  EXPECT_FALSE(second.next);

  RequestOptions options;
  options.sessionKey = scene.viewer.sessionKey;
  for (const char* query : {"page=2&after=", "page=2&after=1_x", "page=2&after=1__2", "page=2&after=1_2_3_4_5",
                            "page=2&after=99999999999999999999", "page=2&after=_1"}) {
    options.query = query;
    const Reply reply = api().post("getRecentBroadcasts", json::object(), options);
    EXPECT_EQ(reply.status, 400) << query << ": " << reply.text;
  }
}

// A next page's cursor is sealed for its own list: it shows none of the sort values it stands
// for (the times at which someone followed someone or joined a room), a hand-made or changed
// one is refused, and so is one of another list or of the same list of another subject.
TEST_F(ListPagingTest, ACursorRevealsNoSortValueAndServesOnlyItsOwnList) {
  const auto lists = pagedLists();
  std::vector<std::string> cursors;  // each list's page-2 query
  RequestOptions options;
  options.sessionKey = scene.viewer.sessionKey;
  const auto status = [&](const PagedList& list, const std::string& query) {
    options.query = query;
    return api().post(list.operation, list.body(scene), options).status;
  };
  for (const PagedList& list : lists) {
    for (int k = 0; k < kFilled; ++k) list.add(*this, k);
    const Page first = read(list.operation, list.body(scene), list.key, "");
    ASSERT_TRUE(first.next) << list.operation;
    const std::string query = *first.next;
    const std::string cursor = query.substr(query.find("after=") + 6);
    EXPECT_NE(cursor.find_first_not_of("0123456789_-"), std::string::npos) << list.operation << ": " << cursor;
    EXPECT_EQ(status(list, query), 200) << list.operation;
    // Raw positions, as a client could make them to search for a time.
    for (const char* forged : {"page=2&after=9_1", "page=2&after=1797399406916_0", "page=2&after=5",
                               "page=2&after=1_2_3"}) {
      EXPECT_EQ(status(list, forged), 400) << list.operation << "?" << forged;
    }
    // The cursor with one character changed, cut short or lengthened.
    std::string changed = query;
    changed.back() = changed.back() == 'A' ? 'B' : 'A';
    EXPECT_EQ(status(list, changed), 400) << list.operation << "?" << changed;
    EXPECT_EQ(status(list, query.substr(0, query.size() - 4)), 400) << list.operation;
    EXPECT_EQ(status(list, query + "AAAA"), 400) << list.operation;
    cursors.push_back(query);
  }
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const std::string& other = cursors[(i + 1) % lists.size()];
    EXPECT_EQ(status(lists[i], other), 400) << lists[i].operation << " took the cursor of "
                                            << lists[(i + 1) % lists.size()].operation;
  }
  // The same list of another user.
  const auto other = signInByPhone("13900000201");
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (std::string(lists[i].operation) != "getFollowedUsers") continue;
    options.query = cursors[i];
    EXPECT_EQ(api().post("getFollowedUsers", {{"user_id", other.id}}, options).status, 400);
    RequestOptions theirs = options;
    theirs.sessionKey = other.sessionKey;
    EXPECT_EQ(api().post("getFollowedUsers", {{"user_id", scene.viewer.id}}, theirs).status, 400)
        << "another caller's cursor";
  }
}

}  // namespace
}  // namespace servertest
