// The broadcaster's bottom bar and its test screen: tags, toggling and the handler, and
// the screen's layout at both screen sizes.
#include <gtest/gtest.h>

#include "broadcast/KWLBroadcastBottomView.h"
#include "broadcast/TestViewController.h"
#include <cstdlib>

#include "platform/ui/Button.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/app/AppUiTestSupport.h"

namespace kwltest {
namespace {

class BottomBarTest : public AppUiTest {
 protected:
  void TearDown() override {
    ui::Screen::main().reset();
    AppUiTest::TearDown();
  }
};

TEST_F(BottomBarTest, EachButtonReportsItsTagAndTogglesItsSelection) {
  auto bar = KWLBroadcastBottomView::bottomView();
  std::vector<long> tags;
  bar->bottomViewButtonClicked([&](long tag) { tags.push_back(tag); });
  struct Row {
    const char* name;
    ui::Button& button;
    long tag;
  };
  const Row rows[] = {{"microphone", bar->microphoneButton(), 0}, {"info", bar->infoButton(), 1},
                      {"reverse", bar->reverseButton(), 2},       {"vote", bar->voteButton(), 3},
                      {"share", bar->shareButton(), 4},           {"gift", bar->giftButton(), 5}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.button.tag(), row.tag);
    tags.clear();
    row.button.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(row.button.isSelected());
    row.button.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_FALSE(row.button.isSelected()) << "a second tap unselects it";
    EXPECT_EQ(tags, (std::vector<long>{row.tag, row.tag}));
  }
}

TEST_F(BottomBarTest, ABarWithoutAHandlerStillToggles) {
  auto bar = KWLBroadcastBottomView::bottomView();
  bar->voteButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_TRUE(bar->voteButton().isSelected());
  EXPECT_FALSE(bar->giftButton().isSelected());
}

TEST_F(BottomBarTest, TheTestScreenPinsTheBarToTheBottomAtBothSizes) {
  for (const ui::Size size : {ui::Size{375, 667}, ui::Size{320, 480}}) {
    SCOPED_TRACE(size.width);
    ui::Screen::main().setSize(size);
    auto host = std::make_shared<ui::Window>();
    host->makeKeyAndVisible();
    auto screen = std::make_shared<TestViewController>();
    host->setRootViewController(screen);
    host->layoutIfNeeded();
    auto& bar = *screen->bottomView();
    EXPECT_EQ(bar.convertRectToView(bar.bounds(), nullptr), (ui::Rect{0, size.height - 50, size.width, 50}));
    EXPECT_EQ(screen->view()->backgroundColor(), ui::Color::whiteColor());
    double lastX = -1;
    for (ui::Button* b : {&bar.microphoneButton(), &bar.infoButton(), &bar.reverseButton(), &bar.voteButton(),
                          &bar.shareButton(), &bar.giftButton()}) {
      const auto f = b->convertRectToView(b->bounds(), nullptr);
      EXPECT_GT(f.x(), lastX) << "in a row, left to right";
      EXPECT_TRUE(f.x() >= 0 && f.maxX() <= size.width && f.y() >= size.height - 50 && f.maxY() <= size.height);
      lastX = f.maxX() - 1;
    }
    // A real tap on the gift button selects it.
    const auto giftCentre = bar.giftButton().convertPointToView(bar.giftButton().bounds().center(), nullptr);
    EXPECT_EQ(ui::EventSynthesizer::tap(*host, giftCentre), &bar.giftButton());
    EXPECT_TRUE(bar.giftButton().isSelected());

    // Drawn: white above, the dark bar with its six pictures at the bottom.
    ui::Renderer renderer(2);
    host->layoutIfNeeded();
    renderer.render(*host);
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      const std::string name = "bottom_bar_test_screen_" + std::to_string(int(size.width)) + "x" +
                               std::to_string(int(size.height)) + ".png";
      ASSERT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
    EXPECT_EQ(renderer.pixelAt(10, 10) >> 8, 0xFFFFFFu);
    int dark = 0, white = 0;
    const int top = renderer.pixelHeight() - 100;
    for (int y = top; y < renderer.pixelHeight(); y += 2) {
      for (int x = 0; x < renderer.pixelWidth(); x += 2) {
        const auto p = renderer.pixelAt(x, y) >> 8;
        if (((p >> 16) & 0xFF) < 140 && ((p >> 8) & 0xFF) < 140 && (p & 0xFF) < 140) ++dark;
        if (p == 0xFFFFFFu) ++white;
      }
    }
    EXPECT_GT(dark, 1000) << "the bar's background";
    EXPECT_GT(white, 100) << "the buttons' white drawing";
  }
}

}  // namespace
}  // namespace kwltest
