// The broadcaster's room overlay over a stand-in preview: pass-through hit testing, the
// layout at both screen sizes, the vote guide, routing of room events by comment type,
// the view model's values, and what each control does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "broadcast/KWLBroadcastViewModel.h"
#include "broadcast/overlay/KWLBroadcastContainerViewController.h"
#include "broadcast/overlay/KWLBroadcastWarningView.h"
#include "broadcast/overlay/KWLBroadcasterOrienSupportView.h"
#include "chat/KWLEaseSDKHelper.h"
#include "gifts/KWLCustomGiftRecordViewController.h"
#include "gifts/KWLGiftDanmakuController.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftComboTask.h"
#include "models/profile/KWLUserExternalLink.h"
#include "models/room/KWLCommentModel.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "profile/KWLProfileCardView.h"
#include "room/KWLAdvancedDumakuController.h"
#include "room/KWLBroadcastDetailViewController.h"
#include "room/KWLCommentTableViewController.h"
#include "room/KWLCommentUIMark.h"
#include "room/KWLDanmuBroadcastView.h"
#include "room/KWLLivePatronButton.h"
#include "room/KWLSponsorsRankView.h"
#include "room/KWLThumbUpEmitterView.h"
#include "room/KWLUserEnterView.h"
#include "room/KWLVoteStartController.h"
#include "room/KWLVotingController.h"
#include "tests/room/RoomTestSupport.h"

using foundation::Value;

