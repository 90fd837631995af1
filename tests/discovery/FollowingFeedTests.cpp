// The following feed's photo side against the fake API server: photo pages and their
// end, the delayed reload, a live fetch refused while photos load, a failed refresh that
// keeps the next page, deleting, and the upload and delete notices; then the screen: the
// photos after the last page of lives with their author headers, the like and comment
// hooks, the action sheet's report and delete, and the recommended users offered to a
// user who follows nobody while the page shows.
#include <gtest/gtest.h>

#include "app/core/KWLUtility.h"
#include "discovery/feeds/KWLHomePageViewController.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "discovery/feeds/KWLHomePageViewModel.h"
#include "discovery/search/KWLRecommendFocusTableViewCell.h"
#include "discovery/search/KWLRecommendFocusViewController.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/photos/KWLPhoto.h"
#include "models/photos/KWLPhotoComment.h"
#include "models/settings/KWLLocation.h"
#include "network/KWLNetworkingManager.h"
#include "photos/KWLHomePagePhotoCell.h"
#include "photos/KWLPhotoCommentsViewController.h"
#include "photos/KWLPhotoCommentsViewModel.h"
#include "photos/KWLPhotoUpload.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/FakeLocationService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "settings/KWLLocationManager.h"
#include "tests/discovery/FeedTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {

using namespace std::chrono_literals;
using Ids = std::vector<std::int64_t>;

constexpr const char* kFollowing = "/api/v4/getFollowingBroadcasts";
constexpr const char* kPhotos = "/api/v4/getPhotosWithComments";

// Photo 3 by author 7 gets the description "photo 3", the user name "author 7" and one comment by
// user 5. `extra` takes bare members, as in broadcastJson.
std::string photoJson(std::int64_t id, std::int64_t authorId, const std::string& extra = "") {
  const std::string n = std::to_string(id);
  return R"({"id": )" + n + R"(, "description": "photo )" + n + R"(", "n_likes": 2, "n_comments": 1,)" +
         R"( "user": {"id": )" + std::to_string(authorId) + R"(, "username": "author )" + std::to_string(authorId) +
         R"(", "avatar_url": "http://127.0.0.1:9/a.jpg"}, "media": {"url": "http://127.0.0.1:9/p/)" + n +
         R"(.jpg"}, "location_text": "上海", "newest_comments": [{"id": 1, "photo_id": )" + n +
         R"(, "body": "好看", "user": {"id": 5, "username": "路人"}}])" + (extra.empty() ? "" : ", " + extra) + "}";
}

// An empty nextUrl is written as JSON null, which the model takes as the end of the photo list.
// The photos of one page share one author.
std::string photoPage(const Ids& ids, const std::string& nextUrl, std::int64_t authorId = 7) {
  std::string list;
  for (auto id : ids) list += (list.empty() ? "" : ", ") + photoJson(id, authorId);
  return R"({"meta": {"next_url": )" + (nextUrl.empty() ? std::string("null") : "\"" + nextUrl + "\"") +
         R"(}, "data": {"photos": [)" + list + "]}}";
}

class FollowingFeedTest : public FeedTest {
 protected:
  // This class has its own subscriptions_, separate from the private one in FeedTest, so it must
  // dispose them itself. The screens and the shared location service go before the base teardown.
  void TearDown() override {
    for (auto& s : subscriptions_) s->dispose();
    navigation.reset();
    services::LocationService::resetShared();
    FeedTest::TearDown();
  }
  std::shared_ptr<KWLHomePageViewModel> watched() {
    auto model = KWLHomePageViewModel::create();
    // Subscribed before the model is handed out, so values sent inside the very first fetch call
    // are recorded too. Values of several models would land in the same `sent`.
    subscriptions_.push_back(model->reloadSubject().subscribe([this](const KWLFollowReload& r) { sent.push_back(r); }));
    return model;
  }
  bool waitForSent(std::size_t count) {
    return pumpUntil([&] { return sent.size() >= count; });
  }
  static Ids photoIds(const KWLHomePageViewModel& model) {
    Ids out;
    // A row whose photo has no identifier shows up as 0 instead of being dropped, so the
    // comparison with the expected list fails visibly.
    for (const auto& row : model.photoCellViewModelArray()) out.push_back(row->photo()->photoID().value_or(0));
    return out;
  }
  std::size_t requests(const std::string& path) const { return api.requestsTo(path).size(); }
  // Tells only that the server got the request. The model may not have handled the reply yet, so
  // tests that check its effect wait or drain further.
  bool waitForRequests(const std::string& path, std::size_t count) {
    return pumpUntil([&] { return requests(path) >= count; });
  }
  // Builds a new object on each call. A test that passes photo(3) therefore checks that the model
  // matches entries by identifier, not by pointer.
  static std::shared_ptr<KWLPhoto> photo(std::int64_t id, std::int64_t authorId = 7) {
    return KWLBaseModel::objectWithKeyValues<KWLPhoto>(foundation::parseJson(photoJson(id, authorId)).value());
  }
  // The navigation controller is kept in the fixture because tests read pushed and presented
  // screens from it.
  void show(std::shared_ptr<ui::ViewController> screen) {
    navigation = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
  }

