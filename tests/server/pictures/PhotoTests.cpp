// Photo posts on kwl-server: the picture uploads (decoded within bounds before they are
// kept, without holding other calls, capped, stored in one scan under random names without
// their metadata, refusals leaving nothing behind), the
// image service's scaled copies, likes, comments page by page, deleting and the six-hour
// lifetime.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "server/core/Database.h"
#include "server/pictures/PhotoImages.h"
#include "server/pictures/PhotoOperations.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/TestJpegs.h"

namespace servertest {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A JPEG made by ImageMagick, with an EXIF segment that carries a GPS position inserted
// after its start, as a phone camera writes it.
std::string cameraJpeg(const std::string& folder, int width, int height) {
  const std::string path = folder + "/camera.jpg";
  const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                              " gradient:red-blue " + path + " 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::string jpeg = readFile(path);
  const std::string tiff = std::string("MM\0*\0\0\0\x08\0\0", 10) + "GPSLatitude 39.9042 N";
  std::string app1 = std::string("Exif\0\0", 6) + tiff;
  const std::size_t length = app1.size() + 2;
  std::string segment = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + app1;
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

class PhotoTest : public ServerFixture {
 protected:
  void SetUp() override { start(); }

  // The client's upload: unsigned multipart with the session key among the fields.
  Reply upload(const std::string& operation, const SignedInUser& user, std::map<std::string, std::string> fields,
               const std::optional<std::string>& file) {
    httplib::MultipartFormDataItems items;
    fields["session_key"] = user.sessionKey;
    for (const auto& [name, value] : fields) items.push_back({name, value, "", ""});
    if (file) items.push_back({"file", *file, "image.jpeg", "image/jpeg"});
    httplib::Client client(app().origin());
    allowSlowAnswers(client);
    auto result = client.Post(("/api/v4/" + operation).c_str(), items);
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = json::parse(result->body, nullptr, false);
    return reply;
  }
  std::string photoFolder() const { return options_.dataDir + "/certificates/photos"; }
  std::size_t storedFiles() const {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(photoFolder(), ec); !ec && it != std::filesystem::directory_iterator(); ++it) ++n;
    return n;
  }
  std::string get(const std::string& url) {
    httplib::Client client(app().origin());
    allowSlowAnswers(client);
    auto result = client.Get(url.substr(app().origin().size()).c_str());
    return result && result->status == 200 ? result->body : std::string();
  }
};

TEST_F(PhotoTest, APostKeepsADecodablePictureWithoutItsLocationUnderARandomName) {
  const auto author = signInByPhone("13800138001");
  const std::string jpeg = cameraJpeg(folder_.path(), 120, 90);
  ASSERT_NE(jpeg.find("GPSLatitude"), std::string::npos);
  const Reply reply = upload("uploadPhoto", author, {{"description", " 午后 "}, {"location_city", "北京"}}, jpeg);
  ASSERT_EQ(reply.status, 200) << reply.body.dump();
  const json& photo = reply.data()["photo"];
  EXPECT_EQ(photo["description"], " 午后 ");
  EXPECT_EQ(photo["location_text"], "北京");
  EXPECT_EQ(photo["media"]["image_width"], 120);
  EXPECT_EQ(photo["media"]["image_height"], 90);
  EXPECT_EQ(photo["user_permissions"], json::array({"delete_photo"}));
  EXPECT_EQ(photo["state"], "normal");

  // The stored file: a random name, mode 0600, the picture without the EXIF segment.
  ASSERT_EQ(storedFiles(), 1u);
  const auto file = std::filesystem::directory_iterator(photoFolder())->path();
  EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex("[0-9a-f]{32}\\.jpg")));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string stored = readFile(file.string());
  EXPECT_EQ(stored.find("GPSLatitude"), std::string::npos);
  EXPECT_EQ(stored.find("Exif"), std::string::npos);
  auto decoded = kwlserver::PhotoImages::decodeCheck(stored);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 120);

  // Served whole, and scaled in the image service's form.
  const std::string url = photo["media"]["url"];
  EXPECT_EQ(get(url), stored);
  auto thumbnail = kwlserver::PhotoImages::decodeCheck(get(url + "?imageView2/1/w/60/h/30/format/jpg"));
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->width, 60);
  EXPECT_EQ(thumbnail->height, 30);
  // A name one character away from the real one finds nothing.
  std::string guess = url;
  char& last = guess[guess.size() - 5];
  last = last == '0' ? '1' : '0';
  EXPECT_TRUE(get(guess).empty()) << guess;
}

