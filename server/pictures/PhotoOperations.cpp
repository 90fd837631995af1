#include "server/pictures/PhotoOperations.h"

#include <sys/stat.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/ListPage.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/RateCounters.h"
#include "server/core/ReplyViews.h"
#include "server/core/Secrets.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/core/UserStore.h"
#include "server/core/VerificationCodeStore.h"
#include "server/core/VerificationFiles.h"
#include "server/pictures/DerivedPictures.h"
#include "server/pictures/PhotoImages.h"

namespace kwlserver {

using json = nlohmann::json;

namespace {

constexpr const char* kLog = "photos";
constexpr std::size_t kNameBytes = 16;
constexpr std::int64_t kMinuteMs = 60 * 1000;
// What one user may add in a while: comments on photos (a line every second and a half, as
// in the rooms) and photo posts (each lives six hours, so a user has at most 120 live).
constexpr RateLimit kCommentsPerMinute{40, kMinuteMs};
constexpr RateLimit kPhotosPerHour{20, 60 * kMinuteMs};

struct PhotoRow {
  std::int64_t id = 0, userId = 0, width = 0, height = 0, createdMs = 0, deletedMs = 0;
  std::int64_t likes = 0, watched = 0, comments = 0, unread = 0;
  std::string fileName, description;
  std::optional<std::string> locationText;
};

constexpr const char* kPhotoColumns =
    "id, user_id, file_name, width, height, description, location_text, created_ms, deleted_ms, n_likes, n_watched, "
    "n_comments, n_author_unread_comments";

PhotoRow readPhoto(const SqlRow& r) {
  PhotoRow p;
  p.id = r.integer(0);
  p.userId = r.integer(1);
  p.fileName = r.text(2);
  p.width = r.integer(3);
  p.height = r.integer(4);
  p.description = r.text(5);
  p.locationText = r.optionalText(6);
  p.createdMs = r.integer(7);
  p.deletedMs = r.integer(8);
  p.likes = r.integer(9);
  p.watched = r.integer(10);
  p.comments = r.integer(11);
  p.unread = r.integer(12);
  return p;
}

std::string photoUrl(const ServerContext& s, const std::string& name) { return s.publicOrigin + "/uploads/photos/" + name; }

bool isStoredName(const std::string& name) {
  static const std::regex form(R"(^[0-9a-f]{32}\.jpg$)");
  return std::regex_match(name, form);
}

}  // namespace

void PhotoOperations::sweepExpired(ServerContext& s, std::int64_t nowMs) {
  // Cheap when nothing has expired (the index on deleted_ms answers), so every photo
  // operation and picture request may call it; inside a reading the first delete hands the
  // operation to the writer, which sweeps. One call removes kSweptAtOnce posts at most, so
  // that a backlog (a day's posts reaching their time together, or the posts due while the
  // server was down) never holds the writer's lock for all of them: the next calls take the
  // rest, and a post due but not yet swept is already gone to every reader (they ask for
  // deleted_ms after now).
  if (!s.db.queryOne("SELECT 1 FROM photos WHERE deleted_ms <= ? LIMIT 1", {nowMs})) return;
  for (const auto& r : s.db.query("SELECT id, file_name FROM photos WHERE deleted_ms <= ? ORDER BY deleted_ms LIMIT ?",
                                  {nowMs, std::int64_t{kSweptAtOnce}})) {
    const std::int64_t id = r.integer(0);
    const std::string name = r.text(1);
    s.db.run("DELETE FROM photo_comments WHERE photo_id = ?", {id});
    s.db.run("DELETE FROM photo_flags WHERE photo_id = ?", {id});
    s.db.run("DELETE FROM photos WHERE id = ?", {id});
    if (!s.uploadDir.empty() && isStoredName(name)) {
      std::error_code ec;
      std::filesystem::remove(s.uploadDir + "/photos/" + name, ec);
    }
    s.log.info(kLog, "photo " + std::to_string(id) + " reached its destroy time and was removed");
  }
}

namespace {

std::optional<PhotoRow> livePhoto(ServerContext& s, std::int64_t id, std::int64_t nowMs) {
  PhotoOperations::sweepExpired(s, nowMs);
  auto row = s.db.queryOne(std::string("SELECT ") + kPhotoColumns + " FROM photos WHERE id = ? AND deleted_ms > ?",
                           {id, nowMs});
  if (!row) return std::nullopt;
  return readPhoto(*row);
}

json commentView(ServerContext& s, const SqlRow& r) {
  return {{"id", r.integer(0)},
          {"photo_id", r.integer(1)},
          {"user", ReplyViews::commentUser(s, r.integer(2))},
          {"body", r.text(3)},
          {"created_on", ReplyViews::serverDate(r.integer(4))}};
}

constexpr const char* kCommentColumns = "id, photo_id, user_id, body, created_ms";

json photoView(OperationContext& c, const PhotoRow& p) {
  json newest = json::array();
  for (const auto& r : c.server.db.query(std::string("SELECT ") + kCommentColumns +
                                             " FROM photo_comments WHERE photo_id = ? ORDER BY id DESC LIMIT 3",
                                         {p.id})) {
    newest.push_back(commentView(c.server, r));
  }
  json permissions = json::array();
  if (c.userId && *c.userId == p.userId) permissions.push_back("delete_photo");
  const std::int64_t left = p.deletedMs - c.nowMs;
  return {{"id", p.id},
          {"user", ReplyViews::user(c.server, p.userId, c.userId)},
          {"media",
           {{"id", p.id}, {"url", photoUrl(c.server, p.fileName)}, {"image_width", p.width}, {"image_height", p.height},
            {"mime_type", "image/jpeg"}}},
          {"location_text", p.locationText ? json(*p.locationText) : json(nullptr)},
          {"description", p.description},
          {"user_permissions", permissions},
          {"n_comments", p.comments},
          {"n_likes", p.likes},
          {"n_watched", p.watched},
          {"n_author_unread_comments", c.userId && *c.userId == p.userId ? p.unread : 0},
          {"created_on", ReplyViews::serverDate(p.createdMs)},
          {"deleted_on", ReplyViews::serverDate(p.deletedMs)},
          {"state", left <= PhotoOperations::kWillDestructMs ? "will_destruct" : "normal"},
          {"newest_comments", newest}};
}

// Reading an upload's picture costs up to about a second of a core (PhotoImages.h), so it
// runs once the operation has let go of the database's lock, and at most kChecksAtOnce at
// once, one for each user and one for each client (address, an IPv6 one by its /64): another
// is refused at once (503) rather than left waiting, so that one client's accounts never
// hold every turn.
constexpr std::size_t kChecksAtOnce = 2;

class UploadChecks {
 public:
  // Taken while it lives, when there is room for `user` from `client`.
  class Turn {
   public:
    Turn(UploadChecks& checks, std::int64_t user, std::string client)
        : checks_(checks), user_(user), client_(std::move(client)) {
      std::lock_guard lock(checks_.mutex_);
      taken_ = checks_.users_.size() < kChecksAtOnce && !checks_.users_.count(user_) && !checks_.clients_.count(client_);
      if (!taken_) return;
      checks_.users_.insert(user_);
      checks_.clients_.insert(client_);
    }
    ~Turn() {
      if (!taken_) return;
      std::lock_guard lock(checks_.mutex_);
      checks_.users_.erase(user_);
      checks_.clients_.erase(client_);
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    bool taken() const { return taken_; }

   private:
    UploadChecks& checks_;
    const std::int64_t user_;
    const std::string client_;
    bool taken_ = false;
  };