  std::vector<KWLFollowReload> sent;
  std::vector<rx::DisposablePtr> subscriptions_;
  std::shared_ptr<ui::NavigationController> navigation;
};

// Entry kinds and broadcast identifiers of the live list ("h" header, "f" footer, "s<id>"
// a shared broadcast).
std::vector<std::string> liveEntries(const KWLHomePageViewModel& model) {
  std::vector<std::string> out;
  for (const auto& row : model.liveCellViewModelArray()) {
    // Header and footer rows need no broadcast, so the text stays empty for them. A live without
    // an identifier gives "0".
    const std::string id = row->live() ? std::to_string(row->live()->broadcastID().value_or(0)) : "";
    switch (row->cellType()) {
      case KWLHomePageViewModel::kHeader: out.push_back("h"); break;
      case KWLHomePageViewModel::kFooter: out.push_back("f"); break;
      case KWLHomePageViewModel::kSharedLive: out.push_back("s" + id); break;
      default: out.push_back(id);
    }
  }
  return out;
}

// Runs one model through a whole paging cycle: first page, last page, a refused fetch, and a
// refresh that starts over. The stored coordinates must travel with the requests.
TEST_F(FollowingFeedTest, LivePagesGoBetweenTheHeaderAndFooterWithTheStoredPlaceUntilTheEnd) {
  auto location = std::make_shared<services::FakeLocationService>();
  services::LocationService::setShared(location);
  location->setLocationServicesEnabled(true);
  // The place comes from the user defaults, stored in its encoded form. It is set before the model
  // is created so that the first request can already carry it.
  foundation::UserDefaults::standard().set(KWLCurrentLocationKey, KWLLocation{31.25, 121.5}.encodeWithCoder());
  const std::string shared = R"("type": "shared", "shared_by_user": {"id": 77, "username": "阿杰"})";
  // The second page is written out by hand because feedReply cannot give extra members to a single
  // broadcast, and broadcast 3 needs the shared type.
  servePages(kFollowing, {feedReply({1}, "/api/v4/getFollowingBroadcasts?page=2"),
                          R"({"meta": {"next_url": null}, "data": {"broadcasts": [)" + broadcastJson(2) + ", " +
                              broadcastJson(3, shared) + "]}}"});
  auto model = watched();

  struct Step {
    const char* what;
    bool refresh;
    std::size_t requestsAfter;
    std::vector<std::string> entries;
    bool failsAtTheEnd;
  };
  // The steps depend on their order, since each starts from the list the one before left.
  // requestsAfter is a running total: 1, 2, still 2 for the refused fetch, then 3.
  const Step steps[] = {
      {"first page", true, 1, {"h", "1", "f"}, false},
      {"next page, before the footer", false, 2, {"h", "1", "2", "s3", "f"}, false},
      {"past the end: no request", false, 2, {"h", "1", "2", "s3", "f"}, true},
      {"a refresh after the end asks for the first page", true, 3, {"h", "1", "f"}, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Counted before the call because a refusal may send its value at once, before any pumping.
    const std::size_t before = sent.size();
    model->fetchLivesWithRefresh(step.refresh);
    ASSERT_TRUE(waitForSent(before + 1));
    EXPECT_EQ(requests(kFollowing), step.requestsAfter);
    EXPECT_EQ(liveEntries(*model), step.entries);
    ASSERT_EQ(sent.back().kind, KWLFollowReload::Kind::fetched);
    // Reaching the end is reported as a fetch with an error, so the kind alone does not tell
    // success from refusal.
    EXPECT_EQ(sent.back().error.has_value(), step.failsAtTheEnd);
    if (step.failsAtTheEnd) {
      EXPECT_EQ(sent.back().error->code(), KWLNoMoreDataCode);
      EXPECT_EQ(sent.back().error->domain(), KWLLiveNetworkErrorDomain);
    }
  }
  // Covers the first page, the next page and the refresh alike: the coordinates are in the body of
  // each, whichever URL it went to.
  for (const auto& request : api.requestsTo(kFollowing)) {
    const auto body = foundation::parseJson(request.body).value();
    EXPECT_EQ(body.at("location_latitude"), 31.25);
    EXPECT_EQ(body.at("location_longitude"), 121.5);
  }
  // Index 2 is the third request, after the first page and "page=2". An empty query means that the
  // refresh dropped the stored next page.
  EXPECT_EQ(api.requestsTo(kFollowing)[2].query, "") << "the refresh went to the first page";
}

// Follows the photo list through two pages and past its end. The list itself changes as soon as a
// page arrives, while the reload value comes later.
TEST_F(FollowingFeedTest, PhotoPagesAppendReloadAQuarterSecondLaterAndEndWithoutARequest) {
  servePages(kPhotos, {photoPage({3, 2}, "/api/v4/getPhotosWithComments?page=2"), photoPage({1}, "")});
  auto model = watched();
  model->fetchPhotosWithRefresh(true);
  ASSERT_TRUE(pumpUntil([&] { return model->hasPhotos(); }));
  EXPECT_EQ(photoIds(*model), (Ids{3, 2}));
  EXPECT_TRUE(model->hasLives()) << "photos alone count as something to show";
  // Draining runs what is already queued but moves no time forward, so a reload sent without the
  // delay would show up here.
  drainMainQueue();
  EXPECT_TRUE(sent.empty()) << "the reload waits 0.25 s";
  advanceSeconds(0.25);
  ASSERT_TRUE(waitForSent(1));
  EXPECT_EQ(sent[0].kind, KWLFollowReload::Kind::reload);

  model->fetchPhotosWithRefresh(false);
  ASSERT_TRUE(pumpUntil([&] { return model->photoCellViewModelArray().size() == 3; }));
  EXPECT_EQ(api.requestsTo(kPhotos).back().query, "page=2");
  EXPECT_EQ(photoIds(*model), (Ids{3, 2, 1}));
  // A null next_url is stored as a marker value, not as an empty optional. The load-more below is
  // refused in this state.
  EXPECT_EQ(model->photosNextURLPath(), std::optional<std::string>(KWLNetworkNextURLServerEmpty));

  // At the end: refused at once, nothing asked, the list kept.
  sent.clear();
  // Nothing is pumped between the clear and the checks, so the one value counted was sent inside
  // this call.
  model->fetchPhotosWithRefresh(false);
  EXPECT_EQ(requests(kPhotos), 2u);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, KWLFollowReload::Kind::reload);
  EXPECT_EQ(photoIds(*model), (Ids{3, 2, 1}));

  // A refresh replaces the list with the first page.
  model->fetchPhotosWithRefresh(true);
  // The size falls from 3 to 2 only when the first page replaces the list; appending would give 5.
  ASSERT_TRUE(pumpUntil([&] { return model->photoCellViewModelArray().size() == 2; }));
  EXPECT_EQ(photoIds(*model), (Ids{3, 2}));
}

