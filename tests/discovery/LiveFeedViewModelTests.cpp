// The hot and recent feed lists against the fake API server: the first load on activation,
// next_url paging to the end, de-duplication per listing (shared by the popular and
// recommended lists), label and "back" rows, tips, failures that keep the paging of the
// list still shown, a refresh that overtakes a load-more, and stopped broadcasts leaving.
#include <gtest/gtest.h>

#include "app/core/KWLTabBarNotifications.h"
#include "discovery/cells/KWLLiveRecentCellViewModel.h"
#include "discovery/feeds/KWLLiveHotViewModel.h"
#include "discovery/feeds/KWLLiveRecentViewModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/discovery/FeedTestSupport.h"

namespace kwltest {
namespace {

using Rows = std::vector<std::string>;

// The fake server's requests are looked up by path alone. A request for page 2 counts under the
// same path, and its query reads "page=2" without the question mark.
constexpr const char* kPopular = "/api/v4/getPopularBroadcasts";
constexpr const char* kRecommended = "/api/v4/getRecommendedBroadcasts";

class LiveFeedViewModelTest : public FeedTest {
 protected:
  // Watching comes before activation because activation starts the first load, whose reload could
  // otherwise go unrecorded. The wait counts all reloads recorded so far, so a test that calls
  // this again has to clear them first. The check is an EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  std::shared_ptr<KWLLiveHotViewModel> activeHot(std::size_t reloadsExpected = 1) {
    auto model = KWLLiveHotViewModel::create();
    watch(*model);
    model->setActive(true);
    EXPECT_TRUE(waitForReloads(reloadsExpected));
    return model;
  }
};

TEST_F(LiveFeedViewModelTest, PagesFollowNextUrlListEachBroadcastOnceAndStopAtTheEnd) {
  // The second page repeats 7, as happens when a live list shifts between two requests, and its
  // empty next URL marks the end.
  servePages(kPopular, {feedReply({5, 6, 7}, "/api/v4/getPopularBroadcasts?page=2", kTwoTags),
                        feedReply({7, 8}, "")});
  auto model = activeHot();
  ASSERT_EQ(api.requestsTo(kPopular).size(), 1u);
  EXPECT_EQ(api.requestsTo(kPopular)[0].query, "");
  EXPECT_EQ(rowsOf(*model), (Rows{"label", "5", "6", "7"})) << "the main variant puts the label row first";
  // The first reply named a next page, so the list is not finished although nothing is loading.
  EXPECT_FALSE(model->loadFinish());

  model->fetchLivesRefresh(false);
  ASSERT_TRUE(waitForReloads(2));
  EXPECT_EQ(api.requestsTo(kPopular).back().query, "page=2");
  EXPECT_EQ(rowsOf(*model), (Rows{"label", "5", "6", "7", "8"})) << "7 is listed once";
  EXPECT_TRUE(model->loadFinish());

  // After the end: the end-of-list error, no request.
  model->fetchLivesRefresh(false);
  // The refused load-more still produces a reload, one carrying the error, so a listener waiting
  // for an answer gets one. The request count staying at 2 shows it was decided locally.
  ASSERT_TRUE(waitForReloads(3));
  EXPECT_EQ(reloads.back().error.code(), KWLNoMoreDataCode);
  EXPECT_EQ(reloads.back().error.domain(), KWLLiveNetworkErrorDomain);
  EXPECT_EQ(api.requestsTo(kPopular).size(), 2u);

  // A refresh starts the listing again from the operation's own path.
  model->fetchLivesRefresh(true);
  ASSERT_TRUE(waitForReloads(4));
  EXPECT_EQ(api.requestsTo(kPopular).back().query, "");
  // 5, 6 and 7 are accepted again, so a refresh has to forget the ids already seen along with the
  // rows. If it kept them, the new list would come out empty.
  EXPECT_EQ(rowsOf(*model), (Rows{"label", "5", "6", "7"}));
}

TEST_F(LiveFeedViewModelTest, OtherVariantsHaveNoLabelRowOnPlainPages) {
  // The variant is chosen before the model is created. The reply carries the same tags as in the
  // main variant, so the missing label row comes from the variant and not from the data.
  useServedVariant("com.wennick.wennick");
  servePages(kPopular, {feedReply({5, 6}, "", kTwoTags)});
  auto model = activeHot();
  EXPECT_EQ(rowsOf(*model), (Rows{"5", "6"}));
}

TEST_F(LiveFeedViewModelTest, PopularAndRecommendedShareTheirListingAndTheRecommendedOneSendsItsTip) {
  struct Case {
    std::string name;
    std::string popularFirstPage;
    Rows rows;
  };
  // The "back" row follows the label row when there is one and leads otherwise. With tags but no
  // broadcasts the label row is dropped and "back" stands alone.
  for (const Case& c : {Case{"labels and rows", feedReply({1, 2}, "", kTwoTags), {"label", "back", "1", "2"}},
                        Case{"rows only", feedReply({1, 2}, ""), {"back", "1", "2"}},
                        Case{"labels only", feedReply({}, "", kTwoTags), {"back"}}}) {
    servePages(kPopular, {c.popularFirstPage});
    auto model = KWLLiveHotViewModel::create();
    // The reload count runs on across models. Without clearing it, the wait for one reload would
    // be met at once by the previous case, before this model had loaded.
    reloads.clear();
    watch(*model);
    model->fetchLivesPopularRefresh(true);
    ASSERT_TRUE(waitForReloads(1)) << c.name;
    EXPECT_EQ(rowsOf(*model), c.rows) << c.name;
  }

  servePages(kPopular, {feedReply({7, 8}, "/api/v4/getRecommendedBroadcasts?page=2")});
  // The pages are answered by the page asked for, not in order of arrival: the load-more below
  // comes first and gets the second reply, and the refresh after it gets the first.
  servePages(kRecommended, {feedReply({9}, "", R"("tips": "3 new lives")"),
                            feedReply({7, 10}, "")});
  auto model = KWLLiveHotViewModel::create();
  reloads.clear();
  watch(*model);
  model->fetchLivesPopularRefresh(true);
  ASSERT_TRUE(waitForReloads(1));
  EXPECT_EQ(reloads.back().kind, KWLLiveReload::Kind::changed);
  // The popular page's next URL leads the recommended command on: 7 was listed already.
  model->fetchLivesRecommendRefresh(false);
  ASSERT_TRUE(waitForReloads(2));
  EXPECT_EQ(rowsOf(*model), (Rows{"back", "7", "8", "10"}));
  EXPECT_EQ(reloads.back().kind, KWLLiveReload::Kind::tip);
  EXPECT_EQ(reloads.back().tip, "为你推荐了新的直播") << "no tips in the reply: the default";

  // A refresh replaces the rows of both lists, so 7, 8 and 10 go and 9 remains. This reply has its
  // own tips text, which takes the place of the default.
  model->fetchLivesRecommendRefresh(true);
  ASSERT_TRUE(waitForReloads(3));
  EXPECT_EQ(rowsOf(*model), (Rows{"back", "9"}));
  EXPECT_EQ(reloads.back().tip, "3 new lives");
}

TEST_F(LiveFeedViewModelTest, AFailedRefreshKeepsThePagingOfTheListShownAndEndsTheFooter) {
  servePages(kPopular, {feedReply({5, 6}, "/api/v4/getPopularBroadcasts?page=2"), feedReply({6, 7}, "")});
  auto model = activeHot();
  ASSERT_EQ(rowsOf(*model), (Rows{"5", "6"}));

  api.route(kPopular, FakeReply::json(R"({"meta": {"error_message": "down"}})", 500));
  // Taken before the fetch, so the check below sees growth caused by this failure and not by the
  // first load.
  const std::size_t finishesBefore = loadFinishValues.size();
  model->fetchLivesRefresh(true);
  ASSERT_TRUE(waitForReloads(2));
  EXPECT_TRUE(reloads.back().isError());
  EXPECT_EQ(rowsOf(*model), (Rows{"5", "6"}));
  EXPECT_GT(loadFinishValues.size(), finishesBefore) << "the footer hears the end of the fetch";

  // The load-more continues the list shown: page 2, without repeating 6.
  servePages(kPopular, {feedReply({5, 6}, "/api/v4/getPopularBroadcasts?page=2"), feedReply({6, 7}, "")});
  model->fetchLivesRefresh(false);
  ASSERT_TRUE(waitForReloads(3));
  // The model must not drop its next URL when a refresh starts, or must put it back on failure.
  // Otherwise this request would go out with an empty query and load page 1 again.
  EXPECT_EQ(api.requestsTo(kPopular).back().query, "page=2");
  EXPECT_EQ(rowsOf(*model), (Rows{"5", "6", "7"}));
}

TEST_F(LiveFeedViewModelTest, ARefreshThatOvertakesALoadMoreKeepsItsOwnList) {
  servePages(kPopular, {feedReply({1, 2}, "/api/v4/getPopularBroadcasts?page=2")});
  auto model = KWLLiveHotViewModel::create();
  watch(*model);
  model->fetchLivesPopularRefresh(true);
  ASSERT_TRUE(waitForReloads(1));

  // The popular page 2 answers late; the recommended refresh answers first.
  FakeReply late = FakeReply::json(feedReply({3, 4}, "/api/v4/getPopularBroadcasts?page=3"));
  late.delay = std::chrono::milliseconds(300);
  api.route(kPopular, late);
  servePages(kRecommended, {feedReply({9}, "/api/v4/getRecommendedBroadcasts?page=2")});
  // The order of these two calls is the case under test: the load-more is already under way when
  // the refresh starts, and its 300 ms delay makes it finish last.
  model->fetchLivesPopularRefresh(false);
  model->fetchLivesRecommendRefresh(true);
  ASSERT_TRUE(waitForReloads(2));
  // The rows are right before the late page arrives in any case, so the test has to wait for it;
  // reading them earlier would prove nothing.
  ASSERT_TRUE(pumpUntil([&] { return loadFinishValues.size() >= 4; }));  // the late page arrived
  EXPECT_EQ(rowsOf(*model), (Rows{"back", "9"}));
  // The paging has to belong to the same list as the rows. Had the late reply stored its page=3
  // URL, the next load-more would append popular broadcasts to the recommended list.
  EXPECT_EQ(model->nextURLPath(), "/api/v4/getRecommendedBroadcasts?page=2");
}

TEST_F(LiveFeedViewModelTest, StoppedBroadcastsLeaveWithOneReload) {
  servePages(kPopular, {feedReply({5, 6, 9}, "", kTwoTags)});
  struct Case {
    std::string ids;
    Rows rows;
    std::size_t reloads;
  };
  // Two broadcasts leaving at once cause one reload, not two. An unknown id, an empty list and a
  // null one change no rows and cause no reload.
  for (const Case& c : {Case{"[5, 9]", {"label", "6"}, 1}, Case{"[42]", {"label", "5", "6", "9"}, 0},
                        Case{"[]", {"label", "5", "6", "9"}, 0}, Case{"null", {"label", "5", "6", "9"}, 0}}) {
    reloads.clear();
    auto model = activeHot();
    // Cleared a second time to drop the reload of the first load, so the count below covers the
    // notification alone.
    reloads.clear();
    foundation::NotificationCenter::defaultCenter().post(KWLRecentStoppedBroadcastIDsNotification, nullptr,
                                                         foundation::parseJson("{\"ids\": " + c.ids + "}").value());
    // Read straight after the post with no waiting, so the removal has to be finished by the time
    // the post returns.
    EXPECT_EQ(rowsOf(*model), c.rows) << c.ids;
    EXPECT_EQ(reloads.size(), c.reloads) << c.ids;
  }
}

TEST_F(LiveFeedViewModelTest, RecentRowsAreGridCellsWithTheirCoverAndPlace) {
  // The end is given here as a null next URL, where the other tests use an empty one; both must
  // count as finished. Broadcast 4 has no place, for the null text checked below.
  servePages("/api/v4/getRecentBroadcasts",
             {R"({"meta": {"next_url": null}, "data": {"broadcasts": [)" +
              broadcastJson(3, R"("location_text": "上海", "cover_media": {"url": "http://127.0.0.1:9/c.jpg"})") +
              ", " + broadcastJson(4) + "]}}"});
  auto model = KWLLiveRecentViewModel::create();
  watch(*model);
  model->setActive(true);
  ASSERT_TRUE(waitForReloads(1));
  ASSERT_EQ(model->numberOfLives(), 2);
  // The list hands out a base type, and the cast gives null if the row is of another kind, so it
  // is asserted before use.
  auto first = std::dynamic_pointer_cast<KWLLiveRecentCellViewModel>(model->liveCellViewModelAtIndex(0));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->coverURL(), "http://127.0.0.1:9/c.jpg?imageView2/1/w/242/h/242/format/jpg");
  ASSERT_TRUE(first->attributedLocationText());
  EXPECT_EQ(first->attributedLocationText()->text(), "上海");
  auto second = std::dynamic_pointer_cast<KWLLiveRecentCellViewModel>(model->liveCellViewModelAtIndex(1));
  EXPECT_FALSE(second->attributedLocationText());
  EXPECT_TRUE(model->loadFinish());
  // With two rows the valid indexes are 0 and 1. One past the end and a negative index both give
  // null instead of reading outside the list.
  EXPECT_FALSE(model->liveCellViewModelAtIndex(2));
  EXPECT_FALSE(model->liveCellViewModelAtIndex(-1));
}

}  // namespace
}  // namespace kwltest