 private:
  std::mutex mutex_;
  std::set<std::int64_t> users_;     // reading a picture now
  std::set<std::string> clients_;    // the same, by client
};

// The file part of a multipart request, before anything is read of it: a refusal for a
// missing or oversized one, else its bytes.
std::optional<ApiReply> uploadedFile(const OperationContext& c, std::shared_ptr<const std::string>* bytes) {
  if (!c.files) return ApiReply::error(400, "not_multipart", "the picture is sent as multipart/form-data");
  auto it = c.files->find("file");
  if (it == c.files->end() || it->second.content.empty()) return ApiReply::error(400, "missing_file", "the picture is missing");
  if (it->second.content.size() > c.server.config.maxUploadBytes) {
    return ApiReply::error(413, "photo_too_large", "the picture is too large");
  }
  *bytes = std::make_shared<const std::string>(it->second.content);
  return std::nullopt;
}

// The picture checked and made ready to store (PhotoImages::forStorage), without the
// database's lock; a refusal says why, naming the limit a picture is beyond.
std::optional<ApiReply> readPicture(UploadChecks& checks, std::int64_t user, const std::string& client,
                                    const std::string& bytes, StoredPicture* stored) {
  UploadChecks::Turn turn(checks, user, client);
  if (!turn.taken()) {
    return ApiReply::error(503, "server_busy", "other pictures are being read; send this one again in a moment");
  }
  PictureRefusal refusal;
  auto picture = PhotoImages::forStorage(bytes, &refusal);
  if (!picture) {
    if (refusal.kind == PictureRefusal::Kind::beyondLimit) {
      return ApiReply::error(413, "photo_too_large", "the picture is too large to read: " + refusal.why);
    }
    return ApiReply::error(400, "not_jpeg", "the picture is not a JPEG image that can be read");
  }
  *stored = std::move(*picture);
  return std::nullopt;
}

void removeStored(ServerContext& s, const std::string& name) {
  std::error_code ec;
  if (!s.uploadDir.empty() && isStoredName(name)) std::filesystem::remove(s.uploadDir + "/photos/" + name, ec);
}

// The stored file an avatar's address names ("<origin>/uploads/photos/<name>"), if it names one.
std::optional<std::string> storedNameOf(const std::optional<std::string>& url) {
  static const std::string kPath = "/uploads/photos/";
  if (!url || url->size() < kPath.size()) return std::nullopt;
  const auto at = url->rfind(kPath);
  if (at == std::string::npos) return std::nullopt;
  std::string name = url->substr(at + kPath.size());
  if (!isStoredName(name)) return std::nullopt;
  return name;
}

std::int64_t storedBytes(ServerContext& s, const std::string& name) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(s.uploadDir + "/photos/" + name, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

// The user's share of the upload folder: the files of the live photos and of the avatar
// (unless it is being replaced). Called under the database's lock.
std::int64_t uploadedBytes(ServerContext& s, std::int64_t user, std::int64_t nowMs, bool withAvatar) {
  std::int64_t total = 0;
  for (const auto& r : s.db.query("SELECT file_name FROM photos WHERE user_id = ? AND deleted_ms > ?", {user, nowMs})) {
    total += storedBytes(s, r.text(0));
  }
  if (withAvatar) {
    if (auto u = s.users.find(user)) {
      if (auto name = storedNameOf(u->avatarUrl)) total += storedBytes(s, *name);
    }
  }
  return total;
}

std::optional<ApiReply> overQuota(ServerContext& s, std::int64_t user, std::int64_t nowMs, std::int64_t adding,
                                  bool replacingAvatar) {
  const std::int64_t quota = s.config.uploadQuotaBytes;
  const std::int64_t used = uploadedBytes(s, user, nowMs, !replacingAvatar);
  if (used + adding <= quota) return std::nullopt;
  constexpr std::int64_t kMiB = 1 << 20;
  return ApiReply::error(413, "upload_quota_exceeded",
                         "your pictures take " + std::to_string((used + kMiB - 1) / kMiB) + " MB of the " +
                             std::to_string(quota / kMiB) + " MB each user may keep; this one (" +
                             std::to_string((adding + kMiB - 1) / kMiB) +
                             " MB) does not fit: delete photos or wait until they expire");
}

// The file an avatar no longer named may go once no row names it: no photo, and no other
// user's avatar (an address may be copied into a profile by hand).
bool namedElsewhere(ServerContext& s, const std::string& name, std::int64_t user) {
  if (s.db.queryOne("SELECT 1 FROM photos WHERE file_name = ? LIMIT 1", {name})) return true;
  return s.db
      .queryOne("SELECT 1 FROM users WHERE id != ? AND avatar_url IS NOT NULL AND substr(avatar_url, -?) = ? LIMIT 1",
                {user, static_cast<std::int64_t>(name.size() + 1), "/" + name})
      .has_value();
}

// Stores the bytes under a new random name in photos/; the name, or nullopt.
std::optional<std::string> storePicture(ServerContext& s, const std::string& bytes) {
  if (s.uploadDir.empty()) return std::nullopt;
  const std::string folder = s.uploadDir + "/photos";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  ::chmod(s.uploadDir.c_str(), 0700);
  ::chmod(folder.c_str(), 0700);
  const std::string name = Secrets::randomHex(kNameBytes) + ".jpg";
  if (!VerificationFiles::writePrivateFile(folder + "/" + name, bytes)) return std::nullopt;
  return name;
}

std::string locationText(const json& params) {
  std::string text;
  for (const char* key : {"location_country", "location_state", "location_city"}) {
    auto part = Params::trimmed(Params::text(params, key).value_or(""));
    if (part.empty() || Params::characters(part) > 40) continue;
    if (!text.empty() && text.find(part) != std::string::npos) continue;
    text += text.empty() ? part : " " + part;
  }
  return text;
}

// A page of live photos in `order`; `filter` is fixed SQL text whose parameters, in order,
// are `filterParameters`.
ApiReply photoPage(OperationContext& c, const ListOrder& order, const std::string& filter = {},
                   std::vector<SqlValue> filterParameters = {}) {
  PhotoOperations::sweepExpired(c.server, c.nowMs);
  constexpr std::size_t kColumns = 13;  // of kPhotoColumns; the order's keys follow them
  const PageStart start = PageStart::of(c);
  json photos = json::array();
  std::vector<SqlValue> parameters{c.nowMs};
  parameters.insert(parameters.end(), filterParameters.begin(), filterParameters.end());
  std::string sql = std::string("SELECT ") + kPhotoColumns + order.columns() + " FROM photos WHERE deleted_ms > ? " + filter;
  sql += order.after(start, &parameters);
  sql += order.orderAndLimit(start, &parameters);
  auto rows = c.server.db.query(sql, parameters);
  const auto next = order.trim(&rows, kColumns);
  for (const auto& r : rows) photos.push_back(photoView(c, readPhoto(r)));
  return ApiReply::page(json{{"photos", photos}}, nextPagePath(c, next));
}

std::optional<std::int64_t> photoIdParam(OperationContext& c) { return Params::integer(c.params, "photo_id"); }

}  // namespace

void PhotoOperations::addTo(ApiRouter& router) {
  // The operations check the request under the database's lock; the picture is read after
  // it (its reply's afterUnlock), and the lock is taken again, briefly, to keep it.
  auto checks = std::make_shared<UploadChecks>();
  router.add("uploadPhoto", Access::signedInUpload, [checks](OperationContext& c) {
    auto description = Params::text(c.params, "description").value_or("");
    if (Params::characters(description) > kMaxDescriptionCharacters) {
      return ApiReply::badParameter("\"description\" is at most 500 characters");
    }
    std::shared_ptr<const std::string> bytes;
    if (auto refusal = uploadedFile(c, &bytes)) return *refusal;
    if (RateCounters(c.server.db).take("photo_uploads", std::to_string(c.user()), kPhotosPerHour, 1, c.nowMs) < 1) {
      return ApiReply::error(429, "too_many_photos", "发布过于频繁，请稍后再试");
    }
    // Only the place names the user chose to show are kept; coordinates are not stored.
    const std::string place = locationText(c.params);
    ApiReply reply;
    reply.afterUnlock = [&server = c.server, checks, bytes, description, place, user = c.user(), nowMs = c.nowMs,
                         client = VerificationCodeStore::clientOf(c.remoteAddr)] {
      StoredPicture picture;
      if (auto refusal = readPicture(*checks, user, client, *bytes, &picture)) return *refusal;
      auto name = storePicture(server, picture.bytes);
      if (!name) return ApiReply::error(500, "store_failed", "the picture could not be stored; nothing was published");
      return VerificationFiles::record(
          server, "uploadPhoto", user, nowMs,
          [&](OperationContext& locked) {
            if (auto refusal = overQuota(locked.server, user, nowMs, static_cast<std::int64_t>(picture.bytes.size()), false)) {
              return *refusal;
            }
            locked.server.db.run(
                "INSERT INTO photos (user_id, file_name, width, height, description, location_text, created_ms, "
                "deleted_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {user, *name, static_cast<std::int64_t>(picture.size.width),
                 static_cast<std::int64_t>(picture.size.height), description,
                 place.empty() ? SqlValue() : SqlValue(place), nowMs, nowMs + kLifetimeMs});
            const std::int64_t id = locked.server.db.lastInsertId();
            locked.server.log.info(kLog, "user " + std::to_string(user) + " published photo " + std::to_string(id) +
                                             (picture.rewritten ? " (rewritten in one scan)" : ""));
            return ApiReply::ok({{"photo", photoView(locked, *livePhoto(locked.server, id, nowMs))}});
          },
          [&] { removeStored(server, *name); });
    };
    return reply;
  });