// Two rules about photo fetches that do not finish normally for someone: they lock out live
// fetches while running, and a failure must not cost the paging position.
TEST_F(FollowingFeedTest, ALiveFetchIsRefusedWhilePhotosLoadAndAFailedPhotoRefreshKeepsTheNextPage) {
  servePages(kPhotos, {photoPage({3, 2}, "/api/v4/getPhotosWithComments?page=2"), photoPage({1}, "")});
  servePages(kFollowing, {feedReply({11}, "")});
  auto model = watched();
  model->fetchPhotosWithRefresh(true);
  // The flag is set inside the fetch call, before the loop runs, so the live fetch below surely
  // meets a running photo fetch.
  ASSERT_TRUE(model->isFetchingPhotos());
  model->fetchLivesWithRefresh(true);
  // The refusal is sent synchronously, as a fetched value with an error, so a caller waiting for
  // its fetch still gets an answer.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, KWLFollowReload::Kind::fetched);
  EXPECT_TRUE(sent[0].error.has_value());
  ASSERT_TRUE(pumpUntil([&] { return model->hasPhotos(); }));
  // Counted once the photo page is in, which gives a live request sent by mistake time to reach
  // the server.
  EXPECT_EQ(requests(kFollowing), 0u) << "the refused fetch asks nothing";

  // A failed refresh: the list and its next page stay, so load-more asks for page 2.
  api.route(kPhotos, FakeReply::json(R"({"meta": {"error_message": "busy"}})", 500));
  model->fetchPhotosWithRefresh(true);
  // The first wait sees the request arrive, the second sees the failure handled. Only then do the
  // kept list and next page mean anything.
  ASSERT_TRUE(waitForRequests(kPhotos, 2));
  ASSERT_TRUE(pumpUntil([&] { return !model->isFetchingPhotos(); }));
  EXPECT_EQ(model->photosNextURLPath(), std::optional<std::string>("/api/v4/getPhotosWithComments?page=2"));
  EXPECT_EQ(photoIds(*model), (Ids{3, 2}));
}