namespace kwltest {
namespace {

// Builds the real overlay controller on a view model and a plain view that stands for the camera
// preview, then checks what a broadcaster would see and touch. Data goes in through the view
// model's subjects and properties, and results are read back from the overlay's views and child
// controllers. A test calls install after setting whatever must be in place when the views are
// made. Touches are checked by which view a hit test returns, the preview meaning that the overlay
// let the touch through. Work posted to the main queue shows only after a drain, and animations
// move only when the clock is advanced.
class BroadcasterOverlayTest : public RoomTest {
 protected:
  // The overlay is not made here, so a test can still change the user, the preferences or the view
  // model's values before install.
  void SetUp() override {
    RoomTest::SetUp();
    signIn(42);
    viewModel = std::make_shared<KWLBroadcastViewModel>();
  }
  // The overlay goes first, while the window and the base fixture still exist. The screen is
  // shared by the whole process and some tests resize it, so without the reset a later test could
  // start at 320 by 480.
  void TearDown() override {
    overlay.reset();
    ui::Screen::main().reset();
    RoomTest::TearDown();
  }
  // The overlay over a preview stand-in in `host`, as the live screen lays them out.
  void install(ui::Window& host, bool withGuide = false) {
    // Marks the guide as already offered. This has to happen before the overlay's views are made,
    // or the guide would lie over the screen and take the touches meant for the preview.
    if (!withGuide) KWLPreferences::sharedInstance().setKWLDisableBroadcastVoteGuideKey(1);
    preview = std::make_shared<ui::View>(host.bounds());
    // Added before the overlay's view so that it lies beneath it and receives the touches that
    // fall through.
    host.addSubview(preview);
    overlay = KWLBroadcastContainerViewController::initWithViewModel(viewModel);
    overlay->view()->setFrame(host.bounds());
    host.addSubview(overlay->view());
    host.layoutIfNeeded();
  }
  void install() { install(*window); }
  // Returns the bodies in the comment list, oldest work first let through by draining the main
  // queue. A comment without a body is returned as an empty string, so it still counts as a line.
  std::vector<std::string> listed() {
    drainMainQueue();
    std::vector<std::string> out;
    for (const auto& c : overlay->commentViewController()->commentMutArray()) out.push_back(c->commentBody().value_or(""));
    return out;
  }
  // Gives the centre in window coordinates, the ones hitTest and the tap helper take. It reads
  // only geometry, so it also works for a hidden view.
  static ui::Point centre(ui::View& v) {
    return v.convertPointToView(v.bounds().center(), nullptr);
  }
  std::shared_ptr<KWLBroadcastViewModel> viewModel;
  std::shared_ptr<ui::View> preview;
  std::shared_ptr<KWLBroadcastContainerViewController> overlay;
};

TEST_F(BroadcasterOverlayTest, TouchesPassThroughWhereNoHostedViewTakesThem) {
  install();
  auto& areas = overlay->orienSupportView();
  struct Row {
    const char* where;
    ui::Point point;
    ui::View* expected;
  };
  // The expected views are compared by address. A visible view without an action, such as the
  // viewer count, counts as empty space here, and so does the close button, which starts hidden.
  const Row rows[] = {
      {"middle of the screen", {187, 170}, preview.get()},
      {"gift lines (no action for the broadcaster)", centre(areas.giftDanmakuArea()), preview.get()},
      {"empty part of the top area", {150, 25}, preview.get()},
      {"hidden close button", centre(areas.closeButtonArea()), preview.get()},
      {"microphone", centre(overlay->muteButton()), &overlay->muteButton()},
      {"details", centre(overlay->infoBtn()), &overlay->infoBtn()},
      {"conversations", centre(overlay->chatBtn()), &overlay->chatBtn()},
      {"personal link", centre(overlay->externalLinkBtn()), &overlay->externalLinkBtn()},
      {"viewer count (no action)", centre(overlay->peopleButton()), preview.get()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.where);
    EXPECT_EQ(window->hitTest(row.point), row.expected);
  }
  overlay->hideCloseButton(false);
  EXPECT_EQ(window->hitTest(centre(overlay->closeButton())), &overlay->closeButton());
  // A real tap on an empty point reaches the preview's double-tap; one on a control is its own.
  EXPECT_EQ(ui::EventSynthesizer::tap(*window, {187, 170}, 2), preview.get());
  EXPECT_EQ(ui::EventSynthesizer::tap(*window, centre(overlay->muteButton())), &overlay->muteButton());
}

TEST_F(BroadcasterOverlayTest, ControlsSitInsideTheScreenAtBothSizes) {
  for (const ui::Size size : {ui::Size{375, 667}, ui::Size{320, 480}}) {
    SCOPED_TRACE(size.width);
    // The size has to be set before the window is made, because the window is given no size of its
    // own and install takes every frame from its bounds.
    ui::Screen::main().setSize(size);
    auto host = std::make_shared<ui::Window>();
    install(*host);
    const ui::Rect screen{0, 0, size.width, size.height};
    auto frameOf = [](ui::View& v) { return v.convertRectToView(v.bounds(), nullptr); };
    // The four buttons of the right-hand row: 38 points, 10 apart, the details button 6
    // from the right and 10 from the bottom.
    EXPECT_EQ(frameOf(overlay->infoBtn()), (ui::Rect{size.width - 44, size.height - 48, 38, 38}));
    // On the 375 point screen the details button starts at 331. The conversations button ends one
    // gap before it, at 321, and the vote button ends at 273, since 58 is a gap, a 38 point button
    // and another gap.
    EXPECT_EQ(frameOf(overlay->chatBtn()).maxX(), size.width - 44 - 10);
    EXPECT_EQ(frameOf(overlay->voteBtn()).maxX(), size.width - 44 - 58);
    // The microphone hangs 4 points over the left edge, so it is checked here and left out of the
    // list of views that must lie wholly inside. Its bottom edge is 6 points above the screen's.
    EXPECT_EQ(frameOf(overlay->muteButton()), (ui::Rect{-4, size.height - 50, 44, 44}));
    // The unread dot is placed relative to the conversations button, whose origin is 92 from the
    // right and 48 from the bottom. At 375 by 667 that is 283, 619, which puts the dot at 310,
    // 628.
    EXPECT_EQ(frameOf(overlay->chatTipView()), (ui::Rect{size.width - 92 + 27, size.height - 48 + 9, 10, 10}));
    const auto comments = frameOf(*overlay->commentViewController()->view());
    EXPECT_EQ(comments.width(), KWLCommentUIMark::shareInstance().commentUIWidth());
    // The list may touch the top of the microphone but not run behind it, as its rows would then
    // compete with the button for space.
    EXPECT_LE(comments.maxY(), frameOf(overlay->muteButton()).y());
    const std::vector<ui::View*> inside = {&overlay->closeButton(), &overlay->externalLinkBtn(), &overlay->peopleButton(),
                                           overlay->votingVC()->view().get(),
                                           overlay->commentViewController()->view().get(), &overlay->giftBtn()};
    for (ui::View* v : inside) {
      const auto f = frameOf(*v);
      EXPECT_TRUE(f.x() >= 0 && f.y() >= 0 && f.maxX() <= size.width && f.maxY() <= size.height) << f.x() << "," << f.y();
    }
    EXPECT_EQ(overlay->switchCameraTipLabel().text(), "双击切换摄像头");
    // The hint has its text from the start but stays transparent until its animation is asked for.
    EXPECT_EQ(overlay->switchCameraTipLabel().alpha(), 0);
    // Released before the local window goes out of scope at the end of the pass.
    overlay.reset();
  }
}

TEST_F(BroadcasterOverlayTest, TheVoteGuideIsOfferedOnTheFirstBroadcastOnly) {
  // Passing true leaves the preference alone, so the guide's appearance depends on the stored
  // value.
  install(*window, true);
  ASSERT_TRUE(overlay->voteGuideBtn());
  // Making the views is enough to use up the offer: the preference is already 1 before the guide
  // has been touched.
  EXPECT_EQ(KWLPreferences::sharedInstance().KWLDisableBroadcastVoteGuideKey().value_or(0), 1);
  // Above the area view, below the controls; a touch on it takes it away.
  EXPECT_EQ(window->hitTest({187, 300}), overlay->voteGuideBtn().get());
  EXPECT_EQ(window->hitTest(centre(overlay->muteButton())), &overlay->muteButton());
  ui::EventSynthesizer::tap(*window, {187, 300});
  EXPECT_FALSE(overlay->voteGuideBtn());
  EXPECT_EQ(window->hitTest({187, 170}), preview.get());

  // A second controller on the same view model stands for the next broadcast. Only the stored
  // preference can tell it that the guide was offered.
  auto again = KWLBroadcastContainerViewController::initWithViewModel(viewModel);
  again->loadViewIfNeeded();
  EXPECT_FALSE(again->voteGuideBtn());
}

TEST_F(BroadcasterOverlayTest, LandscapeRemovesTheVoteGuideForGood) {
  install(*window, true);
  ASSERT_TRUE(overlay->voteGuideBtn());
  overlay->view()->setFrame({0, 0, 667, 375});
  // Called by hand because only the overlay's view was resized, while the window keeps its
  // portrait size. This is the step after which the guide must be gone.
  overlay->viewDidLayoutSubviews();
  EXPECT_FALSE(overlay->voteGuideBtn());
  EXPECT_EQ(overlay->orienSupportView().frame(), (ui::Rect{0, 0, 667, 375}));
  // Brings the nested views up to date with the new area frame before their positions are read.
  overlay->view()->layoutIfNeeded();
  // The controls and room views keep to the landscape screen.
  const std::vector<ui::View*> inside = {&overlay->infoBtn(), &overlay->voteBtn(), &overlay->muteButton(),
                                         &overlay->closeButton(), overlay->commentViewController()->view().get(),
                                         overlay->votingVC()->view().get()};
  for (ui::View* v : inside) {
    // Measured against the overlay's own view and not the window, which is still portrait. The
    // lower limit of -4 makes room for the microphone's overhang.
    const auto f = v->convertRectToView(v->bounds(), overlay->view().get());
    EXPECT_TRUE(f.x() >= -4 && f.y() >= 0 && f.maxX() <= 667 && f.maxY() <= 375) << f.x() << "," << f.y();
  }
}

TEST_F(BroadcasterOverlayTest, TheCustomGiftButtonFollowsTheUser) {
  for (const bool has : {false, true}) {
    auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(Value{{"id", 42}, {"has_user_sponsor_product", has}});
    // Replaces the user signed in by SetUp. It comes before install so that each pass builds its
    // overlay for the user under test.
    KWLUtility::setCurrentUser(user);
    install();
    EXPECT_EQ(overlay->giftBtn().isHidden(), !has);
    // Works out to 235, two steps of 48 (a 38 point button and its gap) left of the details button
    // at 331. Hiding the gift button must not shift the row.
    EXPECT_EQ(overlay->voteBtn().frame().x(), 375 - 44 - 2 * 48) << "in its place either way";
    if (has) {
      overlay->giftBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
      auto records = std::dynamic_pointer_cast<KWLCustomGiftRecordViewController>(overlay->presentedViewControllerShared());
      ASSERT_TRUE(records) << "the button opens the received custom-gift records";
      EXPECT_EQ(records->type(), KWLCustomGiftRecordViewController::kReceivedType);
      EXPECT_TRUE(records->isPresent());
      overlay->dismissViewController(false);
      advanceSeconds(1);
    }
    overlay.reset();
  }
}

TEST_F(BroadcasterOverlayTest, RoomCommentsAreRoutedByType) {
  install();
  const char* user = R"("user": {"id": 7, "username": "amy"})";
  // The type and body are spliced into the JSON as they are, so they must not contain quotes or
  // backslashes.
  auto send = [&](const std::string& type, const std::string& body) {
    viewModel->receiveCommentSubject.sendNext(
        comment(R"({"type": ")" + type + R"(", "body": ")" + body + R"(", )" + user + "}"));
  };
  send("text", "plain");
  send("sponsor_broadcast", "server gift");
  send("system", "system line");
  send("charge", "paid");
  send("public", "wide");
  send("fixed_position_notify", "entered");
  // Six comments go in and two come out. The sponsor_broadcast line is left out because the
  // overlay lists a gift itself once its line has been shown, and the other three types have views
  // of their own.
  EXPECT_EQ(listed(), (std::vector<std::string>{"plain", "system line"}));
  auto& paid = *overlay->advacnedDumakuVC();
  // A paid comment may still be waiting in the one array or already be on screen in the other, so
  // only the sum is certain.
  EXPECT_EQ(paid.commentArray().size() + paid.cellArray().size(), 1u);
  EXPECT_EQ(overlay->userEnterView()->commendModel()->commentBody(), "entered");
  EXPECT_TRUE(overlay->danmuBroadcastView()->isShowing());
  EXPECT_FALSE(overlay->warningView());
}

TEST_F(BroadcasterOverlayTest, AWarningShowsForItsWholeSecondsOrFive) {
  install();
  struct Row {
    const char* extra;
    int seconds;
  };
  // The overlay drops the fraction before the notice gets the value, so 2.7 counts 2 although the
  // notice itself would round it to 3. A missing, textual, zero or negative duration ends up as 5.
  const Row rows[] = {{R"({"warn_broadcast_duration": 12})", 12},
                      {R"({"warn_broadcast_duration": 0})", 5},
                      {R"({})", 5},
                      {R"({"warn_broadcast_duration": "soon"})", 5},
                      {R"({"warn_broadcast_duration": -3})", 5},
                      {R"({"warn_broadcast_duration": 2.7})", 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.extra);
    viewModel->receiveCommentSubject.sendNext(comment(std::string(R"({"type": "warn_broadcast", "extra": )") + row.extra + "}"));
    auto notice = overlay->warningView();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->superview(), overlay->view().get());
    EXPECT_EQ(notice->timeLabel().text(), std::to_string(row.seconds) + "秒后直播恢复");
    // Sent with a much longer duration, so that if it replaced or extended the running notice, the
    // one second label expected below would not appear.
    viewModel->receiveCommentSubject.sendNext(
        comment(R"({"type": "warn_broadcast", "extra": {"warn_broadcast_duration": 60}})"));
    EXPECT_EQ(overlay->warningView(), notice) << "dropped while one shows";
    advanceSeconds(row.seconds - 1);
    EXPECT_EQ(notice->timeLabel().text(), "1秒后直播恢复");
    // One second finishes the count and the other 0.3 covers the fade. No notice may follow, which
    // also shows that the second warning was dropped and not queued.
    advanceSeconds(1.3);
    EXPECT_FALSE(overlay->warningView());
    // The local pointer keeps the notice alive, so this tells apart being taken off the screen and
    // merely being let go by the overlay.
    EXPECT_FALSE(notice->superview());
    EXPECT_TRUE(listed().empty());
  }
}

TEST_F(BroadcasterOverlayTest, GiftsRunOnTheLinesAndEachShownLineIsListedOnce) {
  install();
  auto sender = std::make_shared<KWLUser>();
  sender->setUserID(7);
  sender->setUserName(std::string("amy"));
  auto gift = KWLBaseModel::objectWithKeyValues<KWLGift>(
      Value{{"id", 3}, {"full_description", "一朵玫瑰"}, {"description", "玫瑰"}, {"n_bars", 1}});
  viewModel->receiveGiftDanmakuSubject.sendNext(std::make_shared<KWLGiftComboTask>(gift, sender, nullptr, 1, ""));
  // The line is listed as a result of the gift being shown, not of the send itself, so the test
  // pumps until it arrives.
  ASSERT_TRUE(pumpUntil([&] { return !listed().empty(); }));
  const auto lines = overlay->commentViewController()->commentMutArray();
  ASSERT_EQ(lines.size(), 1u);
  // The text is the gift's full description followed by the combo count given to the task, here 1.
  // The short description is not used.
  EXPECT_EQ(lines[0]->commentBody(), "一朵玫瑰 x1");
  EXPECT_EQ(lines[0]->commentType(), KWLCommentTypeSponsorClient);
  // The drawing test at the end finds the gift's line in the picture by this colour.
  EXPECT_EQ(lines[0]->extraText("color"), "#FFBC00");
}

TEST_F(BroadcasterOverlayTest, TheViewModelsValuesShowOnTheControls) {
  // Set before install on purpose: the controls must pick up the current value as well as later
  // changes.
  viewModel->watchingCountStr.set(std::string("8"));
  install();
  EXPECT_EQ(overlay->peopleButton().currentTitle(), "8") << "the value current when the views were made";
  viewModel->watchingCountStr.set(std::string("1.2万"));
  EXPECT_EQ(overlay->peopleButton().currentTitle(), "1.2万");
  viewModel->mute.set(true);
  EXPECT_TRUE(overlay->muteButton().isSelected());

  auto withVote = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(
      Value{{"id", 9}, {"vote", {{"id", 1}, {"status", "voting"}}}});
  // One new broadcast value reaches two places. The voting view appears because a vote is running,
  // and the detail panel gets the very same object.
  viewModel->broadcast.set(withVote);
  EXPECT_FALSE(overlay->votingVC()->view()->isHidden());
  EXPECT_EQ(overlay->broadcastDetailVC()->broadcast(), withVote);
  // The same broadcast without a vote must hide the voting view again, so a missing vote is not
  // treated as no change.
  viewModel->broadcast.set(KWLBaseModel::objectWithKeyValues<KWLBroadcast>(Value{{"id", 9}}));
  EXPECT_TRUE(overlay->votingVC()->view()->isHidden());

  auto& center = foundation::NotificationCenter::defaultCenter();
  struct Row {
    Value info;
    bool dotHidden;
  };
  // Only a count that is given and is 0 hides the dot. The empty info comes right after a count of
  // 3, so the dot is already showing and has to stay.
  const Row rows[] = {{Value{{"normalUnread", 3}}, false}, {Value::object(), false}, {Value{{"normalUnread", 0}}, true}};
  for (const auto& row : rows) {
    // The count may be posted from any thread; the dot changes on the main queue.
    std::thread poster([&] { center.post(KWLMessageNumberNotification, nullptr, row.info); });
    // The join makes sure the post has happened before the queue is drained. Draining first could
    // miss the change.
    poster.join();
    drainMainQueue();
    EXPECT_EQ(overlay->chatTipView().isHidden(), row.dotHidden) << row.info.dump();
  }
}

TEST_F(BroadcasterOverlayTest, ABroadcastWideBannerPutsTheCloseAndLinkButtonsAside) {
  install();
  // Shown first, so that its disappearance below can only come from the banner.
  overlay->hideCloseButton(false);
  auto& areas = overlay->orienSupportView();
  viewModel->receiveCommentSubject.sendNext(comment(
      R"({"type": "public", "body": "wide", "user": {"id": 7, "username": "amy"}, "extra": {"to_user": {"id": 8, "username": "bo"}}})"));
  // The banner hides the areas that hold the buttons, not the buttons. The touch below still falls
  // through to the preview, because a hidden parent takes its children out of hit testing.
  EXPECT_TRUE(areas.closeButtonArea().isHidden());
  EXPECT_TRUE(areas.outLinkArea().isHidden());
  EXPECT_EQ(window->hitTest(centre(overlay->closeButton())), preview.get());
  // Each poll moves the manual clock by a second while the pump runs the main queue, so the test
  // needs no knowledge of how long the banner stays.
  ASSERT_TRUE(pumpUntil([&] {
    advanceSeconds(1);
    return !overlay->danmuBroadcastView()->isShowing();
  }));
  EXPECT_FALSE(areas.closeButtonArea().isHidden());
  EXPECT_FALSE(areas.outLinkArea().isHidden());
}

TEST_F(BroadcasterOverlayTest, CloseAndMicrophoneActOnlyThroughTheViewModel) {
  install();
  int closes = 0;
  // The subscription writes to a local counter, so it is disposed of before the test body ends.
  // The view model lives on until the fixture goes.
  auto d = viewModel->dismissSubject.signal().subscribe([&](const std::optional<std::string>&) { ++closes; });
  // Aims at the area because that is where the hidden button lies.
  ui::EventSynthesizer::tap(*window, centre(overlay->orienSupportView().closeButtonArea()));
  EXPECT_EQ(closes, 0) << "the hidden close button cannot end the broadcast";
  overlay->hideCloseButton(false);
  ui::EventSynthesizer::tap(*window, centre(overlay->closeButton()));
  EXPECT_EQ(closes, 1);

  ui::EventSynthesizer::tap(*window, centre(overlay->muteButton()));
  // Both the view model's value and the button's look are checked after each tap, as the button
  // has to follow the model in both directions.
  EXPECT_TRUE(viewModel->mute.get());
  EXPECT_TRUE(overlay->muteButton().isSelected());
  ui::EventSynthesizer::tap(*window, centre(overlay->muteButton()));
  EXPECT_FALSE(viewModel->mute.get());
  EXPECT_FALSE(overlay->muteButton().isSelected());
  d->dispose();
}

TEST_F(BroadcasterOverlayTest, TheStartVotePanelShowsItsFormUnlessAVoteRuns) {
  install();
  struct Row {
    Value vote;
    bool enabled;
  };
  // Only a vote with the status voting blocks the form. A finished vote allows a new one, just
  // like no vote.
  const Row rows[] = {{Value(), true}, {Value{{"id", 1}, {"status", "finished"}}, true}, {Value{{"id", 1}, {"status", "voting"}}, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.vote.dump());
    Value b{{"id", 9}};
    // A null row leaves the key out altogether instead of sending a null vote.
    if (!row.vote.is_null()) b["vote"] = row.vote;
    viewModel->broadcast.set(KWLBaseModel::objectWithKeyValues<KWLBroadcast>(b));
    overlay->voteBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    auto panel = std::dynamic_pointer_cast<KWLVoteStartController>(overlay->presentedViewControllerShared());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->voteEnable(), row.enabled);
    // The panel must work on the broadcast that is current at the tap, which changes with each
    // row.
    EXPECT_EQ(panel->broadcast(), viewModel->broadcast.get());
    // Each panel is dismissed before the next tap, so the next row cannot read the panel left by
    // this one.
    overlay->dismissViewController(false);
    advanceSeconds(1);
  }
}

