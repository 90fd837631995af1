// The broadcaster's vote sheet: its two faces and heights, the duration buttons from the
// server, when confirming is allowed, the start request it sends, and what a refusal or a
// failed durations read shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "models/app/KWLBroadcast.h"
#include "models/room/KWLVote.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Device.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TopBarMessage.h"
#include "room/KWLVoteStartController.h"
#include "room/KWLVoteStartInvaildView.h"
#include "room/KWLVoteStartView.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

// These paths serve both to register replies and to look up the requests received, so the two uses
// can't drift apart.
constexpr const char* kPrepare = "/api/v4/prepareVote";
constexpr const char* kStart = "/api/v4/startVoteInBroadcast";

class VoteStartTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    signIn(42);
    // The sheet is presented from this controller, so its presentedViewController tells whether
    // the sheet is still up.
    host = std::make_shared<ui::ViewController>();
    window->setRootViewController(host);
  }
  // Opens the sheet the way the live screen does, for a broadcast with `voteJson` ("" for none).
  std::shared_ptr<KWLVoteStartController> open(const std::string& durations, const std::string& voteJson = "") {
    // The reply is registered before the sheet is presented, because presenting it sends the
    // durations request.
    api.route(kPrepare, FakeReply::json(R"({"meta": {}, "data": {"vote_durations_in_minute": )" + durations + "}}"));
    auto broadcast = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(*foundation::parseJson(
        R"({"id": 77)" + (voteJson.empty() ? std::string() : R"(, "vote": )" + voteJson) + "}"));
    auto sheet = std::make_shared<KWLVoteStartController>();
    // A vote may start when there is none or the last one has finished; any other status shows the
    // refusal face. Both this flag and the broadcast are set before presenting.
    sheet->setVoteEnable(!broadcast->vote() || broadcast->vote()->voteStatus() == "finished");
    sheet->setBroadcast(broadcast);
    host->presentViewController(sheet, true);
    advanceSeconds(0.5);
    // This waits for the request to arrive, not for its answer to be handled; tests that need the
    // buttons call waitForDurations next. It is an EXPECT because ASSERT can't be used in a
    // function that returns a value.
    EXPECT_TRUE(pumpUntil([&] { return !api.requestsTo(kPrepare).empty(); }));
    return sheet;
  }
  void waitForDurations(KWLVoteStartController& sheet) {
    ASSERT_TRUE(pumpUntil([&] { return !sheet.voteTimeOptArray().empty(); }));
  }
  // Edits the field as a keyboard would, so its change handling runs and the confirm button
  // follows. Text goes in byte by byte: "猫" takes three inserts and is whole only after the last.
  // An empty text just clears the field.
  static void type(ui::TextField& field, const std::string& text) {
    field.becomeFirstResponder();
    while (!field.text().empty()) field.deleteBackward();
    for (char c : text) field.insertText(std::string(1, c));
  }
  std::shared_ptr<ui::ViewController> host;
};

TEST_F(VoteStartTest, FaceAndHeightFollowTheBroadcastsVote) {
  struct Row {
    std::string vote;
    bool form;
    double height;
  };
  const std::vector<Row> rows = {
      {"", true, 330},
      {R"({"id": 1, "status": "voting"})", false, 138},
      {R"({"id": 1, "status": "finished"})", true, 330},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.vote);
    auto sheet = open("[1, 3]", row.vote);
    sheet->view()->layoutIfNeeded();
    EXPECT_EQ(sheet->voteStartView().isHidden(), !row.form);
    EXPECT_EQ(sheet->voteStartInvaildView().isHidden(), row.form);
    // The cast gives both branches a common type; the two faces are different classes and the
    // conditional would not compile otherwise.
    ui::View& shown = row.form ? static_cast<ui::View&>(sheet->voteStartView()) : sheet->voteStartInvaildView();
    // The sheet sits at the bottom of a 375 by 667 screen and the mask fills the rest: the form
    // starts at 667 - 330 = 337 and the refusal at 667 - 138 = 529.
    EXPECT_EQ(shown.frame(), (ui::Rect{0, 667 - row.height, 375, row.height}));
    EXPECT_EQ(sheet->maskBtn().frame(), (ui::Rect{0, 0, 375, 667 - row.height}));
    if (!row.form) {
      EXPECT_EQ(sheet->voteStartInvaildView().voteInvaildTipLabel().text(), "投票进行中，不能发起新的投票");
    }
    // The mask closes the sheet on touch down, without waiting for the finger to lift. The half
    // second lets the dismissal end, so the next row can present again.
    sheet->maskBtn().sendActionsForControlEvents(ui::ControlEvent::TouchDown);
    advanceSeconds(0.5);
    EXPECT_EQ(host->presentedViewController(), nullptr);
  }
}