// A pull, a timer tick or a tab re-tap while a live fetch runs is refused; the running
// fetch's page must still be shown, and load-more must then ask for its page 2.
TEST_F(FollowingFeedTest, ARefreshRefusedWhileALiveFetchRunsLeavesThatFetchsPageShown) {
  // The first pass starts from an empty model, the second from the loaded list 1, 2. Recorded
  // values and requests are cleared because both passes share the fixture.
  for (const bool firstLoad : {true, false}) {
    SCOPED_TRACE(firstLoad ? "refused while the first page loads" : "refused while a refresh runs");
    sent.clear();
    api.clearRequests();
    servePages(kFollowing, {feedReply({1, 2}, "/api/v4/getFollowingBroadcasts?page=2")});
    auto model = watched();
    if (!firstLoad) {
      model->fetchLivesWithRefresh(true);
      ASSERT_TRUE(waitForSent(1));
    }
    // The 300 ms delay keeps this fetch running while the second one is tried. Broadcast 4 is new,
    // so seeing it proves that this reply was shown and not the earlier page.
    FakeReply slow = FakeReply::json(feedReply({4, 1, 2}, "/api/v4/getFollowingBroadcasts?page=2"));
    slow.delay = std::chrono::milliseconds(300);
    api.route(kFollowing, slow);
    const std::size_t before = sent.size();
    model->fetchLivesWithRefresh(true);
    model->fetchLivesWithRefresh(true);  // refused: a fetch runs
    // One value for the refused call arrives at once. The running fetch adds the second later,
    // hence before + 2 below.
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_TRUE(sent.back().error.has_value());
    ASSERT_TRUE(waitForSent(before + 2));
    EXPECT_EQ(liveEntries(*model), (std::vector<std::string>{"h", "4", "1", "2", "f"}));
    EXPECT_EQ(model->livesNextURLPath(), std::optional<std::string>("/api/v4/getFollowingBroadcasts?page=2"));

    // Page 1 now holds 9 and page 2 holds 5. A load-more that wrongly started over would bring in
    // 9; the right one appends 5.
    servePages(kFollowing, {feedReply({9}, ""), feedReply({5}, "")});
    model->fetchLivesWithRefresh(false);
    ASSERT_TRUE(waitForSent(before + 3));
    EXPECT_EQ(api.requestsTo(kFollowing).back().query, "page=2");
    EXPECT_EQ(liveEntries(*model), (std::vector<std::string>{"h", "4", "1", "2", "5", "f"}));
  }
}

// The load-more footer listens to the live list's end; a failed live page must still stop it.
TEST_F(FollowingFeedTest, AFailedLivePageStillEndsTheLoadMoreFooter) {
  // Only one page is served, so the request for "page=2" gets a 404 and the live fetch fails.
  servePages(kFollowing, {feedReply({11}, "/api/v4/getFollowingBroadcasts?page=2")});
  auto model = watched();
  std::vector<bool> ends;
  subscriptions_.push_back(model->loadFinishSignal().subscribe([&](const bool& v) { ends.push_back(v); }));
  model->fetchLivesWithRefresh(true);
  ASSERT_TRUE(waitForSent(1));
  // The first page may already have sent values on this signal, so the test looks for a further
  // one after this point.
  const std::size_t before = ends.size();
  model->fetchLivesWithRefresh(false);  // page 2 is not served
  ASSERT_TRUE(waitForSent(2));
  EXPECT_TRUE(sent[1].error.has_value());
  EXPECT_GT(ends.size(), before) << "the footer heard nothing and would spin on";
  EXPECT_FALSE(ends.back());
}