TEST_F(BroadcasterOverlayTest, ThePersonalLinkOpensOnlyAGivenURL) {
  struct Row {
    Value link;
    std::vector<std::string> opened;
  };
  const Row rows[] = {{Value{{"url", "https://example.org/me"}}, {"https://example.org/me"}},
                      {Value{{"url", ""}}, {}},
                      {Value(), {}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.link.dump());
    Value u{{"id", 42}};
    if (!row.link.is_null()) u["user_external_link"] = row.link;
    KWLUtility::setCurrentUser(KWLBaseModel::objectWithKeyValues<KWLUser>(u));
    install();
    // The list of opened addresses keeps growing over the rows, so only the part added after this
    // count is compared.
    const auto before = ui::Application::shared().openedURLs().size();
    EXPECT_TRUE(overlay->externalLinkBtn().currentImage()) << "the placeholder at least";
    overlay->externalLinkBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    const auto& opened = ui::Application::shared().openedURLs();
    EXPECT_EQ(std::vector<std::string>(opened.begin() + static_cast<long>(before), opened.end()), row.opened);
    overlay.reset();
  }
}

TEST_F(BroadcasterOverlayTest, TheSwitchCameraHintFadesInStaysAndFadesOut) {
  install();
  overlay->showSwitchCameraTipAnimation();
  auto& hint = overlay->switchCameraTipLabel();
  advanceSeconds(0.8);
  // The presentation value is what is on screen in the middle of an animation. The plain alpha may
  // already hold the final value, so it is read only at the end.
  EXPECT_NEAR(hint.presentation().alpha, 1, 0.01);
  // Now 3.7 seconds after the start, and still fully visible. The next step reaches 4.9, by which
  // time the fade out must be over.
  advanceSeconds(2.9);
  EXPECT_NEAR(hint.presentation().alpha, 1, 0.01);
  advanceSeconds(1.2);
  EXPECT_EQ(hint.alpha(), 0);
  EXPECT_NEAR(hint.presentation().alpha, 0, 0.01);
}