TEST_F(PhotoTest, RefusedUploadsStoreNothingAndSayWhy) {
  config().maxUploadBytes = 4096;
  stop();
  start();
  const auto user = signInByPhone("13800138002");
  const std::string good = cameraJpeg(folder_.path(), 16, 16);
  ASSERT_LE(good.size(), 4096u);
  std::string big = cameraJpeg(folder_.path(), 400, 400);
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'p');
  struct Case {
    const char* name;
    std::optional<std::string> file;
    const char* code;
  };
  const Case cases[] = {
      {"no picture", std::nullopt, "missing_file"},
      {"zero bytes", std::string(), "missing_file"},
      {"a PNG", png, "not_jpeg"},
      {"a truncated JPEG", good.substr(0, good.size() / 2), "not_jpeg"},
      {"a JPEG header only", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'j') + std::string("\xFF\xD9", 2), "not_jpeg"},
      {"over the cap", big, "photo_too_large"},
  };
  for (const auto& c : cases) {
    for (const char* operation : {"uploadPhoto", "uploadAvatar"}) {
      const Reply reply = upload(operation, user, {{"description", "x"}}, c.file);
      EXPECT_EQ(reply.errorCode(), c.code) << c.name << " " << operation;
    }
  }
  // Past what the HTTP layer takes at all: refused before any reading, naming the upload cap.
  const Reply huge = upload("uploadPhoto", user, {{"description", "x"}}, std::string(2 << 20, 'j'));
  EXPECT_EQ(huge.status, 413);
  EXPECT_NE(huge.errorMessage().find("upload is larger than 4096 bytes"), std::string::npos) << huge.body.dump();
  EXPECT_EQ(storedFiles(), 0u);
  EXPECT_TRUE(call(user, "getPopularPhotos").data()["photos"].empty());
  // Without a session, or as JSON, nothing is taken either.
  EXPECT_EQ(upload("uploadPhoto", SignedInUser{user.id, "nope"}, {}, good).status, 401);
  EXPECT_EQ(call(user, "uploadPhoto", {{"description", "x"}}).errorCode(), "not_multipart");

  // A good avatar becomes the user's avatar address.
  const Reply avatar = upload("uploadAvatar", user, {}, good);
  ASSERT_EQ(avatar.status, 200) << avatar.body.dump();
  EXPECT_EQ(call(user, "readMe").data()["me"]["avatar_url"], avatar.data()["media"]["url"]);
  EXPECT_EQ(call(user, "readMe").data()["me"]["is_default_avatar"], false);
}