// Notices are handled inside post, so their effects are checked without pumping. Deleting through
// the model goes to the server first and changes the list only on success.
TEST_F(FollowingFeedTest, DeletingAndTheUploadAndDeleteNoticesChangeOnlyTheMatchingEntry) {
  servePages(kPhotos, {photoPage({3, 2}, "")});
  auto model = watched();
  model->fetchPhotosWithRefresh(true);
  ASSERT_TRUE(pumpUntil([&] { return model->hasPhotos(); }));
  // Lets the delayed reload of the first page through, so that later counts of `sent` start from a
  // settled 1.
  advanceSeconds(0.25);
  ASSERT_TRUE(waitForSent(1));

  auto& center = foundation::NotificationCenter::defaultCenter();
  center.post(KWLPhotoUploadSuccessNotification, nullptr);
  EXPECT_EQ(sent.size(), 1u) << "an upload notice without a photo changes nothing";
  const auto fresh = photo(9, 42);
  // The notice carries a raw pointer, so the photo is held in a local for the length of the call.
  // The new entry goes to the front: 9, 3, 2.
  center.post(KWLPhotoUploadSuccessNotification, fresh.get());
  EXPECT_EQ(photoIds(*model), (Ids{9, 3, 2}));
  EXPECT_EQ(sent.back().kind, KWLFollowReload::Kind::reload);

  // A different object with the identifier of a listed photo. The removal is announced as
  // listChanged, whereas the upload above was announced as reload.
  const auto gone = photo(3);
  center.post(KWLPhotoDeleteSuccessNotification, gone.get());
  EXPECT_EQ(photoIds(*model), (Ids{9, 2}));
  EXPECT_EQ(sent.back().kind, KWLFollowReload::Kind::listChanged);
  const auto unknown = photo(77);
  // Photo 77 is not listed, so its notice must send no value at all, not even a needless
  // listChanged.
  const std::size_t before = sent.size();
  center.post(KWLPhotoDeleteSuccessNotification, unknown.get());
  EXPECT_EQ(sent.size(), before);

  // A refused delete keeps the entry; an accepted one removes it.
  api.route("/api/v4/deletePhoto", FakeReply::json(R"({"meta": {"error_message": "not_allowed"}})", 403));
  model->deletePhoto(photo(2));
  ASSERT_TRUE(waitForRequests("/api/v4/deletePhoto", 1));
  EXPECT_EQ(foundation::parseJson(api.requestsTo("/api/v4/deletePhoto")[0].body).value().at("photo_id"), 2);
  // Runs the work queued so far, so that an entry removed in spite of the 403 could be noticed.
  drainMainQueue();
  EXPECT_EQ(photoIds(*model), (Ids{9, 2}));
  api.route("/api/v4/deletePhoto", FakeReply::json(R"({"meta": {"success": true}, "data": {}})"));
  // The same photo again, which can work only because the refused attempt left it in the list.
  model->deletePhoto(photo(2));
  ASSERT_TRUE(pumpUntil([&] { return model->photoCellViewModelArray().size() == 1; }));
  EXPECT_EQ(sent.back().kind, KWLFollowReload::Kind::listChanged);
  // The count stays at 2, one refused and one accepted request: the list is consulted before the
  // server is.
  model->deletePhoto(photo(55));
  EXPECT_EQ(requests("/api/v4/deletePhoto"), 2u) << "a photo not listed is not deleted";
}

