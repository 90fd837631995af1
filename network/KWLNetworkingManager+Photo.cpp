/*
 * Builds the photo requests from the shared call helpers and turns their replies into models. Both
 * feeds pass through photoPage, and openPhotoByID does the same step for a single photo, so that a
 * photo has its thumbnail URL before a subscriber sees it. The comment, like, flag and delete
 * calls skip that step, since they yield no photo.
 */
#include "network/KWLNetworkingManager+Photo.h"

#include "app/core/KWLPhoto+KWLAdditions.h"
#include "models/photos/KWLPhoto.h"
#include "models/photos/KWLPhotoComment.h"
#include "network/KWLFeatureCall.h"

using foundation::Value;
using namespace kwl_feature;
using Self = KWLNetworkingManagerPhoto;

namespace {

Value photoIDBody(std::int64_t photoID) { return Value{{"photo_id", photoID}}; }

rx::Signal<KWLPhotoPage> photoPage(std::string_view path, const Self::NextURL& next) {
  return page<KWLPhoto>(path, next, nullptr, "data.photos").map([](KWLPhotoPage result) {
    // The list holds shared pointers, so setting the URL on each photo changes the very objects
    // returned in the page. Element 1 of the tuple is the photo list, element 0 the next URL.
    for (const auto& photo : std::get<1>(result)) kwl_generateThumbnailURL(*photo);
    return result;
  });
}

}  // namespace

rx::Signal<KWLPhotoPage> Self::fetchPopularPhotosWithNextURLPath(const NextURL& next) {
  return photoPage("/api/v4/getPopularPhotos", next);
}

rx::Signal<KWLPhotoPage> Self::fetchPhotosWithCommentsNextURLPath(const NextURL& next) {
  return photoPage("/api/v4/getPhotosWithComments", next);
}

rx::Signal<KWLPhotoCommentPage> Self::fetchPhotoCommentsByID(std::int64_t photoID, const std::string& order,
                                                             const NextURL& next) {
  return page<KWLPhotoComment>("/api/v4/getPhotoComments", next, Value{{"photo_id", photoID}, {"order_dir", order}},
                               "data.photo_comments");
}

rx::Signal<std::shared_ptr<KWLPhoto>> Self::openPhotoByID(std::int64_t photoID) {
  return model<KWLPhoto>("/api/v4/openPhoto", photoIDBody(photoID), "data.photo")
      .map([](std::shared_ptr<KWLPhoto> photo) {
        // A reply without a photo yields a null pointer, which is passed on as the value and must
        // not be dereferenced here.
        if (photo) kwl_generateThumbnailURL(*photo);
        return photo;
      });
}

rx::Signal<Value> Self::likePhotoByID(std::int64_t photoID, const Value& colorNumber) {
  // A discarded value is what a failed parse leaves and is not valid JSON to send, so "color_no"
  // goes as null in its place.
  return post("/api/v4/likePhoto",
              Value{{"photo_id", photoID}, {"color_no", colorNumber.is_discarded() ? Value() : colorNumber}})
      .map([](const net::HttpReply& r) { return rawAt(r, "meta.success"); });
}

rx::Signal<std::shared_ptr<KWLPhotoComment>> Self::commentOnPhotoByID(std::int64_t photoID, const std::string& body) {
  return model<KWLPhotoComment>("/api/v4/commentOnPhoto", Value{{"photo_id", photoID}, {"body", body}},
                                "data.photo_comment");
}

rx::Signal<bool> Self::flagPhotoByID(std::int64_t photoID) {
  return acknowledged("/api/v4/flagPhoto", photoIDBody(photoID));
}

rx::Signal<bool> Self::deletePhotoByID(std::int64_t photoID) {
  return acknowledged("/api/v4/deletePhoto", photoIDBody(photoID));
}