TEST_F(PhotoTest, LikesCommentsPagesAndTheSixHourLifetime) {
  const auto author = signInByPhone("13800138003");
  const auto viewer = signInByPhone("13800138004");
  const Reply posted = upload("uploadPhoto", author, {{"description", "d"}}, cameraJpeg(folder_.path(), 32, 32));
  ASSERT_EQ(posted.status, 200);
  const auto id = posted.data()["photo"]["id"].get<std::int64_t>();

  EXPECT_EQ(call(viewer, "likePhoto", {{"photo_id", id}, {"color_no", 5}}).status, 200);
  EXPECT_EQ(call(viewer, "likePhoto", {{"photo_id", id}, {"color_no", 6}}).status, 200);
  for (int i = 1; i <= 25; ++i) {
    ASSERT_EQ(call(viewer, "commentOnPhoto", {{"photo_id", id}, {"body", "第" + std::to_string(i) + "条"}}).status, 200);
  }
  EXPECT_EQ(call(viewer, "commentOnPhoto", {{"photo_id", id}, {"body", "  "}}).status, 400);
  EXPECT_EQ(call(viewer, "commentOnPhoto", {{"photo_id", id}, {"body", std::string(501, 'a')}}).status, 400);

  const Reply first = call(viewer, "getPhotoComments", {{"photo_id", id}, {"order_dir", "desc"}});
  ASSERT_EQ(first.data()["photo_comments"].size(), 20u);
  EXPECT_EQ(first.data()["photo_comments"][0]["body"], "第25条");
  const std::string next = first.body["meta"]["next_url"];
  ASSERT_EQ(next.rfind("/api/v4/getPhotoComments?page=2&after=", 0), 0u) << next;
  RequestOptions options;
  options.sessionKey = viewer.sessionKey;
  options.query = next.substr(next.find('?') + 1);
  const Reply second = api().post("getPhotoComments", {{"photo_id", id}, {"order_dir", "desc"}}, options);
  ASSERT_EQ(second.data()["photo_comments"].size(), 5u);
  EXPECT_EQ(second.data()["photo_comments"][4]["body"], "第1条");
  EXPECT_TRUE(second.body["meta"]["next_url"].is_null());

  const json seen = call(author, "openPhoto", {{"photo_id", id}}).data()["photo"];
  EXPECT_EQ(seen["n_likes"], 2);
  EXPECT_EQ(seen["n_comments"], 25);
  EXPECT_EQ(seen["newest_comments"].size(), 3u);
  EXPECT_EQ(call(viewer, "getPhotosWithComments").data()["photos"].size(), 1u);
  EXPECT_EQ(call(viewer, "openPhoto", {{"photo_id", id}}).data()["photo"]["user_permissions"], json::array());
  EXPECT_EQ(call(viewer, "deletePhoto", {{"photo_id", id}}).errorCode(), "not_allowed");
  EXPECT_EQ(call(viewer, "flagPhoto", {{"photo_id", id}, {"reason", "spam"}}).status, 200);

  advanceMs(6 * 3600 * 1000 - 10 * 60 * 1000);
  EXPECT_EQ(call(viewer, "openPhoto", {{"photo_id", id}}).data()["photo"]["state"], "will_destruct");
  advanceMs(11 * 60 * 1000);
  EXPECT_TRUE(call(viewer, "getPopularPhotos").data()["photos"].empty());
  EXPECT_EQ(call(viewer, "likePhoto", {{"photo_id", id}}).errorCode(), "not_found");
}

// Posts that reach their destroy time together (or while the server was down) are swept a
// bounded number at a time, never all under one hold of the writer's lock; each is gone to
// readers from its destroy time all the same, and the calls that follow sweep the rest.
TEST_F(PhotoTest, ABacklogOfDestroyedPostsIsSweptABoundedNumberAtATime) {
  const auto author = signInByPhone("13800138041");
  constexpr int kDue = 150;
  {
    std::string error;
    auto db = kwlserver::Database::open(app().databasePath(), &error);
    ASSERT_TRUE(db) << error;
    kwlserver::Database::Transaction transaction(*db);
    for (int i = 0; i < kDue; ++i) {
      db->run("INSERT INTO photos (user_id, file_name, width, height, created_ms, deleted_ms) VALUES (?, ?, 1, 1, 0, 1)",
              {author.id, std::to_string(i) + ".jpg"});
    }
    transaction.commit();
  }
  const auto left = [&] {
    std::string error;
    auto db = kwlserver::Database::open(app().databasePath(), &error);
    EXPECT_TRUE(db) << error;
    return db ? db->queryInteger("SELECT COUNT(*) FROM photos") : -1;
  };
  const Reply first = call(author, "getPopularPhotos");
  ASSERT_EQ(first.status, 200);
  EXPECT_TRUE(first.data()["photos"].empty()) << "due posts are gone to readers";
  EXPECT_EQ(left(), kDue - kwlserver::PhotoOperations::kSweptAtOnce) << "one call sweeps a bounded number";
  for (int i = 0; i < 3; ++i) ASSERT_EQ(call(author, "getPopularPhotos").status, 200);
  EXPECT_EQ(left(), 0) << "the calls that follow sweep the rest";
}