TEST_F(VoteStartTest, RotationRelaysTheForm) {
  auto sheet = open("[1]");
  ui::Device::current().setOrientation(ui::InterfaceOrientation::LandscapeRight);
  // Only the device's orientation value is changed and the view keeps its size, so a layout pass
  // has to be asked for. Going back to portrait checks the return path and also restores the
  // shared device state.
  sheet->view()->setNeedsLayout();
  sheet->view()->layoutIfNeeded();
  EXPECT_EQ(sheet->voteStartView().frame().size.height, 205);
  ui::Device::current().setOrientation(ui::InterfaceOrientation::Portrait);
  sheet->view()->setNeedsLayout();
  sheet->view()->layoutIfNeeded();
  EXPECT_EQ(sheet->voteStartView().frame().size.height, 330);
}

TEST_F(VoteStartTest, DurationButtonsFromTheServer) {
  struct Row {
    std::string durations;
    std::vector<std::string> titles;  // "-" for a hidden button
  };
  // A duration of 0 hides its button but keeps the place, so 30 stays on the fourth. Of six
  // durations, only the first four find a button.
  const std::vector<Row> rows = {
      {"[5, 10, 0, 30]", {"5分钟", "10分钟", "-", "30分钟"}},
      {"[1, 2, 3, 4, 5, 6]", {"1分钟", "2分钟", "3分钟", "4分钟"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.durations);
    auto sheet = open(row.durations);
    waitForDurations(*sheet);
    std::vector<std::string> titles;
    for (const auto& b : sheet->voteStartView().voteBtnsArr()) {
      titles.push_back(b->isHidden() ? "-" : b->titleForState(ui::ControlStates::Normal).value_or("?"));
    }
    EXPECT_EQ(titles, row.titles);
    sheet->dismissSelf();
    advanceSeconds(0.5);
  }
}

TEST_F(VoteStartTest, ConfirmNeedsBothTextsAndDurations) {
  struct Row {
    const char* durations;
    const char* a;
    const char* b;
    bool enabled;
  };
  // Confirming looks at whether a field is empty, so a single space counts as text. With no
  // durations it stays disabled even when both options are filled.
  const std::vector<Row> rows = {
      {"[1]", "yes", "no", true}, {"[1]", "yes", "", false}, {"[1]", "", "no", false},
      {"[1]", " ", " ", true},    {"[]", "yes", "no", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.durations) + " '" + row.a + "' '" + row.b + "'");
    auto sheet = open(row.durations);
    if (std::string(row.durations) != "[]") waitForDurations(*sheet);
    else pumpUntil([] { return false; }, std::chrono::milliseconds(200));  // an empty list changes nothing visible
    auto& form = sheet->voteStartView();
    EXPECT_FALSE(form.confirmBtn().isEnabled()) << "nothing typed";
    type(form.voteOpt1TF(), row.a);
    type(form.voteOpt2TF(), row.b);
    EXPECT_EQ(form.confirmBtn().isEnabled(), row.enabled);
    EXPECT_EQ(form.confirmBtn().backgroundColor(),
              row.enabled ? ui::Color::rgb255(255, 83, 83) : ui::Color::white(150 / 255.0));
    type(form.voteOpt1TF(), "");
    EXPECT_FALSE(form.confirmBtn().isEnabled()) << "clearing a field disables again";
    sheet->dismissSelf();
    advanceSeconds(0.5);
    // open returns as soon as the log holds a durations request, so the log is emptied here to
    // make the next row wait for its own.
    api.clearRequests();
  }
}

