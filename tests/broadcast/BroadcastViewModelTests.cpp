// The broadcaster's view model against the fake API server on the manual clock: creation
// and the push URL, update and start, the 2 s pings with the statistics, the 25 s timer
// after a failed ping, a start that arrives while the recorder is idle, repeated starts,
// and the credential kept out of event records.
#include <gtest/gtest.h>

#include <mutex>

#include "broadcast/KWLBroadcastPublishSource.h"
#include "broadcast/KWLBroadcastViewModel.h"
#include "broadcast/KWLPushURLRedaction.h"
#include "models/app/KWLBroadcast.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "tests/room/RoomTestSupport.h"

using foundation::Value;

namespace kwltest {
namespace {

class FakePublishSource : public KWLBroadcastPublishSource {
 public:
  bool isRecorderActive() const override { return active; }
  Value recorderKeyValues() override { return Value({{"upload_speed", 12345}, {"drop_frame_ratio", 0.5}}); }
  void startCollectInfo() override { ++collecting; }
  bool active = true;
  int collecting = 0;
};

constexpr const char* kCreate = R"({"meta": {"code": 200}, "data": {"broadcast": {"id": 7, "is_live": false},
  "credential": "kwl:s3cr3t", "push_url": "rtmp://127.0.0.1:1935/live/7?key=s3cr3t",
  "gopro_readme_url": "http://127.0.0.1/gopro"}})";

class BroadcastViewModelTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    signIn(42);
    api.route("/api/v4/createBroadcast", FakeReply::json(kCreate));
    api.route("/api/v4/updateBroadcast",
              FakeReply::json(R"({"meta": {"code": 200}, "data": {"broadcast": {"id": 7, "title": "t"}}})"));
    api.route("/api/v4/startBroadcast", FakeReply::json(R"({"meta": {"code": 200}, "data": {}})"));
    api.route("/api/v4/readBroadcast", FakeReply::json(R"({"meta": {"code": 200}, "data": {"broadcast": {"id": 7,
      "is_live": true}, "top_sponsors": [{"id": 5}]}})"));
    api.route("/api/v4/stopBroadcast", FakeReply::json(R"({"meta": {"code": 200}, "data": {"broadcast": {"id": 7}}})"));
    api.route("/api/v4/getBroadcastActivities", FakeReply::json(R"({"meta": {"n_next_fetch_ms": 100000},
      "data": {"broadcast": {"id": 7, "is_live": true}}})"));
    api.route("/api/v4/pingBroadcast", [this](const FakeRequest&) {
      std::lock_guard guard(lock);
      return FakeReply::json(pingFails ? R"({"meta": {"code": 500, "error_message": "x"}})"
                                       : R"({"meta": {"code": 200}, "data": {}})",
                             pingFails ? 500 : 200);
    });
    model = std::make_shared<KWLBroadcastViewModel>();
    model->setBroadcastViewController(source);
    dismissals = std::make_shared<std::vector<std::optional<std::string>>>();
    topErrors = std::make_shared<std::vector<std::string>>();
    model->dismissSubject.signal().subscribe([d = dismissals](const std::optional<std::string>& m) { d->push_back(m); });
    model->showTopErrorMsgSubject.signal().subscribe([e = topErrors](const std::string& m) { e->push_back(m); });
  }
  void TearDown() override {
    model->stopBroadcastActivites();
    model.reset();
    RoomTest::TearDown();
  }
  void setPingFails(bool fails) {
    std::lock_guard guard(lock);
    pingFails = fails;
  }
  std::size_t count(const char* path) { return api.requestsTo(path).size(); }
  Value body(const char* path, std::size_t index) {
    auto requests = api.requestsTo(path);
    return index < requests.size() ? foundation::parseJson(requests[index].body).value_or(Value()) : Value();
  }
  void createAndStart() {
    model->setActive(true);
    ASSERT_TRUE(pumpUntil([&] { return model->pushURLString.get().has_value(); }));
    bool updated = false;
    model->updateBroadcastWithParameters(Value({{"broadcast_id", 7}, {"title", "t"}}), [&] { updated = true; }, {});
    ASSERT_TRUE(pumpUntil([&] { return updated && !model->isStartPending(); }));
  }
  // Fires the ping timer once and waits for its reply to be handled.
  void pingOnce(std::size_t expected) {
    advanceSeconds(KWLBroadcastViewModel::kPingIntervalSeconds);
    ASSERT_TRUE(pumpUntil([&] { return count("/api/v4/pingBroadcast") == expected; }));
    drainMainQueue();
    ASSERT_TRUE(pumpUntil([&] { return model->isPingFailTimerArmed() == pingFailsNow(); }));
  }
  bool pingFailsNow() {
    std::lock_guard guard(lock);
    return pingFails;
  }

  std::mutex lock;
  bool pingFails = false;
  std::shared_ptr<FakePublishSource> source = std::make_shared<FakePublishSource>();
  std::shared_ptr<KWLBroadcastViewModel> model;
  std::shared_ptr<std::vector<std::optional<std::string>>> dismissals;
  std::shared_ptr<std::vector<std::string>> topErrors;
};