// Destroyed means gone: from the destroy time on, the picture and its scaled copies
// answer 404 to anyone holding the address, and the post's row, comments and file are
// deleted; an avatar stored beside it stays.
TEST_F(PhotoTest, ADestroyedPostsPictureRowAndFileAreGoneAtItsDestroyTime) {
  const auto author = signInByPhone("13800138021");
  const auto viewer = signInByPhone("13800138022");
  const Reply posted = upload("uploadPhoto", author, {{"description", "destroy me"}}, cameraJpeg(folder_.path(), 64, 48));
  ASSERT_EQ(posted.status, 200);
  const auto id = posted.data()["photo"]["id"].get<std::int64_t>();
  const std::string url = posted.data()["photo"]["media"]["url"];
  const std::string thumbnail = url + "?imageView2/1/w/32/h/32/format/jpg";
  ASSERT_EQ(call(viewer, "commentOnPhoto", {{"photo_id", id}, {"body", "好"}}).status, 200);
  ASSERT_EQ(call(viewer, "flagPhoto", {{"photo_id", id}, {"reason", "spam"}}).status, 200);
  const Reply avatar = upload("uploadAvatar", author, {}, cameraJpeg(folder_.path(), 16, 16));
  ASSERT_EQ(avatar.status, 200);
  const std::string avatarUrl = avatar.data()["media"]["url"];
  ASSERT_EQ(storedFiles(), 2u);

  advanceMs(kwlserver::PhotoOperations::kLifetimeMs - 1);
  EXPECT_FALSE(get(url).empty());
  EXPECT_FALSE(get(thumbnail).empty());

  advanceMs(1);  // the destroy time itself
  EXPECT_TRUE(get(url).empty());
  EXPECT_TRUE(get(thumbnail).empty());
  httplib::Client client(app().origin());
  allowSlowAnswers(client);
  auto answer = client.Get(url.substr(app().origin().size()).c_str());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 404);
  EXPECT_EQ(storedFiles(), 1u);  // the avatar's
  EXPECT_FALSE(get(avatarUrl).empty());
  std::string error;
  auto db = kwlserver::Database::open(app().databasePath(), &error);
  ASSERT_TRUE(db) << error;
  for (const char* table : {"photos WHERE id = ?", "photo_comments WHERE photo_id = ?", "photo_flags WHERE photo_id = ?"}) {
    EXPECT_FALSE(db->queryOne(std::string("SELECT 1 FROM ") + table, {id})) << table;
  }
  EXPECT_EQ(call(author, "openPhoto", {{"photo_id", id}}).errorCode(), "not_found");
}

}  // namespace
}  // namespace servertest

namespace servertest {
namespace {

// The following feed's photos: the people one follows, one's own, and those one
// commented on, newest first; a stranger's post only once one comments on it.
TEST_F(PhotoTest, ThePhotosWithCommentsAreThoseOfTheFollowedTheOwnAndTheCommented) {
  const auto followed = signInByPhone("13800138011");
  const auto stranger = signInByPhone("13800138012");
  const auto viewer = signInByPhone("13800138013");
  const auto post = [&](const auto& who) {
    const Reply posted = upload("uploadPhoto", who, {{"description", "d"}}, cameraJpeg(folder_.path(), 16, 16));
    EXPECT_EQ(posted.status, 200);
    return posted.data()["photo"]["id"].get<std::int64_t>();
  };
  const auto ids = [&] {
    std::vector<std::int64_t> out;
    const Reply page = call(viewer, "getPhotosWithComments");
    for (const auto& p : page.data()["photos"]) out.push_back(p["id"].get<std::int64_t>());
    return out;
  };
  ASSERT_EQ(call(viewer, "followUser", {{"user_id", followed.id}}).status, 200);
  const auto first = post(followed);
  const auto strangers = post(stranger);
  const auto own = post(viewer);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{own, first}));
  ASSERT_EQ(call(viewer, "commentOnPhoto", {{"photo_id", strangers}, {"body", "好看"}}).status, 200);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{own, strangers, first}));
  EXPECT_TRUE(call(stranger, "getPhotosWithComments").data()["photos"].size() == 1u) << "only the stranger's own";
}

}  // namespace
}  // namespace servertest