TEST_F(VoteStartTest, StartSendsTheChosenDurationAndTextsThenCloses) {
  auto sheet = open("[1, 3, 5, 10]");
  waitForDurations(*sheet);
  auto& form = sheet->voteStartView();
  // Index 2 in [1, 3, 5, 10] is five minutes. The request checked below must carry that 5, not the
  // index.
  form.voteBtnsArr()[2]->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(form.timeOptIndex(), 2);
  EXPECT_TRUE(form.voteBtnsArr()[2]->isSelected());
  EXPECT_FALSE(form.voteBtnsArr()[0]->isSelected());
  EXPECT_EQ(form.voteBtnsArr()[0]->layer().borderColor(), ui::Color::white(220 / 255.0));
  type(form.voteOpt1TF(), "猫");
  type(form.voteOpt2TF(), "狗");

  // A refusal keeps the sheet and the texts.
  api.route(kStart, FakeReply::json(R"({"meta": {"success": false, "error_message": "已有投票正在进行"}})", 400));
  // The log is shared, so old messages are cleared; otherwise the wait below could end on one of
  // them.
  ui::TopBarMessage::clearLog();
  form.confirmBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return !ui::TopBarMessage::log().empty(); }));
  EXPECT_EQ(ui::TopBarMessage::log().back().text, "已有投票正在进行");
  EXPECT_EQ(host->presentedViewController(), sheet.get());
  EXPECT_EQ(form.voteOpt1TF().text(), "猫");

  api.route(kStart, FakeReply::json(R"({"meta": {"success": true}, "data": {}})"));
  // Drops the refused attempt from the log, so the count of one below covers the second confirm
  // alone.
  api.clearRequests();
  form.confirmBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // Either state counts as closed: the sheet already gone, or its dismissal still running.
  ASSERT_TRUE(pumpUntil([&] { return host->presentedViewController() == nullptr || host->presentedViewController()->isBeingDismissed(); }));
  auto sent = api.requestsTo(kStart);
  ASSERT_EQ(sent.size(), 1u);
  auto body = *foundation::parseJson(sent[0].body);
  EXPECT_EQ(body["broadcast_id"], 77);
  EXPECT_EQ(body["duration"], 5);
  EXPECT_EQ(body["vote_option_names"], foundation::parseJson(R"(["猫", "狗"])"));
}

TEST_F(VoteStartTest, FailedDurationsShowTheErrorOneSecondLater) {
  ui::TopBarMessage::clearLog();
  // open isn't used here because it would register a successful durations reply over this refusal
  // and would also advance the clock.
  api.route(kPrepare, FakeReply::json(R"({"meta": {"success": false, "error_message": "稍后再试"}})", 400));
  auto sheet = std::make_shared<KWLVoteStartController>();
  sheet->setVoteEnable(true);
  host->presentViewController(sheet, false);
  ASSERT_TRUE(api.waitForRequests(1));
  // Gives the reply 200 ms to be handled while the manual clock stands still. The log must still
  // be empty then, which shows that the message waits for the clock and not for the network.
  pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(ui::TopBarMessage::log().empty());
  advanceSeconds(1);
  ASSERT_FALSE(ui::TopBarMessage::log().empty());
  EXPECT_EQ(ui::TopBarMessage::log().back().text, "稍后再试");
  EXPECT_EQ(ui::TopBarMessage::log().back().offsetY, 0);
  // Without durations the form can't be confirmed, so the failure leaves the button disabled.
  EXPECT_FALSE(sheet->voteStartView().confirmBtn().isEnabled());
}

// One field is filled and the other left empty, so the picture shows typed text and an untouched
// field together. The size check only rules out an almost empty image.
TEST_F(VoteStartTest, RendersTheForm) {
  auto sheet = open("[1, 3, 5, 10]");
  waitForDurations(*sheet);
  type(sheet->voteStartView().voteOpt1TF(), "唱歌");
  window->layoutIfNeeded();
  ui::Renderer renderer(2);
  renderer.render(*window);
  const std::string png = dataRoot().path() + "/vote_start.png";
  ASSERT_TRUE(renderer.writePng(png).ok());
  EXPECT_GT(std::filesystem::file_size(png), 2000u);
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/vote_start.png").ok());
  }
}

}  // namespace
}  // namespace kwltest