  router.add("uploadAvatar", Access::signedInUpload, [checks](OperationContext& c) {
    std::shared_ptr<const std::string> bytes;
    if (auto refusal = uploadedFile(c, &bytes)) return *refusal;
    ApiReply reply;
    reply.afterUnlock = [&server = c.server, checks, bytes, user = c.user(), nowMs = c.nowMs,
                         client = VerificationCodeStore::clientOf(c.remoteAddr)] {
      StoredPicture picture;
      if (auto refusal = readPicture(*checks, user, client, *bytes, &picture)) return *refusal;
      auto name = storePicture(server, picture.bytes);
      if (!name) return ApiReply::error(500, "store_failed", "the picture could not be stored; the avatar is unchanged");
      const std::string url = photoUrl(server, *name);
      std::optional<std::string> replaced;
      ApiReply kept = VerificationFiles::record(
          server, "uploadAvatar", user, nowMs,
          [&](OperationContext& locked) {
            if (auto refusal = overQuota(locked.server, user, nowMs, static_cast<std::int64_t>(picture.bytes.size()), true)) {
              return *refusal;
            }
            if (auto earlier = locked.server.users.find(user)) {
              replaced = storedNameOf(earlier->avatarUrl);
              if (replaced && namedElsewhere(locked.server, *replaced, user)) replaced.reset();
            }
            locked.server.users.setAvatarUrl(user, url);
            locked.server.log.info(kLog, "user " + std::to_string(user) + " changed the avatar");
            return ApiReply::ok({{"media",
                                  {{"url", url},
                                   {"image_width", picture.size.width},
                                   {"image_height", picture.size.height},
                                   {"mime_type", "image/jpeg"}}},
                                 {"me", ReplyViews::me(locked.server, user)}});
          },
          [&] { removeStored(server, *name); });
      // The replaced avatar's file goes once the new address is committed.
      if (kept.status >= 200 && kept.status < 300 && replaced && *replaced != *name) removeStored(server, *replaced);
      return kept;
    };
    return reply;
  });