TEST_F(BroadcastViewModelTest, CreatesStartsPingsWithStatisticsAndStops) {
  createAndStart();
  EXPECT_EQ(count("/api/v4/createBroadcast"), 1u);
  EXPECT_EQ(model->pushURLString.get(), "rtmp://127.0.0.1:1935/live/7?key=s3cr3t");
  EXPECT_EQ(model->username(), "kwl");
  EXPECT_EQ(model->password(), "s3cr3t");
  EXPECT_EQ(model->goProHelpURLString(), "http://127.0.0.1/gopro");
  EXPECT_EQ(body("/api/v4/updateBroadcast", 0)["title"], "t");
  EXPECT_EQ(body("/api/v4/startBroadcast", 0)["broadcast_id"], 7);
  EXPECT_TRUE(model->didStartBroadcast());
  EXPECT_EQ(source->collecting, 1);
  ASSERT_TRUE(pumpUntil([&] { return model->topSponsors.get().size() == 1; })) << "read after the start";

  EXPECT_EQ(count("/api/v4/pingBroadcast"), 0u) << "the first ping waits 2 s";
  advanceSeconds(1.9);
  drainMainQueue();
  EXPECT_EQ(count("/api/v4/pingBroadcast"), 0u);
  advanceSeconds(0.1);
  ASSERT_TRUE(pumpUntil([&] { return count("/api/v4/pingBroadcast") == 1; }));
  pingOnce(2);
  const Value ping = body("/api/v4/pingBroadcast", 1);
  EXPECT_EQ(ping["broadcast_id"], 7);
  EXPECT_EQ(ping["upload_speed"], 12345);
  EXPECT_EQ(ping["drop_frame_ratio"], 0.5);

  model->stopPingBroadcast();
  model->stopBroadcast();
  ASSERT_TRUE(pumpUntil([&] { return count("/api/v4/stopBroadcast") == 1; }));
  advanceSeconds(10);
  drainMainQueue();
  EXPECT_EQ(count("/api/v4/pingBroadcast"), 2u) << "no ping after the stop";
  EXPECT_EQ(body("/api/v4/stopBroadcast", 0)["broadcast_id"], 7);
}

TEST_F(BroadcastViewModelTest, FailedPingClosesAfter25SecondsUnlessASuccessFollows) {
  createAndStart();
  setPingFails(true);
  pingOnce(1);
  EXPECT_TRUE(model->isPingFailTimerArmed());
  setPingFails(false);
  pingOnce(2);
  EXPECT_FALSE(model->isPingFailTimerArmed()) << "a later success disarms the timer";

  setPingFails(true);
  pingOnce(3);
  model->stopPingBroadcast();  // the stream is lost: no more pings
  advanceSeconds(KWLBroadcastViewModel::kPingFailSeconds - 0.1);
  drainMainQueue();
  EXPECT_TRUE(dismissals->empty());
  advanceSeconds(0.2);
  ASSERT_TRUE(pumpUntil([&] { return dismissals->size() == 1; }));
  EXPECT_EQ((*dismissals)[0], std::nullopt) << "closes without an alert";
}

TEST_F(BroadcastViewModelTest, ServerStartWhileRecorderIdleNeitherPingsNorPolls) {
  source->active = false;
  createAndStart();
  EXPECT_FALSE(model->didStartBroadcast());
  EXPECT_FALSE(model->isPinging());
  EXPECT_EQ(source->collecting, 0);
  advanceSeconds(5);
  drainMainQueue();
  EXPECT_EQ(count("/api/v4/pingBroadcast"), 0u);
}