TEST_F(BroadcasterOverlayTest, TheDetailPanelSlidesUpLoadsViewersAndSlidesAway) {
  const std::string kViewers = KWLBroadcastDetailViewController::kViewersPath;
  // The reply has to be registered before the tap below, as showing the panel sends the viewers
  // request.
  api.route(kViewers, FakeReply::json(R"({"meta": {}, "data": {"users": []}})"));
  viewModel->broadcast.set(KWLBaseModel::objectWithKeyValues<KWLBroadcast>(Value{{"id", 9}}));
  install();
  overlay->infoBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  auto panel = overlay->broadcastDetailVC();
  ASSERT_EQ(panel->view()->superview(), overlay->view().get());
  advanceSeconds(0.6);
  // Zero in window coordinates means that the panel has come all the way up.
  EXPECT_EQ(panel->view()->convertRectToView(panel->view()->bounds(), nullptr).y(), 0);
  EXPECT_TRUE(pumpUntil([&] { return !api.requestsTo(kViewers).empty(); }));
  overlay->dismissBroadcastDetailView();
  advanceSeconds(0.6);
  EXPECT_FALSE(panel->view()->superview());
  // Leaving the view tree is not enough: the panel must also stop being a child controller, while
  // the overlay keeps the object.
  EXPECT_FALSE(panel->parentViewController());
  EXPECT_EQ(overlay->broadcastDetailVC(), panel) << "kept for the next showing";
}