  router.add("getPopularPhotos", Access::signedIn,
             [](OperationContext& c) {
               static const ListOrder order({{"(n_likes + n_comments * 3 + n_watched)", true}, {"id", true}});
               return photoPage(c, order);
             });
  router.add("getPhotosWithComments", Access::signedIn,
             [](OperationContext& c) {
               // The following feed's photos: those of the people the user follows, the
               // user's own, and those the user commented on; newest first.
               const std::int64_t me = c.user();
               static const ListOrder order({{"id", true}});
               return photoPage(c, order,
                                "AND (user_id = ? OR user_id IN (SELECT followee_id FROM follows WHERE follower_id = ?) "
                                "OR id IN (SELECT photo_id FROM photo_comments WHERE user_id = ?))",
                                {me, me, me});
             });
  // The feeds only read (a photo past its destroy time hands them to the writer to sweep).
  router.markReading("getPopularPhotos");
  router.markReading("getPhotosWithComments");

  router.add("openPhoto", Access::signedIn, [](OperationContext& c) {
    auto id = photoIdParam(c);
    if (!id) return ApiReply::badParameter("\"photo_id\" is required");
    auto photo = livePhoto(c.server, *id, c.nowMs);
    if (!photo) return ApiReply::notFound("photo");
    c.server.db.run("UPDATE photos SET n_watched = n_watched + 1 WHERE id = ?", {*id});
    if (photo->userId == c.user()) c.server.db.run("UPDATE photos SET n_author_unread_comments = 0 WHERE id = ?", {*id});
    return ApiReply::ok({{"photo", photoView(c, *livePhoto(c.server, *id, c.nowMs))}});
  });