TEST_F(BroadcastViewModelTest, RepeatedStartTapsSendOneUpdate) {
  model->setActive(true);
  ASSERT_TRUE(pumpUntil([&] { return model->pushURLString.get().has_value(); }));
  int refused = 0;
  const Value params({{"broadcast_id", 7}});
  model->updateBroadcastWithParameters(params, {}, {});
  model->updateBroadcastWithParameters(params, {}, [&](const rx::Error&) { ++refused; });
  EXPECT_EQ(refused, 1);
  ASSERT_TRUE(pumpUntil([&] { return model->didStartBroadcast(); }));
  drainMainQueue();
  EXPECT_EQ(count("/api/v4/updateBroadcast"), 1u);
  EXPECT_EQ(count("/api/v4/startBroadcast"), 1u);
}

TEST_F(BroadcastViewModelTest, CreationFailureGoesToDismissOnlyFor400) {
  struct Row {
    int status;
    bool dismisses;
  };
  for (const Row& row : {Row{400, true}, Row{500, false}}) {
    SCOPED_TRACE(row.status);
    api.route("/api/v4/createBroadcast",
              FakeReply::json(R"({"meta": {"code": 1, "error_message": "不能开播"}})", row.status));
    dismissals->clear();
    topErrors->clear();
    auto m = std::make_shared<KWLBroadcastViewModel>();
    m->dismissSubject.signal().subscribe([d = dismissals](const std::optional<std::string>& v) { d->push_back(v); });
    m->showTopErrorMsgSubject.signal().subscribe([e = topErrors](const std::string& v) { e->push_back(v); });
    m->setActive(true);
    ASSERT_TRUE(pumpUntil([&] { return dismissals->size() + topErrors->size() == 1; }));
    if (row.dismisses) {
      EXPECT_EQ((*dismissals)[0], std::optional<std::string>("不能开播"));
    } else {
      EXPECT_EQ((*topErrors)[0], "不能开播");
    }
    EXPECT_FALSE(m->pushURLString.get().has_value());
  }
}

TEST_F(BroadcastViewModelTest, ClosingWhileCreatingEndsTheCreatedBroadcast) {
  FakeReply slow = FakeReply::json(kCreate);
  slow.delay = std::chrono::milliseconds(300);
  api.route("/api/v4/createBroadcast", slow);
  model->setActive(true);
  ASSERT_TRUE(pumpUntil([&] { return count("/api/v4/createBroadcast") == 1; }));
  model->stopBroadcast();  // the screen closes before the server answered
  drainMainQueue();
  EXPECT_EQ(count("/api/v4/stopBroadcast"), 0u) << "no stop without an id";
  ASSERT_TRUE(pumpUntil([&] { return count("/api/v4/stopBroadcast") == 1; }));
  EXPECT_EQ(body("/api/v4/stopBroadcast", 0)["broadcast_id"], 7);
  EXPECT_FALSE(model->pushURLString.get().has_value()) << "a closed screen gets no push address";

  auto idle = std::make_shared<KWLBroadcastViewModel>();
  idle->stopBroadcast();  // nothing created, nothing under way
  drainMainQueue();
  EXPECT_EQ(count("/api/v4/stopBroadcast"), 1u);
}

TEST_F(BroadcastViewModelTest, EndedBroadcastUpdateCloses) {
  auto live = std::make_shared<KWLBroadcast>();
  live->setIsLive(true);
  live->setWatching(12);
  model->broadcastActivitiesUpdateBroadcast(live);
  EXPECT_EQ(model->watchingCountStr.get(), "12");
  EXPECT_TRUE(dismissals->empty());
  auto ended = std::make_shared<KWLBroadcast>();
  ended->setIsLive(false);
  model->broadcastActivitiesUpdateBroadcast(ended);
  ASSERT_EQ(dismissals->size(), 1u);
}

TEST(PushURLRedaction, KeepsWhereItGoesAndDropsTheCredential) {
  struct Row {
    const char* url;
    const char* redacted;
  };
  for (const Row& row : {
           Row{"rtmp://127.0.0.1:1935/live/7?key=s3cr3t", "rtmp://127.0.0.1:1935/live/7?<redacted>"},
           Row{"rtmp://user:s3cr3t@host/live/7", "rtmp://host/live/7"},
           Row{"rtmp://host/live/7", "rtmp://host/live/7"},
           Row{"host/app?x=s3cr3t#frag", "host/app?<redacted>"},
           Row{"", ""},
       }) {
    const std::string out = KWLRedactedPushURL(row.url);
    EXPECT_EQ(out, row.redacted) << row.url;
    EXPECT_EQ(out.find("s3cr3t"), std::string::npos);
  }
}

}  // namespace
}  // namespace kwltest
