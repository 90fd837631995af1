// The photo calls against the fake API server: path, body and mapped value of every call,
// and the thumbnails every yielded photo carries.
#include <gtest/gtest.h>
#include "platform/foundation/Json.h"

#include "app/core/KWLPhoto+KWLAdditions.h"
#include "models/photos/KWLPhoto.h"
#include "models/photos/KWLPhotoComment.h"
#include "network/KWLNetworkingManager+Photo.h"
#include "platform/ui/Screen.h"
#include "tests/network/FeatureCallTestSupport.h"

namespace {

using foundation::Value;
using kwltest::CallCase;
using kwltest::described;
using kwltest::FakeReply;
using kwltest::FeatureCallTest;
using kwltest::kAck;
using P = KWLNetworkingManagerPhoto;

constexpr const char* kEnd = KWLNetworkNextURLServerEmpty;

TEST_F(FeatureCallTest, PhotoCallsSendTheirFieldsAndMapTheirReplies) {
  const char* comments = R"({"meta":{"next_url":"/api/v4/getPhotoComments?page=3"},
      "data":{"photo_comments":[{"id":1,"body":"a"},{"id":2,"body":"b"}]}})";
  std::vector<CallCase> cases = {
      {"popular", described([] { return P::fetchPopularPhotosWithNextURLPath(std::nullopt); }),
       "/api/v4/getPopularPhotos", Value::object(),
       R"({"meta":{"next_url":"/api/v4/getPopularPhotos?page=2"},"data":{"photos":[{"id":1,"state":"destructing"}]}})",
       Value::array({"/api/v4/getPopularPhotos?page=2", {{{"id", 1}, {"state", "destructing"}}}})},
      {"with comments, no next URL", described([] { return P::fetchPhotosWithCommentsNextURLPath(std::nullopt); }),
       "/api/v4/getPhotosWithComments", Value::object(), R"({"meta":{},"data":{"photos":[]}})",
       Value::array({kEnd, Value::array()})},
      {"comments, next page sends the fields again",
       described([] { return P::fetchPhotoCommentsByID(5, "desc", "/api/v4/getPhotoComments?page=2"); }),
       "/api/v4/getPhotoComments?page=2", {{"photo_id", 5}, {"order_dir", "desc"}}, comments,
       Value::array({"/api/v4/getPhotoComments?page=3", {{{"id", 1}, {"body", "a"}}, {{"id", 2}, {"body", "b"}}}})},
      {"open", described([] { return P::openPhotoByID(5); }), "/api/v4/openPhoto", {{"photo_id", 5}},
       R"({"meta":{},"data":{"photo":{"id":5,"n_likes":3}}})", {{"id", 5}, {"n_likes", 3}}},
      {"like", described([] { return P::likePhotoByID(5, 2); }), "/api/v4/likePhoto",
       {{"photo_id", 5}, {"color_no", 2}}, R"({"meta":{"success":true},"data":{}})", true},
      {"like, no success member", described([] { return P::likePhotoByID(5, "red"); }), "/api/v4/likePhoto",
       {{"photo_id", 5}, {"color_no", "red"}}, kAck, nullptr},
      {"comment", described([] { return P::commentOnPhotoByID(5, "nice"); }), "/api/v4/commentOnPhoto",
       {{"photo_id", 5}, {"body", "nice"}}, R"({"meta":{},"data":{"photo_comment":{"id":9,"photo_id":5,"body":"nice"}}})",
       {{"id", 9}, {"photo_id", 5}, {"body", "nice"}}},
      {"flag", described([] { return P::flagPhotoByID(5); }), "/api/v4/flagPhoto", {{"photo_id", 5}}, kAck, true},
      {"delete", described([] { return P::deletePhotoByID(5); }), "/api/v4/deletePhoto", {{"photo_id", 5}}, kAck,
       true},
  };
  runCases(cases);
}

// On a 375 x 667 screen the grid cell is 93 points: thumbnails 186 wide, 186 x 667 / 375 high.
TEST_F(FeatureCallTest, EveryPhotoOfAPageAndAnOpenedPhotoCarryTheirThumbnail) {
  ui::Screen::main().reset();
  production.route("/api/v4/getPopularPhotos",
                   FakeReply::json(R"({"meta":{},"data":{"photos":[{"id":1,"media":{"url":"http://img.test/1.jpg"}},
                     {"id":2,"media":{"url":"http://img.test/2.jpg"}},{"id":3,"media":{"url":"http://img.test/3.jpg"}}]}})"));
  production.route("/api/v4/openPhoto",
                   FakeReply::json(R"({"meta":{},"data":{"photo":{"id":4,"media":{"url":"http://img.test/4.jpg"}}}})"));
  std::optional<KWLPhotoPage> page;
  std::shared_ptr<KWLPhoto> opened;
  auto a = P::fetchPopularPhotosWithNextURLPath(std::nullopt).subscribe([&](const KWLPhotoPage& p) { page = p; });
  auto b = P::openPhotoByID(4).subscribe([&](const std::shared_ptr<KWLPhoto>& p) { opened = p; });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return page && opened; }));
  const auto& photos = std::get<1>(*page);
  ASSERT_EQ(photos.size(), 3u);
  for (std::size_t i = 0; i < photos.size(); ++i) {
    EXPECT_EQ(photos[i]->thumbnailURL().value_or(""),
              "http://img.test/" + std::to_string(i + 1) + ".jpg?imageView2/1/w/186/h/330/format/jpg");
  }
  EXPECT_EQ(opened->thumbnailURL().value_or(""), "http://img.test/4.jpg?imageView2/1/w/186/h/330/format/jpg");
}

TEST(KWLPhotoModel, StateAndDeletePermissionFollowTheServersTexts) {
  struct Row {
    const char* json;
    std::optional<std::int64_t> state;
    bool deletable;
  };
  const std::vector<Row> rows = {
      {R"({"state":"will_destruct","user_permissions":["delete_photo"]})", 1, true},
      {R"({"state":"destructing","user_permissions":["flag_photo"]})", 2, false},
      {R"({"state":"normal"})", 0, false},
      {R"({"state":""})", 0, false},
      {R"({"state":null,"user_permissions":null})", std::nullopt, false},
      {R"({})", std::nullopt, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    auto photo = KWLBaseModel::objectWithKeyValues<KWLPhoto>(Value::parse(row.json));
    EXPECT_EQ(photo->state(), row.state);
    EXPECT_EQ(kwl_canBeDeletedByCurrentUser(*photo), row.deletable);
  }
}

}  // namespace