  router.add("likePhoto", Access::signedIn, [](OperationContext& c) {
    auto id = photoIdParam(c);
    if (!id) return ApiReply::badParameter("\"photo_id\" is required");
    if (!livePhoto(c.server, *id, c.nowMs)) return ApiReply::notFound("photo");
    c.server.db.run("UPDATE photos SET n_likes = n_likes + 1 WHERE id = ?", {*id});
    return ApiReply::ok(json::object(), {{"success", true}});
  });

  router.add("getPhotoComments", Access::signedIn, [](OperationContext& c) {
    auto id = photoIdParam(c);
    if (!id) return ApiReply::badParameter("\"photo_id\" is required");
    if (!livePhoto(c.server, *id, c.nowMs)) return ApiReply::notFound("photo");
    const bool ascending = Params::text(c.params, "order_dir").value_or("desc") == "asc";
    static const ListOrder oldestFirst({{"id", false}});
    static const ListOrder newestFirst({{"id", true}});
    const ListOrder& order = ascending ? oldestFirst : newestFirst;
    const PageStart start = PageStart::of(c);
    std::vector<SqlValue> parameters{*id};
    std::string sql = std::string("SELECT ") + kCommentColumns + " FROM photo_comments WHERE photo_id = ?" +
                      order.after(start, &parameters);
    sql += order.orderAndLimit(start, &parameters);
    auto rows = c.server.db.query(sql, parameters);
    const auto next = order.trim(&rows, 0);  // the key is the comment's id, column 0
    json comments = json::array();
    for (const auto& r : rows) comments.push_back(commentView(c.server, r));
    return ApiReply::page(json{{"photo_comments", comments}}, nextPagePath(c, next));
  });

