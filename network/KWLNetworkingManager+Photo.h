#pragma once
// The server's operations on photo posts: the two photo feeds, opening, liking,
// commenting, reporting and deleting a photo, and the pages of a photo's comments.
// Every photo yielded has its thumbnail URL set already. Uploading a photo is the API
// client's multipart upload, not here.
//
// Each returns a cold signal of one signed POST that yields one value and completes, or
// fails with the API client's error after its 401 rule; list calls page with the next URL
// (see KWLNetworkingManager+User.h).
//
// Threads: main queue only; values arrive there.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/rx/Signal.h"

class KWLPhoto;
class KWLPhotoComment;

// (next URL, data.photos)
using KWLPhotoPage = std::tuple<std::string, std::vector<std::shared_ptr<KWLPhoto>>>;
// (next URL, data.photo_comments)
using KWLPhotoCommentPage = std::tuple<std::string, std::vector<std::shared_ptr<KWLPhotoComment>>>;

class KWLNetworkingManagerPhoto {
 public:
  using NextURL = std::optional<std::string>;

  static rx::Signal<KWLPhotoPage> fetchPopularPhotosWithNextURLPath(const NextURL& nextURLPath);
  static rx::Signal<KWLPhotoPage> fetchPhotosWithCommentsNextURLPath(const NextURL& nextURLPath);
  // "order_dir" is the order text as given.
  static rx::Signal<KWLPhotoCommentPage> fetchPhotoCommentsByID(std::int64_t photoID, const std::string& order,
                                                                const NextURL& nextURLPath);
  static rx::Signal<std::shared_ptr<KWLPhoto>> openPhotoByID(std::int64_t photoID);
  // Yields meta.success as sent (JSON null when missing).
  static rx::Signal<foundation::Value> likePhotoByID(std::int64_t photoID, const foundation::Value& colorNumber);
  // Yields the new comment (data.photo_comment).
  static rx::Signal<std::shared_ptr<KWLPhotoComment>> commentOnPhotoByID(std::int64_t photoID, const std::string& body);
  static rx::Signal<bool> flagPhotoByID(std::int64_t photoID);
  static rx::Signal<bool> deletePhotoByID(std::int64_t photoID);
};