// The rows are all lives: the end of the live list asks for no photos, and an uploaded
// photo joins the model's photo list without a row. The photo operations work when called.
TEST_F(FollowingFeedTest, TheScreenShowsNoPhotosAndItsPhotoOperationsWorkWhenCalled) {
  servePages(kFollowing, {feedReply({11}, "")});
  // Served so that a photo fetch started by mistake would succeed. Author 42 is the user the
  // fixture signs in.
  servePages(kPhotos, {photoPage({8}, "", 42)});
  api.route("/api/v4/flagPhoto", FakeReply::json(R"({"meta": {"success": true}, "data": {}})"));
  auto screen = std::make_shared<KWLHomePageViewController>(KWLHomePageViewModel::create());
  show(screen);
  ui::TableView& table = screen->tableView();
  ASSERT_TRUE(pumpUntil([&] { return table.numberOfSections() == 3; }));  // header, live, footer
  EXPECT_EQ(table.backgroundView(), screen->backgroundView());
  EXPECT_EQ(table.subviews().front(), screen->backgroundView()) << "the pattern stays behind the rows";
  // Scrolled to the end of the last page: nothing more is asked.
  table.setContentOffset({0, std::max(0.0, table.contentSize().height - table.bounds().height())});
  window->layoutIfNeeded();
  // Time enough for delayed work such as the quarter-second reload, so the zero below is not just
  // a matter of looking too early.
  advanceSeconds(1);
  drainMainQueue();
  EXPECT_EQ(requests(kPhotos), 0u) << "the end of the lives starts no photo fetch";
  EXPECT_EQ(requests(kFollowing), 1u);

  const auto uploaded = photo(8, 42);
  foundation::NotificationCenter::defaultCenter().post(KWLPhotoUploadSuccessNotification, uploaded.get());
  // The model takes the photo inside post, so its list is checked at once. The table is checked
  // after draining, when a queued reload would have run.
  ASSERT_EQ(screen->viewModel()->photoCellViewModelArray().size(), 1u);
  drainMainQueue();
  EXPECT_EQ(table.numberOfSections(), 3) << "the photo has no row";

  // The comments screen, with the input open or not; a comment there resets the entry's
  // height so that a host table would measure it again.
  const auto entry = screen->viewModel()->photoCellViewModelArray().front();
  // Any height other than 0 would do; it makes the reset by the new comment visible.
  entry->cellHeight = 120;
  screen->showPhotoCommentsViewControllerWithPhotoCellViewModel(entry, true);
  ASSERT_EQ(navigation->viewControllers().size(), 2u);
  auto comments = dynamic_cast<KWLPhotoCommentsViewController*>(navigation->topViewController());
  ASSERT_TRUE(comments);
  EXPECT_TRUE(comments->viewModel()->commentImmediately());
  // The comments screen shares the entry's photo object rather than a copy, so both screens work
  // on the same photo.
  EXPECT_EQ(comments->viewModel()->photo(), entry->photo());
  EXPECT_TRUE(comments->hidesBottomBarWhenPushed());
  comments->viewModel()->appendComment(KWLBaseModel::objectWithKeyValues<KWLPhotoComment>(
      foundation::parseJson(R"({"id": 2, "body": "第二条评论", "user": {"id": 42, "username": "me"}})").value()));
  EXPECT_EQ(entry->cellHeight, 0.0);
  navigation->popViewController(false);
  screen->showPhotoCommentsViewControllerWithPhotoCellViewModel(entry, false);
  // Looked up again because the earlier pointer does not own its screen, which has been popped.
  comments = dynamic_cast<KWLPhotoCommentsViewController*>(navigation->topViewController());
  ASSERT_TRUE(comments);
  EXPECT_FALSE(comments->viewModel()->commentImmediately());
  navigation->popViewController(false);

  // The user's own photo: delete and report; report asks the server.
  screen->showPhotoActionSheet(uploaded);
  auto alerts = ui::Application::shared().visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(alerts[0]->destructiveButtonIndex()), "删除");
  ASSERT_TRUE(alerts[0]->tapButtonWithTitle("举报照片"));
  ASSERT_TRUE(waitForRequests("/api/v4/flagPhoto", 1));
  EXPECT_EQ(foundation::parseJson(api.requestsTo("/api/v4/flagPhoto")[0].body).value().at("photo_id"), 8);
}