  router.add("commentOnPhoto", Access::signedIn, [](OperationContext& c) {
    auto id = photoIdParam(c);
    if (!id) return ApiReply::badParameter("\"photo_id\" is required");
    const std::string body = Params::text(c.params, "body").value_or("");
    if (Params::trimmed(body).empty()) return ApiReply::badParameter("\"body\" is empty");
    if (Params::characters(body) > kMaxCommentCharacters) return ApiReply::badParameter("\"body\" is at most 500 characters");
    auto photo = livePhoto(c.server, *id, c.nowMs);
    if (!photo) return ApiReply::notFound("photo");
    if (RateCounters(c.server.db).take("photo_comments", std::to_string(c.user()), kCommentsPerMinute, 1, c.nowMs) < 1) {
      return ApiReply::error(429, "too_many_comments", "评论过于频繁，请稍后再试");
    }
    c.server.db.run("INSERT INTO photo_comments (photo_id, user_id, body, created_ms) VALUES (?, ?, ?, ?)",
                    {*id, c.user(), body, c.nowMs});
    const std::int64_t commentId = c.server.db.lastInsertId();
    c.server.db.run("UPDATE photos SET n_comments = n_comments + 1, n_author_unread_comments = n_author_unread_comments + ? "
                    "WHERE id = ?",
                    {static_cast<std::int64_t>(photo->userId == c.user() ? 0 : 1), *id});
    auto row = c.server.db.queryOne(std::string("SELECT ") + kCommentColumns + " FROM photo_comments WHERE id = ?", {commentId});
    return ApiReply::ok({{"photo_comment", commentView(c.server, *row)}});
  });