namespace servertest {
namespace {

// What a picture may cost is checked from its headers before it is decoded: each bound
// refuses with 413 and names itself, and nothing is stored.
TEST_F(PhotoTest, AnUploadBeyondADecodeBoundIsRefusedNamingTheBound) {
  const auto user = signInByPhone("13800138031");
  const struct {
    const char* name;
    std::string jpeg;
    const char* named;
  } cases[] = {
      {"many scans", testJpeg(256, 256, JpegScans::perCoefficient, 2), "128 scans, beyond the limit of 100"},
      {"many blocks read", testJpeg(4000, 4000, JpegScans::perCoefficient, 1),
       "17 million coefficient blocks read over its scans, beyond the limit of 16 million"},
      {"many coefficients", testJpeg(4800, 4800, JpegScans::usual), "needs 132 MB for its coefficients, beyond the limit of 128 MB"},
      {"a long side", testJpeg(12008, 8, JpegScans::one), "12008 x 8, beyond the limit of 12000 pixels a side"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.jpeg.empty()) << c.name;
    ASSERT_LT(c.jpeg.size(), 8u << 20) << c.name;
    for (const char* operation : {"uploadPhoto", "uploadAvatar"}) {
      const Reply reply = upload(operation, user, {{"description", "x"}}, c.jpeg);
      EXPECT_EQ(reply.status, 413) << c.name << " " << operation;
      EXPECT_EQ(reply.errorCode(), "photo_too_large") << c.name << " " << operation;
      EXPECT_NE(reply.errorMessage().find(c.named), std::string::npos) << c.name << ": " << reply.errorMessage();
    }
  }
  EXPECT_EQ(storedFiles(), 0u);
}

// A picture of many scans within the bounds is read without the database's lock (another
// user's calls go on meanwhile) and stored as one scan of the same coefficients, so every
// copy made of it later reads each block once.
TEST_F(PhotoTest, AProgressiveUploadIsReadBesideOtherCallsAndStoredAsOneScanOfTheSamePixels) {
  const auto author = signInByPhone("13800138032");
  const auto other = signInByPhone("13800138033");
  const std::string jpeg = testJpeg(3800, 3800, JpegScans::perCoefficient, 1);  // 15 million blocks read
  ASSERT_EQ(scanCount(jpeg), 66);
  ASSERT_LT(jpeg.size(), 8u << 20);

  // Uploads back to back while the other user reads itself. Were the pictures read under
  // the lock (about a quarter of a second each), a readMe would pass only while an upload's
  // body travels: about 5 an upload here, against some 150 when none waits.
  constexpr int kUploads = 4;
  std::atomic<bool> over{false};
  std::vector<Reply> posted;
  std::thread uploader([&] {
    for (int i = 0; i < kUploads; ++i) posted.push_back(upload("uploadPhoto", author, {{"description", "p"}}, jpeg));
    over = true;
  });
  int reads = 0, failed = 0;
  while (!over) {
    if (call(other, "readMe").status == 200) ++reads; else ++failed;
  }
  uploader.join();
  EXPECT_EQ(failed, 0);
  EXPECT_GE(reads, 15 * kUploads) << "readMe waited on the pictures being read";

  ASSERT_EQ(posted.size(), static_cast<std::size_t>(kUploads));
  for (const Reply& reply : posted) ASSERT_EQ(reply.status, 200) << reply.body.dump();
  const json& media = posted[0].data()["photo"]["media"];
  EXPECT_EQ(media["image_width"], 3800);
  EXPECT_EQ(media["image_height"], 3800);
  const std::string stored = get(media["url"]);
  EXPECT_EQ(scanCount(stored), 1);
  // The same coefficients: decoded, the same pixels.
  const auto form = kwlserver::PictureForm::parse("imageView2/2/w/475/h/475");
  const auto fromStored = kwlserver::PhotoImages::derived(stored, form);
  ASSERT_TRUE(fromStored);
  EXPECT_TRUE(fromStored == kwlserver::PhotoImages::derived(jpeg, form));
}

}  // namespace
}  // namespace servertest

