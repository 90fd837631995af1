// The gallery's following photo cards: the three states side by side, the destructing one
// turning to "即将销毁" after its first 3 s blink, and the pop-in card growing once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/ui/KWLPaddingLabel.h"
#include "photos/KWLPhotoFollowingCardsStage.h"
#include "photos/KWLPhotoFollowingCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {

class PhotoFollowingCardsStageTest : public ShellTest {};

TEST_F(PhotoFollowingCardsStageTest, TheThreeStatesShowAndTheDestructingCardBlinks) {
  auto stage = std::make_shared<KWLPhotoFollowingCardsStage>();
  window->setRootViewController(stage);
  window->layoutIfNeeded();
  std::vector<KWLPhotoFollowingCell*> cells;
  ui::Button* popIn = nullptr;
  // Collects plain pointers to views that the stage keeps owning. Subview order decides the
  // indices used below: 1 is the masked card and 2 the destructing one.
  for (const auto& v : stage->view()->subviews()) {
    if (auto* cell = dynamic_cast<KWLPhotoFollowingCell*>(v.get())) cells.push_back(cell);
    if (auto* button = dynamic_cast<ui::Button*>(v.get())) popIn = button;
  }
  ASSERT_EQ(cells.size(), 3u);
  ASSERT_TRUE(popIn);
  EXPECT_FALSE(cells[0]->unreadCommentCountLabel().isHidden());
  EXPECT_EQ(cells[0]->likeCountLabel().text(), "1.2k");
  EXPECT_EQ(cells[1]->coverStateMaskView().backgroundColor().alpha, 0.4);
  EXPECT_TRUE(cells[2]->heartImageView().isHidden());
  // Time is moved by hand in two steps: the first runs through the 3 s blink, the second gives the
  // label that follows it time to show fully.
  advanceSeconds(3.0);
  advanceSeconds(1.0);
  EXPECT_EQ(cells[2]->willDestroyLabel().alpha(), 1);
  EXPECT_EQ(cells[1]->willDestroyLabel().alpha(), 0) << "only the destructing card blinks";

  popIn->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The tapped button's new card is expected on top, as the last subview.
  auto* fresh = dynamic_cast<KWLPhotoFollowingCell*>(stage->view()->subviews().back().get());
  ASSERT_TRUE(fresh);
  // The growth must have finished within 0.3 s.
  advanceSeconds(0.3);
  EXPECT_TRUE(fresh->viewModel()->appearAnimationFinished);

  // The new card came after the first layout, so lay out again before drawing.
  window->layoutIfNeeded();
  ui::Renderer renderer(2);
  renderer.render(*window);
  const std::string png = dataRoot().path() + "/photo_following_cards.png";
  ASSERT_TRUE(renderer.writePng(png).ok());
  // A rough floor that catches a nearly empty picture, not a comparison of pixels.
  EXPECT_GT(std::filesystem::file_size(png), 5000u);
  // Setting this variable keeps a copy outside the test's data folder for viewing.
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    EXPECT_TRUE(renderer.writePng(std::string(keep) + "/photo_following_cards.png").ok());
  }
}

}  // namespace
}  // namespace kwltest