TEST_F(BroadcasterOverlayTest, RoomUsersOpenTheProfileCardWithTheBroadcast) {
  viewModel->broadcast.set(KWLBaseModel::objectWithKeyValues<KWLBroadcast>(Value{{"id", 9}}));
  install();
  auto user = std::make_shared<KWLUser>();
  user->setUserID(7);
  // Calls the handler that a tapped comment would reach, without drawing a cell.
  overlay->commentCellShowCard(user);
  auto card = KWLProfileCardView::current();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->user(), user);
  EXPECT_EQ(card->broadcastID(), 9);
  EXPECT_TRUE(card->isInBroadcast());
  EXPECT_TRUE(card->isBroadcastUser()) << "the broadcaster looks at a viewer of their own room";
  // The current card is shared, so it must be gone before the strip is tested, or the check for a
  // new card could be met by this one.
  card->dismiss();

  // The top sponsors strip follows the view model; an avatar opens the same card.
  auto& strip = *overlay->sponsorsRankView();
  EXPECT_TRUE(strip.isHidden());
  auto second = std::make_shared<KWLUser>();
  second->setUserID(8);
  viewModel->topSponsors.set({user, second});
  EXPECT_FALSE(strip.isHidden());
  EXPECT_EQ(strip.userArray().size(), 2u);
  strip.layoutIfNeeded();
  ASSERT_EQ(strip.patronButtons().size(), 2u);
  // Index 1 has to open the second sponsor, which shows that the buttons keep the order of the
  // view model's list.
  strip.clickUserAction(*strip.patronButtons()[1]);
  ASSERT_TRUE(KWLProfileCardView::current());
  EXPECT_EQ(KWLProfileCardView::current()->user(), second);
  EXPECT_EQ(KWLProfileCardView::current()->broadcastID(), 9);
  KWLProfileCardView::current()->dismiss();
  viewModel->topSponsors.set({});
  EXPECT_TRUE(strip.isHidden());
}