namespace servertest {
namespace {

// What one user may add is bounded: 40 photo comments a minute and 20 posts an hour; the
// next is refused with 429 and a message the user can read, others are not held by it, and
// the next window takes them again.
TEST_F(PhotoTest, OneUsersCommentsAndPostsAreBoundedPerWindow) {
  const auto author = signInByPhone("13800138021");
  const auto commenter = signInByPhone("13800138022");
  const auto other = signInByPhone("13800138023");
  const std::string jpeg = cameraJpeg(folder_.path(), 16, 16);
  const auto post = [&](const SignedInUser& who) { return upload("uploadPhoto", who, {{"description", "d"}}, jpeg); };
  const Reply first = post(author);
  ASSERT_EQ(first.status, 200) << first.body.dump();
  const auto photo = first.data()["photo"]["id"].get<std::int64_t>();
  const auto comment = [&](const SignedInUser& who) {
    return call(who, "commentOnPhoto", {{"photo_id", photo}, {"body", "好看"}});
  };
  struct Case {
    const char* what;
    int allowed;
    std::function<Reply()> send;
    const char* code;
    const char* message;
    std::int64_t windowMs;
    std::function<Reply()> others;
  };
  const std::vector<Case> cases = {
      {"comments", 40, [&] { return comment(commenter); }, "too_many_comments", "评论过于频繁，请稍后再试", 60'000,
       [&] { return comment(other); }},
      {"posts", 19, [&] { return post(author); }, "too_many_photos", "发布过于频繁，请稍后再试", 3'600'000,
       [&] { return post(other); }},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < c.allowed; ++i) ASSERT_EQ(c.send().status, 200) << c.what << " " << i;
    const Reply refused = c.send();
    EXPECT_EQ(refused.status, 429) << c.what;
    EXPECT_EQ(refused.errorCode(), c.code) << c.what;
    EXPECT_EQ(refused.errorMessage(), c.message) << c.what;
    EXPECT_EQ(c.others().status, 200) << c.what << ": another user's are not held";
    advanceMs(c.windowMs);
    EXPECT_EQ(c.send().status, 200) << c.what << ": the next window";
  }
  // Refused comments were not kept.
  EXPECT_EQ(call(author, "openPhoto", {{"photo_id", photo}}).data()["photo"]["n_comments"], 40 + 1 + 1);
}

// The feeds only read: they are answered on a snapshot while a writer holds the database's
// lock (here one waiting for a write lock that another connection holds), not after it. The
// server's database says when its writer begins to wait; a thread that sleeps beside the test
// (as a sanitizer's or a library's own may) changes nothing.
TEST_F(PhotoTest, TheFeedsAreAnsweredWhileAWriterHoldsTheLock) {
  const auto author = signInByPhone("13800138031");
  const Reply posted = upload("uploadPhoto", author, {{"description", "d"}}, cameraJpeg(folder_.path(), 16, 16));
  ASSERT_EQ(posted.status, 200);
  const auto photo = posted.data()["photo"]["id"].get<std::int64_t>();
  struct Sleeper {
    std::atomic<bool> done{false};
    std::thread thread{[this] {
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }};
    ~Sleeper() {
      done = true;
      thread.join();
    }
  } sleeper;
  kwlserver::Database& server = *app().database();
  const std::uint64_t before = server.writerWaits();
  std::string error;
  auto db = kwlserver::Database::open(app().databasePath(), &error);
  ASSERT_TRUE(db) << error;
  db->exec("BEGIN IMMEDIATE");
  auto writer = std::async(std::launch::async, [&] { return call(author, "likePhoto", {{"photo_id", photo}}); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server.writerWaits() == before && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_GT(server.writerWaits(), before) << "the writer never came to wait";
  for (const char* feed : {"getPopularPhotos", "getPhotosWithComments"}) {
    const Reply page = call(author, feed);
    EXPECT_EQ(page.status, 200) << feed;
    EXPECT_EQ(page.data()["photos"].size(), 1u) << feed;
    EXPECT_EQ(writer.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << feed << " waited for the writer";
  }
  db->exec("COMMIT");
  writer.get();
}

// The feeds read through indexes: the photos a user commented on from the comments by
// author (not every comment of every photo), the popular ones in the order of their score
// (not every live photo sorted for each page).
TEST_F(PhotoTest, TheFeedsReadThroughIndexes) {
  std::string error;
  auto db = kwlserver::Database::open(app().databasePath(), &error);
  ASSERT_TRUE(db) << error;
  for (const auto& [sql, index] : std::vector<std::pair<std::string, std::string>>{
           {"SELECT id FROM photos WHERE deleted_ms > 5 AND (user_id = 1 OR user_id IN (SELECT followee_id FROM "
            "follows WHERE follower_id = 1) OR id IN (SELECT photo_id FROM photo_comments WHERE user_id = 1)) "
            "ORDER BY id DESC LIMIT 21 OFFSET 0",
            "photo_comments_by_user"},
           {"SELECT id FROM photos WHERE deleted_ms > 5 ORDER BY (n_likes + n_comments * 3 + n_watched) DESC, id "
            "DESC LIMIT 21 OFFSET 0",
            "photos_by_popularity"}}) {
    std::string plan;
    for (const auto& row : db->query("EXPLAIN QUERY PLAN " + sql)) plan += row.text(3) + "\n";
    EXPECT_NE(plan.find("INDEX " + index), std::string::npos) << sql << "\n" << plan;
    EXPECT_EQ(plan.find("SCAN photo_comments"), std::string::npos) << "every comment stepped over:\n" << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << "every live photo sorted:\n" << plan;
  }
}

}  // namespace
}  // namespace servertest
