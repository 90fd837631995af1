#pragma once
// Photo posts: uploading a post or an avatar (multipart, JPEG only; the picture is read
// within PhotoImages' bounds once the operation has let go of the database's lock, two at
// once, one a user and one a client address, and stored in one scan), the feeds of posts
// (popular, with comments), opening, liking, commenting, deleting and reporting a post.
// A post is destroyed six hours after it was published: from then on it is in no feed,
// no operation finds it and its picture is not served; the sweep that every photo
// operation and picture request runs first deletes its row, comments, reports and file.
// Pictures are served, with the image service's copies (DerivedPictures), under
// /uploads/photos/.
#include <cstdint>
#include <string>

namespace httplib {
class Server;
}

namespace kwlserver {

class ApiRouter;
class DerivedPictures;
struct ServerContext;

class PhotoOperations {
 public:
  static constexpr long long kLifetimeMs = 6LL * 3600 * 1000;
  static constexpr long long kWillDestructMs = 30LL * 60 * 1000;  // the last half hour
  static constexpr std::size_t kMaxCommentCharacters = 500;
  static constexpr std::size_t kMaxDescriptionCharacters = 500;

  static void addTo(ApiRouter& router);
  static void mount(httplib::Server& http, ServerContext& server, DerivedPictures& pictures);
  // Removes the posts whose destroy time has come, the oldest kSweptAtOnce of them: their
  // rows, comments, reports and pictures. The caller holds the database's writer (or a
  // reading, which a delete hands over).
  static constexpr int kSweptAtOnce = 64;
  static void sweepExpired(ServerContext& server, std::int64_t nowMs);
  // At a start, before any request: removes the files of the upload folder's photos/ that no
  // row names (no photo, no user's avatar), such as an avatar replaced by an address sent with
  // updateMe or a file a stop cut off before its row was written, and writes left half done.
  // Only files of the stored names' form are looked at. The caller holds the database's lock.
  // Answers how many were removed.
  static int removeUnnamedFiles(ServerContext& server);
};

}  // namespace kwlserver
