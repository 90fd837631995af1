// The lives-and-photos following model against the fake API server: photos after the last
// page of lives, the lives waiting while photos load, the location sent, the list updates
// from notifications (stopped broadcasts, uploaded and deleted photos, language, banners),
// and the live card's once-only appear animation.
#include <gtest/gtest.h>

#include "app/core/KWLTabBarNotifications.h"
#include "app/core/KWLUtility.h"
#include "discovery/following/KWLLiveFollowingCell.h"
#include "discovery/following/KWLLiveFollowingCellViewModel.h"
#include "discovery/following/KWLLivePhotoFollowingViewModel.h"
#include "models/app/KWLBroadcast.h"
#include "models/photos/KWLPhoto.h"
#include "network/KWLPing.h"
#include "photos/KWLPhotoFollowingCell.h"
#include "photos/KWLPhotoUpload.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/discovery/FeedTestSupport.h"

namespace kwltest {
namespace {

// Drives the lives-and-photos view model with canned server replies and posted notifications, then
// checks its arrays, its signals and the requests the fake server recorded. The fixture's make()
// subscribes to the model's reload subject, so `values` logs what it sends, in order, and the
// tests pump until that log reaches a given length before they read results. The log runs on
// through a test unless it is cleared, so one send more or less shifts the later waits.
// photosReply turns an empty `next` into a JSON null next_url, which marks a last page.
std::string photosReply(const std::vector<std::int64_t>& ids, const std::string& next) {
  std::string list;
  for (auto id : ids) {
    list += std::string(list.empty() ? "" : ", ") + R"({"id": )" + std::to_string(id) +
            R"(, "image_url": "http://127.0.0.1:1/p.jpg", "likes": 3})";
  }
  return std::string(R"({"meta": {"next_url": )") + (next.empty() ? std::string("null") : "\"" + next + "\"") +
         R"(}, "data": {"photos": [)" + list + "]}}";
}

// Carries the id alone, which is enough here: the upload and delete checks below tell photos apart
// by photoID.
std::shared_ptr<KWLPhoto> photoWithID(std::int64_t id) {
  return KWLBaseModel::objectWithKeyValues<KWLPhoto>(foundation::Value{{"id", id}});
}

class LivePhotoFollowingTest : public FeedTest {
 protected:
  // Leaves setActive to the test, so a test can add its own subscriptions before the first fetch
  // goes out.
  std::shared_ptr<KWLLivePhotoFollowingViewModel> make() {
    auto model = std::make_shared<KWLLivePhotoFollowingViewModel>();
    model->init();
    subscriptions.push_back(model->reloadSubject().subscribe([this](const std::optional<bool>& v) { values.push_back(v); }));
    return model;
  }
  // Counts from the start of the log, not from the call: with two values already logged,
  // waitForValues(2) is met without a new one.
  bool waitForValues(std::size_t n) { return pumpUntil([&] { return values.size() >= n; }); }
  // The callbacks write into this fixture's members, so they are cut off before the base class
  // tears down.
  void TearDown() override {
    for (auto& s : subscriptions) s->dispose();
    FeedTest::TearDown();
  }
  // In these tests a page of lives sends false; loaded photos, a refused or past-the-end fetch and
  // a language change send true; nullopt is a change to the rows already shown, such as a stopped
  // broadcast or a deleted photo.
  std::vector<std::optional<bool>> values;
  std::vector<rx::DisposablePtr> subscriptions;
};

TEST_F(LivePhotoFollowingTest, PhotosFollowTheLastPageOfLivesFromTheirFirstPage) {
  // No lives and a null next_url: the first page is also the last, so one activation runs straight
  // on to the photos.
  api.route("/api/v4/getFollowingBroadcasts", FakeReply::json(feedReply({}, "")));
  servePages("/api/v4/getPopularPhotos", {photosReply({7, 8}, "/api/v4/getPopularPhotos?page=2"), photosReply({9}, "")});
  auto model = make();
  bool blank = false;
  // The signal hands over its current value on subscribing: `blank` starts false and is true
  // before anything is fetched.
  subscriptions.push_back(model->showBlankViewSignal().subscribe([&](const bool& v) { blank = v; }));
  EXPECT_TRUE(blank);
  model->setActive(true);
  ASSERT_TRUE(waitForValues(1));
  EXPECT_EQ(values, (std::vector<std::optional<bool>>{true})) << "an empty last page of lives sends no NO";
  const auto lives = foundation::Value::parse(api.requestsTo("/api/v4/getFollowingBroadcasts").at(0).body);
  EXPECT_EQ(lives["location_latitude"], 0) << "no stored location";
  EXPECT_EQ(lives["location_longitude"], 0);
  // Still false although the lives have run out; the paging test below sees it true after one more
  // lives fetch is asked for past the end.
  EXPECT_TRUE(model->fetchLivesFinished() == false);
  EXPECT_EQ(api.requestsTo("/api/v4/getPopularPhotos").at(0).query, "") << "the photos' first page";
  ASSERT_EQ(model->photoCellViewModelArray().size(), 2u);
  EXPECT_TRUE(model->photoCellViewModelArray()[0]->photo()->thumbnailURL()) << "thumbnails made for the grid";
  EXPECT_TRUE(model->hasLives());
  EXPECT_FALSE(blank);
  // The section counts one item beyond the lives: none gives 1 here, and four give 5 in the paging
  // test. With no live behind it, index 0 has no view model.
  EXPECT_EQ(model->numberOfItemsInSection(KWLLivePhotoFollowingViewModel::kLives), 1);
  EXPECT_EQ(model->cellViewModelAtIndexPath(KWLLivePhotoFollowingViewModel::kLives, 0), nullptr);
  EXPECT_FALSE(model->loadFinish());

  // A lives fetch asked for while photos load fails at once.
  model->fetchPhotosWithRefresh(false);
  // The refusal is sent inside this call, so the log grows from 1 to 2 with no pumping. The third
  // value is then the second page of photos, 2 + 1 = 3 rows.
  model->fetchLivesWithRefresh(false);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values.back(), true);
  ASSERT_TRUE(waitForValues(3));
  EXPECT_EQ(model->photoCellViewModelArray().size(), 3u);
  EXPECT_TRUE(model->loadFinish());
  // Still the one request from activation: the refused fetch never reached the server.
  EXPECT_EQ(api.requestsTo("/api/v4/getFollowingBroadcasts").size(), 1u);
}

TEST_F(LivePhotoFollowingTest, LivesPageUntilTheEndAndStopsLeaveTheList) {
  servePages("/api/v4/getFollowingBroadcasts",
             {feedReply({1, 2, 3}, "/api/v4/getFollowingBroadcasts?page=2"), feedReply({4}, "")});
  api.route("/api/v4/getPopularPhotos", FakeReply::json(photosReply({}, "")));
  auto model = make();
  bool scrolling = false;
  subscriptions.push_back(model->showInfiniteScrollingSignal().subscribe([&](const bool& v) { scrolling = v; }));
  model->setActive(true);
  ASSERT_TRUE(waitForValues(1));
  EXPECT_EQ(values.back(), false) << "a page of lives";
  EXPECT_TRUE(scrolling);
  EXPECT_TRUE(api.requestsTo("/api/v4/getPopularPhotos").empty()) << "no photos before the lives end";
  model->fetchLivesWithRefresh(false);
  // The request is recorded before its reply is handled, so waiting for it alone could stop too
  // early. The third value, after one for each page of lives, shows that the photos' reply has
  // been dealt with.
  ASSERT_TRUE(pumpUntil([&] { return !api.requestsTo("/api/v4/getPopularPhotos").empty() && values.size() >= 3; }));
  ASSERT_EQ(model->liveCellViewModelArray().size(), 4u);
  EXPECT_FALSE(scrolling);
  EXPECT_EQ(model->numberOfItemsInSection(KWLLivePhotoFollowingViewModel::kLives), 5);

  // Past the end: the end-of-list failure, nothing asked.
  const auto sent = values.size();
  model->fetchLivesWithRefresh(false);
  ASSERT_TRUE(waitForValues(sent + 1));
  EXPECT_EQ(values.back(), true);
  EXPECT_TRUE(model->fetchLivesFinished());
  EXPECT_EQ(api.requestsTo("/api/v4/getFollowingBroadcasts").size(), 2u);

  auto& center = foundation::NotificationCenter::defaultCenter();
  // Delivery happens within post, so the checks that follow read the model at once, without
  // pumping.
  const auto stop = [&](foundation::Value ids) {
    center.post(KWLRecentStoppedBroadcastIDsNotification, nullptr, foundation::Value{{"ids", std::move(ids)}});
  };
  const auto before = values.size();
  stop(foundation::Value::array());
  stop(foundation::Value::array({99}));
  EXPECT_EQ(values.size(), before) << "nothing stopped that is shown: nothing sent";
  // Two ids in one notification send one value, not two. Lives 1 to 4 lose 2 and 4, which leaves 1
  // and 3, so index 1 is broadcast 3.
  stop(foundation::Value::array({2, 4}));
  ASSERT_EQ(values.size(), before + 1);
  EXPECT_EQ(values.back(), std::nullopt);
  ASSERT_EQ(model->liveCellViewModelArray().size(), 2u);
  EXPECT_EQ(model->liveCellViewModelArray()[1]->live()->broadcastID(), 3);
}

TEST_F(LivePhotoFollowingTest, UploadsGoFirstDeletesLeaveAndBannersAreReadAgain) {
  api.route("/api/v4/getFollowingBroadcasts", FakeReply::json(feedReply({}, "")));
  api.route("/api/v4/getPopularPhotos", FakeReply::json(photosReply({}, "")));
  // Stored before the model is made, so it starts from a known banner list.
  foundation::UserDefaults::standard().set(KWLLiveBannerKey, foundation::Value::array());
  auto model = make();
  auto& center = foundation::NotificationCenter::defaultCenter();
  auto uploaded = photoWithID(50);
  // The model is not activated in this test, so its photo rows come from these notifications
  // alone.
  center.post(KWLPhotoUploadSuccessNotification, uploaded.get());
  ASSERT_EQ(model->photoCellViewModelArray().size(), 1u) << "a first list of one";
  EXPECT_TRUE(model->photoCellViewModelArray()[0]->willRunAppearAnimation);
  // The temporary pointer dies at the end of this statement, so the model has to take the photo
  // over during the post for the next check to find 51. The newer upload goes to the front, ahead
  // of 50.
  center.post(KWLPhotoUploadSuccessNotification, photoWithID(51).get());
  EXPECT_EQ(model->photoCellViewModelArray()[0]->photo()->photoID(), 51);

  // Restarts the log so that the sizes below are exact: the language change makes it 1, and
  // deleting the unknown photo 77 leaves it at 1.
  values.clear();
  center.post(KWLChangeLanguageNotification);
  EXPECT_EQ(values, (std::vector<std::optional<bool>>{true}));
  EXPECT_EQ(model->photoCellViewModelArray().size(), 2u);

  center.post(KWLLivePhotoDeleteSuccessNotification, photoWithID(77).get());
  EXPECT_EQ(values.size(), 1u) << "no such photo: nothing sent";
  center.post(KWLLivePhotoDeleteSuccessNotification, uploaded.get());
  ASSERT_EQ(model->photoCellViewModelArray().size(), 1u);
  EXPECT_EQ(model->photoCellViewModelArray()[0]->photo()->photoID(), 51);
  EXPECT_EQ(values.back(), std::nullopt);

  model->fetchBannerInfo();
  EXPECT_FALSE(model->bannerInfoArray()) << "an empty stored list: no banners";
  EXPECT_EQ(model->numberOfItemsInSection(KWLLivePhotoFollowingViewModel::kBanner), 0);
  std::vector<bool> shown;
  // The log must hold exactly one value after the post, so this subject, unlike the signals above,
  // must deliver nothing on subscribing.
  subscriptions.push_back(model->showBannerSubject().subscribe([&](const bool& v) { shown.push_back(v); }));
  // The list is stored before the post because the notification carries no banners itself; the
  // model reads them from the defaults again.
  foundation::UserDefaults::standard().set(
      KWLLiveBannerKey, foundation::Value::array({foundation::Value{{"id", 1}, {"image_url", "http://127.0.0.1:1/b.png"}}}));
  center.post(KWLBannerUpdateNotification);
  EXPECT_EQ(shown, std::vector<bool>{true});
  ASSERT_TRUE(model->bannerInfoArray());
  EXPECT_EQ(model->bannerInfoArray()->size(), 1u);
  EXPECT_EQ(model->numberOfItemsInSection(KWLLivePhotoFollowingViewModel::kBanner), 1);
}

TEST_F(LivePhotoFollowingTest, ALiveCardPopsInOncePerRowModel) {
  auto live = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(foundation::Value::parse(broadcastJson(5)));
  auto row = KWLLiveFollowingCellViewModel::initWithLive(live);
  EXPECT_GT(row->coverWidth(), 0);
  auto cell = std::make_shared<KWLLiveFollowingCell>();
  cell->setFrame({0, 0, row->coverWidth(), row->coverHeight()});
  window->addSubview(cell);
  cell->setViewModel(row);
  cell->startAppearAnimationIfNeeded();
  // The running and finished states are kept by the row model, not by the cell. That is why the
  // second cell below, given the same row, does not animate.
  EXPECT_TRUE(row->isAppearAnimationRunning());
  EXPECT_TRUE(cell->hasAnimations()) << "the card grows from half size";
  // Longer than the animation takes, so the row is finished and the card is back at full size.
  advanceSeconds(0.3);
  EXPECT_TRUE(row->isAppearAnimationFinished());
  EXPECT_EQ(cell->transform(), ui::AffineTransform::identity());

  auto other = std::make_shared<KWLLiveFollowingCell>();
  window->addSubview(other);
  other->setViewModel(row);
  other->startAppearAnimationIfNeeded();
  EXPECT_FALSE(other->hasAnimations()) << "shown again: no second animation";
  EXPECT_EQ(other->transform(), ui::AffineTransform::identity());
  other->setHighlighted(true);
  EXPECT_NE(other->coverMask().backgroundColor(), ui::Color::clearColor());
  // Reuse has to undo the highlight, or a recycled card would show its darkened cover on another
  // row.
  other->prepareForReuse();
  EXPECT_FALSE(other->isHighlighted());
  EXPECT_EQ(other->coverMask().backgroundColor(), ui::Color::clearColor());
}

}  // namespace
}  // namespace kwltest