// The busy room drawn headless at both screen sizes over a stand-in camera picture: the
// list, a gift line, a paid bubble, hearts and the controls are on the picture.
TEST_F(BroadcasterOverlayTest, TheBusyRoomDrawsAtBothScreenSizes) {
  for (const ui::Size size : {ui::Size{375, 667}, ui::Size{320, 480}}) {
    SCOPED_TRACE(size.width);
    ui::Screen::main().setSize(size);
    auto host = std::make_shared<ui::Window>();
    auto picture = std::make_shared<ui::ImageView>(ui::Rect{0, 0, size.width, size.height});
    // The flat colour is far from both the white and the amber limits used below, so the
    // background adds nothing to either count.
    picture->setImage(ui::Image::withColor(ui::Color::rgb255(70, 90, 120), size));
    host->addSubview(picture);
    install(*host);
    overlay->hideCloseButton(false);
    viewModel->watchingCountStr.set(std::string("1,024"));
    viewModel->topInfoArray.set({"你正在直播"});
    std::vector<std::shared_ptr<KWLUser>> sponsors;
    for (int i = 1; i <= 3; ++i) sponsors.push_back(KWLBaseModel::objectWithKeyValues<KWLUser>(Value{{"id", i}}));
    viewModel->topSponsors.set(sponsors);
    const char* bodies[] = {"主播好厉害！", "来了来了", "这首歌好好听，再唱一遍吧", "666",
                            "从上海过来支持一下，主播加油！今晚一定要唱到十二点哦"};
    // Thirty rounds, each with a comment and a like, plus a paid comment at 0, 10 and 20. With 0.1
    // seconds per round the clock moves 3 seconds, so hearts and bubbles are caught at different
    // stages of their movement.
    for (int i = 0; i < 30; ++i) {
      viewModel->receiveCommentSubject.sendNext(comment(
          std::string(R"({"type": "text", "body": ")") + bodies[i % 5] + R"(", "user": {"id": )" + std::to_string(i) +
          R"(, "username": "观众)" + std::to_string(i) + R"(", "user_level": )" + std::to_string(1 + i % 20) + "}}"));
      if (i % 10 == 0) {
        viewModel->receiveCommentSubject.sendNext(comment(
            R"({"type": "charge", "body": "送你一首歌", "rolling_speed": 40, "user": {"id": 3, "username": "土豪"}})"));
      }
      viewModel->receiveLikeSubject.sendNext(std::make_shared<const Value>(i));
      advanceSeconds(0.1);
    }
    auto sender = std::make_shared<KWLUser>();
    sender->setUserID(7);
    sender->setUserName(std::string("amy"));
    viewModel->receiveGiftDanmakuSubject.sendNext(std::make_shared<KWLGiftComboTask>(
        KWLBaseModel::objectWithKeyValues<KWLGift>(
            Value{{"id", 3}, {"full_description", "送了一朵玫瑰"}, {"description", "玫瑰"}, {"url", ""}}),
        sender, nullptr, 3, ""));
    // Lets queued list changes land before the last half second of animation and the drawing.
    drainMainQueue();
    advanceSeconds(0.5);
    host->setHidden(false);
    host->layoutIfNeeded();
    // Two pixels per point, so the larger screen is drawn at 750 by 1334.
    ui::Renderer renderer(2);
    renderer.render(*host);
    // The picture is saved only when the variable names a directory. The pixel checks run either
    // way.
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      const std::string name = "busy_broadcaster_overlay_" + std::to_string(int(size.width)) + "x" +
                               std::to_string(int(size.height)) + ".png";
      ASSERT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
    int white = 0, amber = 0;
    // Every second pixel in both directions is read, a quarter of the picture, and the limits
    // below are meant for that sample.
    for (int y = 0; y < renderer.pixelHeight(); y += 2) {
      for (int x = 0; x < renderer.pixelWidth(); x += 2) {
        const auto p = renderer.pixelAt(x, y);
        // Red is in the top byte, then green and blue. The gift colour #FFBC00 unpacks to 255,
        // 188, 0 and so falls inside the amber range.
        const int r = int(p >> 24), g = int((p >> 16) & 0xFF), b = int((p >> 8) & 0xFF);
        if (r > 240 && g > 240 && b > 240) ++white;
        if (r > 230 && g > 160 && g < 210 && b < 60) ++amber;  // #FFBC00
      }
    }
    EXPECT_GT(white, 1500) << "comment text and control drawings";
    EXPECT_GT(amber, 20) << "the gift's line in the list";
    EXPECT_FALSE(overlay->advacnedDumakuVC()->cellArray().empty());
    // Well below the 30 likes sent, since hearts sent early may have finished and left by now.
    EXPECT_GT(overlay->heartView()->subviews().size(), 5u);
    overlay.reset();
  }
}

}  // namespace
}  // namespace kwltest