  router.add("deletePhoto", Access::signedIn, [](OperationContext& c) {
    auto id = photoIdParam(c);
    if (!id) return ApiReply::badParameter("\"photo_id\" is required");
    auto photo = livePhoto(c.server, *id, c.nowMs);
    if (!photo) return ApiReply::notFound("photo");
    if (photo->userId != c.user()) return ApiReply::forbidden("only the author may delete a photo");
    c.server.db.run("DELETE FROM photo_comments WHERE photo_id = ?", {*id});
    c.server.db.run("DELETE FROM photos WHERE id = ?", {*id});
    if (!c.server.uploadDir.empty() && isStoredName(photo->fileName)) {
      std::error_code ec;
      std::filesystem::remove(c.server.uploadDir + "/photos/" + photo->fileName, ec);
    }
    return ApiReply::ok(json::object(), {{"success", true}});
  });

  router.add("flagPhoto", Access::signedIn, [](OperationContext& c) {
    auto id = photoIdParam(c);
    if (!id) return ApiReply::badParameter("\"photo_id\" is required");
    if (!livePhoto(c.server, *id, c.nowMs)) return ApiReply::notFound("photo");
    std::string reason = Params::trimmed(Params::text(c.params, "reason").value_or(""));
    if (Params::characters(reason) > 200) reason.clear();
    c.server.db.run("INSERT OR REPLACE INTO photo_flags (photo_id, user_id, reason, created_ms) VALUES (?, ?, ?, ?)",
                    {*id, c.user(), reason, c.nowMs});
    c.server.log.info(kLog, "photo " + std::to_string(*id) + " was reported");
    return ApiReply::ok(json::object(), {{"success", true}});
  });
}

void PhotoOperations::mount(httplib::Server& http, ServerContext& server, DerivedPictures& pictures) {
  http.Get(R"(/uploads/photos/([0-9a-f]{32}\.jpg))", [&server, &pictures](const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.matches[1];
    const std::string uploadDir = server.uploadDir;
    if (uploadDir.empty() || !isStoredName(name)) {
      response.status = 404;
      return;
    }
    {
      // A post's picture lives as long as the post: from its destroy time on it is gone,
      // with its scaled copies, and the sweep removes its file and row. A picture without a
      // post (an avatar) is served as it is. A snapshot says whether any post is due; only
      // then is the database's lock taken, to sweep (a writer holding it long never holds
      // the pictures up).
      const std::int64_t nowMs = server.nowMs();
      bool due = true;
      {
        Database::Reading reading(server.db);
        if (reading.active()) due = server.db.queryOne("SELECT 1 FROM photos WHERE deleted_ms <= ? LIMIT 1", {nowMs}).has_value();
      }
      if (due) {
        std::lock_guard lock(server.db.mutex());
        sweepExpired(server, nowMs);
        if (server.db.queryOne("SELECT 1 FROM photos WHERE file_name = ? AND deleted_ms <= ?", {name, nowMs})) {
          response.status = 404;
          return;
        }
      }
    }
    // "?imageView2/1/w/186/h/330/format/jpg": the query is the whole text after "?".
    std::string query;
    if (auto at = request.target.find('?'); at != std::string::npos) query = request.target.substr(at + 1);
    pictures.answer(uploadDir + "/photos/" + name, query, VerificationCodeStore::clientOf(request.remote_addr), response);
  });
}

int PhotoOperations::removeUnnamedFiles(ServerContext& s) {
  if (s.uploadDir.empty()) return 0;
  std::set<std::string> named;
  for (const auto& r : s.db.query("SELECT file_name FROM photos")) named.insert(r.text(0));
  for (const auto& r : s.db.query("SELECT avatar_url FROM users WHERE avatar_url LIKE '%/uploads/photos/%'")) {
    if (auto name = storedNameOf(r.optionalText(0))) named.insert(*name);
  }
  int removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(s.uploadDir + "/photos", ec)) {
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    const std::string name = entry.path().filename().string();
    const bool part = name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0 &&
                      isStoredName(name.substr(0, name.size() - 5));
    if (!part && (!isStoredName(name) || named.count(name) > 0)) continue;
    std::error_code removeError;
    if (std::filesystem::remove(entry.path(), removeError)) ++removed;
  }
  if (removed > 0) s.log.info(kLog, "removed " + std::to_string(removed) + " picture files no row names");
  return removed;
}

}  // namespace kwlserver