// Following someone from the recommended users changes the following feed: once the screen
// closes, the feed shows their live broadcast without a pull.
TEST_F(FollowingFeedTest, FollowingARecommendedUserShowsTheirLiveBroadcastWhenTheListCloses) {
  // An empty feed and n_following 0 in the readMe reply together bring up the recommended users.
  servePages(kFollowing, {feedReply({}, "")});
  api.route("/api/v4/readMe",
            FakeReply::json(R"({"meta": {"success": true}, "data": {"me": {"id": 42, "username": "me", "n_following": 0}}})"));
  api.route("/api/v4/getRecommendedUsers",
            FakeReply::json(R"({"data": {"users": [{"id": 55, "username": "主播A", "is_following": 0}]}})"));
  FakeReply followed = FakeReply::json(R"({"meta": {"success": true}, "data": {}})");
  // The follow's reply takes 200 ms, long enough for the skip button to be tapped while it is
  // still pending.
  followed.delay = std::chrono::milliseconds(200);
  api.route("/api/v4/followUser", followed);
  auto screen = std::make_shared<KWLHomePageViewController>(KWLHomePageViewModel::create());
  show(screen);
  ASSERT_TRUE(pumpUntil([&] { return navigation->presentedViewController() != nullptr; }));
  auto presented = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
  ASSERT_TRUE(presented);
  auto* recommended = dynamic_cast<KWLRecommendFocusViewController*>(presented->topViewController());
  ASSERT_TRUE(recommended);
  ASSERT_TRUE(pumpUntil([&] { return recommended->tableView().numberOfRows(0) == 1; }));
  // Layout comes after the row count is known, so that the row has a cell to look up.
  window->layoutIfNeeded();
  auto row = std::dynamic_pointer_cast<KWLRecommendFocusTableViewCell>(recommended->tableView().cellForRow({0, 0}));
  ASSERT_TRUE(row);
  const std::size_t before = requests(kFollowing);
  row->focusBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // Changed between the two taps: the feed held no broadcast until now, so broadcast 7 can only
  // come from a fetch made after the follow was tapped.
  servePages(kFollowing, {feedReply({7}, "")});
  recommended->skipButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);  // before the follow's reply
  // Checked without pumping after the close, while the follow's reply is still out. Fetching now
  // could return a feed without the new broadcaster.
  EXPECT_EQ(requests(kFollowing), before) << "the feed waits for the follow to be taken";
  ASSERT_TRUE(pumpUntil([&] { return liveEntries(*screen->viewModel()) == std::vector<std::string>{"h", "7", "f"}; }));
  // Exactly one more request: closing the list and the follow's success must not both start a
  // fetch.
  EXPECT_EQ(requests(kFollowing), before + 1);
  EXPECT_EQ(api.requestsTo("/api/v4/followUser").size(), 1u);
  // The dismissal's animation ends and lets go of the screens while this test still holds the feed.
  advanceSeconds(1);
  drainMainQueue();
  EXPECT_EQ(navigation->presentedViewController(), nullptr);
}

// The counterpart of the own-photo sheet, together with the switch that keeps the recommended
// users from appearing over another page.
TEST_F(FollowingFeedTest, AReportOnlySheetForOthersPhotosAndRecommendedUsersOnlyWhileThePageShows) {
  servePages(kFollowing, {feedReply({}, "")});
  servePages(kPhotos, {photoPage({8}, "", 7)});
  api.route("/api/v4/readMe",
            FakeReply::json(R"({"meta": {"success": true}, "data": {"me": {"id": 42, "username": "me", "n_following": 0}}})"));
  auto screen = std::make_shared<KWLHomePageViewController>(KWLHomePageViewModel::create());
  show(screen);
  // The readMe total keeps growing during the test: 2 here, 4 after the refresh further down.
  ASSERT_TRUE(waitForRequests("/api/v4/readMe", 2));
  ASSERT_TRUE(pumpUntil([&] { return navigation->presentedViewController() != nullptr; }));
  auto presented = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
  ASSERT_TRUE(presented);
  EXPECT_TRUE(dynamic_cast<KWLRecommendFocusViewController*>(presented->topViewController()));
  // The first presentation is removed, without animation, so that the later check for nullptr
  // speaks only about the second fetch.
  navigation->dismissViewController(false);
  drainMainQueue();

  // Hidden: the check runs, nothing is presented.
  screen->setIsShowRecommendUsers(false);
  screen->viewModel()->fetchLivesWithRefresh(true);
  // Waiting for the readMe requests shows that the check did run, so the missing screen is due to
  // the switch and not to a fetch still under way.
  ASSERT_TRUE(waitForRequests("/api/v4/readMe", 4));
  drainMainQueue();
  EXPECT_EQ(navigation->presentedViewController(), nullptr);

  // Author 7 is not the signed-in user 42, so of the sheet's entries only report and cancel
  // remain, and the destructive index is -1.
  screen->showPhotoActionSheet(photo(8, 7));
  auto alerts = ui::Application::shared().visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->destructiveButtonIndex(), -1) << "no delete on another user's photo";
  EXPECT_EQ(alerts[0]->numberOfButtons(), 2);
  alerts[0]->tapButtonWithTitle("取消");
}

}  // namespace
}  // namespace kwltest
