// The photo screens' rules one by one: the post's display texts (states, the remaining
// time at its boundaries, the like and description lines), the picker's bottom bar and
// title button, the album header's 20-point rule and dimming on a 320 x 568 screen, the
// publish form's location fields, the input bar's send rules, and the picker's types.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "app/core/KWLPhoto+KWLAdditions.h"
#include "app/ui/KWLPlaceholdTextView.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/base/KWLServerDateFormatter.h"
#include "models/photos/KWLPhoto.h"
#include "photos/KWLPhotoCommentInputBar.h"
#include "photos/KWLPhotoEditView.h"
#include "photos/KWLPhotoFollowingCell.h"
#include "photos/KWLPhotoLoader.h"
#include "photos/KWLZoomImgScrollView.h"
#include "photos/KWLPhotoPickerController.h"
#include "photos/KWLPhotoPublishViewController.h"
#include "photos/KWLPhotoTabBar.h"
#include "photos/KWLPhotoTabBarController.h"
#include "photos/KWLPhotoUpload.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "app/ui/KWLPaddingLabel.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBarNotice.h"
#include "platform/ui/TextField.h"
#include "tests/photos/PhotoFixtures.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {

using foundation::Value;

class PhotoScreensTest : public ShellTest {};

TEST_F(PhotoScreensTest, StatesRemainingTimeAndTheCardLines) {
  struct StateCase {
    Value json;
    std::optional<std::int64_t> expected;
  };
  const StateCase states[] = {{Value{{"state", "will_destruct"}}, 1}, {Value{{"state", "destructing"}}, 2},
                              {Value{{"state", "normal"}}, 0},        {Value{{"state", ""}}, 0},
                              {Value::object(), std::nullopt}};
  for (const auto& c : states) EXPECT_EQ(KWLBaseModel::objectWithKeyValues<KWLPhoto>(c.json)->state(), c.expected) << c.json.dump();

  ManualClockScope clock;
  clock.clock().setWallTime(foundation::fromUnixSeconds(1'800'000'000.0));  // a whole millisecond, as dates are sent
  struct TimeCase {
    double seconds;
    const char* text;
  };
  const TimeCase times[] = {{6 * 3600.0, "6小时后销毁"}, {6 * 3600.0 - 1, "5小时后销毁"}, {3600, "1小时后销毁"},
                            {3599.9, "59分钟后销毁"},    {119, "1分钟后销毁"},           {59.9, "1分钟后销毁"},
                            {0, "1分钟后销毁"},          {25 * 3600.0, "1小时后销毁"}};
  for (const auto& c : times) {
    const std::string date = kwl_dateStringForServerByAddingTimeInterval(clock.clock().wallNow(), c.seconds);
    auto photo = KWLBaseModel::objectWithKeyValues<KWLPhoto>(Value{{"deleted_on", date}});
    ASSERT_TRUE(photo->deletedOn()) << date;
    EXPECT_EQ(kwl_timeToDestroy(*photo), c.text) << c.seconds;
  }

  struct LineCase {
    Value json;
    const char* like;
    const char* description;
  };
  const LineCase lines[] = {
      {Value{{"n_likes", 0}, {"description", " \t "}, {"user", {{"username", "阿明"}}}}, "还未收到赞", "阿明 限时照片"},
      {Value{{"n_likes", -2}, {"description", "\n海"}, {"user", {{"username", "阿明"}}}}, "还未收到赞", "阿明 \n海"},
      {Value{{"n_likes", 1}, {"description", " 海 "}}, "1次赞", " 海"},
  };
  for (const auto& c : lines) {
    auto photo = KWLBaseModel::objectWithKeyValues<KWLPhoto>(c.json);
    const std::string like = kwl_attributedLikeString(*photo).text();
    EXPECT_EQ(like.substr(like.find(' ') + 1), c.like);
    EXPECT_EQ(kwl_attributedDescription(*photo).text(), c.description);
    EXPECT_FALSE(kwl_canBeDeletedByCurrentUser(*photo));
  }
  // The description line is kept with the post.
  auto photo = KWLBaseModel::objectWithKeyValues<KWLPhoto>(Value{{"description", "a"}, {"user", {{"username", "甲"}}},
                                                                 {"user_permissions", {"delete_photo"}}});
  EXPECT_EQ(kwl_attributedDescription(*photo).text(), "甲 a");
  photo->user()->setUserName("乙");
  EXPECT_EQ(kwl_attributedDescription(*photo).text(), "甲 a");
  EXPECT_TRUE(kwl_canBeDeletedByCurrentUser(*photo));
  EXPECT_EQ(KWLPhotoUpload::progressText(1, 3), "正在上传(33%)");
  EXPECT_EQ(KWLPhotoUpload::progressText(3, 3), "正在上传(100%)");
}

TEST_F(PhotoScreensTest, TheBottomBarAndTheTitleButton) {
  struct Listener : KWLPhotoTabBarDelegate {
    std::vector<unsigned long> picked;
    void photoTabBarSelected(unsigned long index) override { picked.push_back(index); }
  };
  auto listener = std::make_shared<Listener>();
  auto bar = std::make_shared<KWLPhotoTabBar>(ui::Rect(0, 623, 375, 44), std::vector<std::string>{"相簿", "照相机"});
  bar->setDelegate(listener);
  EXPECT_EQ(bar->buttonWidth(), 187.5);
  EXPECT_EQ(bar->buttonHeight(), 40);
  EXPECT_TRUE(bar->buttonAt(0)->isSelected());
  EXPECT_EQ(bar->buttonAt(1)->titleColorForState(ui::ControlStates::Normal), ui::Color::rgb255(167, 167, 167));
  bar->clickBtn(*bar->buttonAt(0));
  EXPECT_TRUE(listener->picked.empty());
  bar->clickBtn(*bar->buttonAt(1));
  EXPECT_EQ(listener->picked, std::vector<unsigned long>{1});
  EXPECT_FALSE(bar->buttonAt(0)->isSelected());
  EXPECT_TRUE(bar->buttonAt(1)->isSelected());
  settle();
  EXPECT_EQ(bar->bottomView().frame(), ui::Rect(187.5, 40, 187.5, 4));

  KWLPtotoTitleButton title(ui::Rect(0, 0, 200, 32));
  title.setImage(ui::Image::withColor(ui::Color::whiteColor(), {12, 8}));
  title.setTitle("一个非常非常非常非常长的相册名字一个非常长的相册名字");
  const ui::Rect content(0, 0, 200, 32);
  const ui::Rect t = title.titleRectForContentRect(content), i = title.imageRectForContentRect(content);
  EXPECT_NEAR(t.size.width + 4 + i.size.width, 200, 1e-9);  // cut to fit with its arrow
  EXPECT_NEAR(i.origin.x + i.size.width, 200, 1e-9);
  title.setTitle("短");
  const ui::Rect t2 = title.titleRectForContentRect(content), i2 = title.imageRectForContentRect(content);
  EXPECT_NEAR(t2.origin.x, 200 - (i2.origin.x + i2.size.width), 1e-9);  // centred together
  const double measured = title.titleSize().width;
  title.setTitle("另一个状态的标题", ui::ControlStates::Selected);
  EXPECT_EQ(title.titleSize().width, measured);
}

TEST_F(PhotoScreensTest, TheAlbumHeaderFollowsTheTwentyPointRuleOnASmallScreen) {
  ui::Screen::main().setSize({320, 568});
  auto album = std::make_shared<KWLPhotoPickerController>();
  album->setNextButtonTitle("确定");
  album->loadViewIfNeeded();
  EXPECT_EQ(album->headView().frame(), ui::Rect(0, 0, 320, 372));
  EXPECT_EQ(album->editView().frame(), ui::Rect(0, 52, 320, 316));
  EXPECT_EQ(album->dragStrip().frame(), ui::Rect(0, 320, 320, 52));
  EXPECT_EQ(album->photoCollectionInsetTop(), 320);
  struct Case {
    double start, move, end;
  };
  const Case cases[] = {{0, -19, 0}, {0, -20, -320}, {-320, 19, -320}, {-320, 20, 0}, {-150, 0, 0}};
  for (const auto& c : cases) {
    album->headViewDraging(c.start, false);
    album->panGestureAction(ui::GestureState::Began, 0);
    album->panGestureAction(ui::GestureState::Changed, c.move);
    album->panGestureAction(ui::GestureState::Ended, c.move);
    settle();
    EXPECT_EQ(album->headView().frame().origin.y, c.end) << c.start << " " << c.move;
  }
  // Collapsed: the dimmed strip alone at the top, the grid's inset gone.
  album->headViewDraging(-320, false);
  EXPECT_FALSE(album->photoScrollCoverView().isHidden());
  EXPECT_EQ(album->photoScrollCoverView().backgroundColor().alpha, 0.5);
  EXPECT_EQ(album->photoCollectionInsetTop(), 0);
  album->headViewDraging(-160, false);
  EXPECT_EQ(album->photoScrollCoverView().backgroundColor().alpha, 0.25);
  album->headViewDraging(-400, false);  // beyond the end: ignored
  EXPECT_EQ(album->headView().frame().origin.y, -160);
  album->headViewDraging(0, false);
  EXPECT_TRUE(album->photoScrollCoverView().isHidden());
  album->tapGestureAction();
  settle();
  EXPECT_EQ(album->headView().frame().origin.y, -320);
  album->tapGestureAction();
  settle();
  EXPECT_EQ(album->headView().frame().origin.y, 0);
}

TEST_F(PhotoScreensTest, ThePublishFormSendsAPlaceOnlyWhenThereIsOne) {
  auto publish = std::make_shared<KWLPhotoPublishViewController>();
  std::vector<std::uint8_t> rgba(8 * 8 * 4, 100);
  publish->setUploadImage(ui::Image::fromRGBA(8, 8, rgba.data()));
  publish->loadViewIfNeeded();
  publish->textView().setText(" 原样 ");
  // Location services off or nothing geocoded yet: no location fields at all.
  EXPECT_EQ(publish->uploadParameters(), (Value{{"description", " 原样 "}}));
  EXPECT_TRUE(publish->locationButton().isSelected());
  EXPECT_EQ(publish->locationButton().currentTitle(), "显示位置");
}

TEST_F(PhotoScreensTest, TheInputBarSendsOnceAndTrimsOnReturn) {
  auto host = std::make_shared<ui::View>(ui::Rect(0, 0, 375, 667));
  auto bar = KWLPhotoCommentInputBar::load();
  bar->attachToView(*host);
  EXPECT_EQ(bar->frame(), ui::Rect(0, 617, 375, 50));
  EXPECT_EQ(bar->sendButton().currentTitle(), "发送");
  EXPECT_EQ(bar->sendButton().titleColorForState(ui::ControlStates::Normal), ui::Color::rgb255(242, 141, 141));
  std::vector<std::string> sent;
  bar->setSendTextBlock([&](KWLPhotoCommentInputBar& b, const std::string& text) {
    sent.push_back(text);
    b.startIndicatorAnimation();
  });
  bar->sendTextAction();  // empty: nothing
  bar->textField().setText("  ");
  bar->textFieldShouldReturn(bar->textField());  // blanks only: the return key sends nothing
  bar->sendTextAction();                         // the button sends them as they are
  bar->sendTextAction();                         // a send is running: no second one
  EXPECT_EQ(sent, std::vector<std::string>{"  "});
  EXPECT_EQ(bar->sendButton().currentTitle(), "");
  bar->stopIndicationAniamiton();
  bar->textField().setText(" 你好 ");
  bar->textFieldShouldReturn(bar->textField());
  EXPECT_EQ(sent.back(), "你好");
}

TEST_F(PhotoScreensTest, EachPickerActsOnItsOwnType) {
  struct Case {
    long type;
    const char* next;
  };
  for (const auto& c : {Case{1, "继续"}, Case{2, "确定"}, Case{3, "确定"}, Case{0, "确定"}}) {
    auto picker = std::make_shared<KWLPhotoTabBarController>(c.type);
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    root->presentViewController(picker, false);
    settle();
    EXPECT_EQ(picker->albumScreen()->nextButtonTitle(), c.next);
    picker->usePhoto(nullptr);  // nothing chosen: the picker stays
    settle();
    EXPECT_TRUE(root->presentedViewController());
    if (c.type == 0) {
      std::vector<std::uint8_t> rgba(4 * 4 * 4, 9);
      picker->usePhoto(ui::Image::fromRGBA(4, 4, rgba.data()));  // a type that takes nothing
      settle();
      EXPECT_TRUE(root->presentedViewController());
    }
    picker->albumScreen()->closeButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    settle();
    EXPECT_FALSE(root->presentedViewController());
  }
}

// A picture that cannot be read, chosen after one that could: the crop area empties and
// says so, and "继续" hands nothing on (never the earlier photo).
TEST_F(PhotoScreensTest, APictureThatCannotBeReadLeavesNoEarlierPhotoToHandOn) {
  const std::string folder = dataRoot().path() + "/Pictures";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/broken.jpg", std::ios::binary) << std::string("\xFF\xD8\xFF\xE0 not a picture");
  std::filesystem::last_write_time(folder + "/broken.jpg",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  {
    std::vector<std::uint8_t> rgba(40 * 30 * 4, 200);
    ASSERT_TRUE(ui::Image::fromRGBA(40, 30, rgba.data())->writePng(folder + "/good.png").ok());
  }
  KWLPhotoLoader::setPictureFolders(std::vector<std::string>{folder});
  auto picker = std::make_shared<KWLPhotoTabBarController>(KWLPhotoTabBarController::kTypeImage);
  std::shared_ptr<const ui::Image> handed;
  struct Receiver : KWLPhotoTabBarUpLoadingDelegate {
    std::shared_ptr<const ui::Image>* out;
    int calls = 0;
    void selectedImage(std::shared_ptr<const ui::Image> image) override {
      ++calls;
      *out = std::move(image);
    }
  };
  auto receiver = std::make_shared<Receiver>();
  receiver->out = &handed;
  picker->setUploadDelegate(receiver);
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  root->presentViewController(picker, false);
  settle();
  auto album = picker->albumScreen();
  ASSERT_TRUE(pumpUntil([&] { return album->editView().imageScrollView().originImage() != nullptr; }));  // the newest
  ASSERT_TRUE(album->editView().capture());
  album->photoCollectionSelectedPhoto(std::make_shared<KWLPhotoAsset>(services::PictureAsset{folder + "/broken.jpg"}), {});
  settle();
  EXPECT_FALSE(album->editView().capture());
  EXPECT_FALSE(album->editView().imageScrollView().originImage());
  album->okButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return !album->isCropping(); }));  // the crop is cut off the main thread
  settle();
  EXPECT_FALSE(handed);
  EXPECT_TRUE(root->presentedViewController());  // nothing chosen: the picker stays
  KWLPhotoLoader::setPictureFolders(std::nullopt);
}

TEST_F(PhotoScreensTest, ALargePhotoIsDrawnFromCopiesTheSizeTheCropAreaShowsAndCutFromItsSource) {
  // A landscape photo: the crop area shows it 371 points high, twice that in pixels at zoom 1
  // and four times at zoom 2, where the picker reads it with a shorter side of 1500.
  const std::string folder = dataRoot().path() + "/Pictures";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(phototest::makeQuadrantJpeg(folder + "/wide.jpg", 4000, 3000));
  KWLPhotoLoader::setPictureFolders(std::vector<std::string>{folder});
  ui::Screen::main().setSize({375, 667});
  auto picker = std::make_shared<KWLPhotoTabBarController>(KWLPhotoTabBarController::kTypeImage);
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  root->presentViewController(picker, false);
  settle();
  auto album = picker->albumScreen();
  auto& scroll = album->editView().imageScrollView();
  ASSERT_TRUE(pumpUntil([&] { return scroll.originImage() != nullptr; }));
  settle();
  ASSERT_EQ(scroll.originImage()->pixelHeight(), 1500);
  auto view = scroll.imageView();
  ASSERT_EQ(view->drawingCopies().size(), 1u);  // the zoom-1 size: the picture serves zoom 2
  const auto copy = view->drawingCopies()[0];
  EXPECT_NEAR(copy->pixelHeight(), 742, 1);
  EXPECT_NEAR(copy->pixelWidth(), 742 * 4 / 3, 1);
  // Opaque to its edges: no seam of the background around the photo.
  for (const auto& [x, y] : {std::pair{0, 0}, {copy->pixelWidth() - 1, copy->pixelHeight() - 1}}) {
    EXPECT_EQ(copy->pixelAt(x, y) & 0xFF, 0xFFu) << x << "," << y;
  }

  const double scale = ui::Screen::main().scale();
  ui::Renderer renderer(scale);
  for (const double zoom : {1.0, 1.2, 1.45, 1.7, 2.0}) {
    SCOPED_TRACE(zoom);
    scroll.setZoomScale(zoom);
    window->layoutIfNeeded();
    // What a frame draws from is within half again of the pixels it covers, whatever the
    // photo's size: a frame costs what the area shows.
    const ui::Size drawn{view->bounds().size.width * scale, view->bounds().size.height * scale};
    const auto from = view->imageForDrawing(drawn);
    ASSERT_TRUE(from);
    const double ratio = from->pixelHeight() / drawn.height;
    EXPECT_LT(std::max(ratio, 1 / ratio), 1.5) << from->pixelWidth() << "x" << from->pixelHeight();
    // And it is the photo: the centre stays on the right half, above and below the middle.
    renderer.render(*window);
    const ui::Rect area = scroll.convertRectToView(scroll.bounds(), nullptr);
    const auto at = [&](double fx, double fy) {
      return renderer.pixelAt(int((area.x() + area.width() * fx) * scale), int((area.y() + area.height() * fy) * scale));
    };
    EXPECT_TRUE(phototest::near(at(0.5, 0.25), phototest::kQuadrants[1]));
    EXPECT_TRUE(phototest::near(at(0.5, 0.75), phototest::kQuadrants[3]));
  }

  // The crop is still cut from the source: at zoom 1 the area's 375 x 371 points of a photo
  // fitted 371 points high.
  scroll.setZoomScale(1);
  std::shared_ptr<const ui::Image> cut;
  bool done = false;
  album->editView().captureInBackground(KWLPhotoAsset::readingQueue(), [&](std::shared_ptr<const ui::Image> image) {
    cut = std::move(image);
    done = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->pixelHeight(), 3000);
  EXPECT_NEAR(cut->pixelWidth(), 3000.0 * 375 / 371, 2);
  KWLPhotoLoader::setPictureFolders(std::nullopt);
}

TEST_F(PhotoScreensTest, TheFollowingCardShowsCountsAndBlinksWhileDestructing) {
  auto model = std::make_shared<KWLPhotoFollowingCellViewModel>(KWLBaseModel::objectWithKeyValues<KWLPhoto>(
      Value{{"n_likes", 1234}, {"n_author_unread_comments", 3}, {"state", "destructing"}}));
  EXPECT_EQ(model->likeCountText, "1.2k");
  auto host = std::make_shared<ui::View>(ui::Rect(0, 0, 375, 667));
  auto cell = std::make_shared<KWLPhotoFollowingCell>();
  cell->setFrame({0, 0, model->coverWidth, model->coverHeight});
  host->addSubview(cell);
  cell->setViewModel(model);
  EXPECT_FALSE(cell->unreadCommentCountLabel().isHidden());
  EXPECT_FALSE(cell->heartImageView().isHidden());
  model->cleartCommentCount();
  EXPECT_TRUE(cell->unreadCommentCountLabel().isHidden());
  // Dimmed at first; 3 s later a 1 s fade to the words, 3 s after that back.
  EXPECT_EQ(cell->coverStateMaskView().backgroundColor().alpha, 0.4);
  EXPECT_EQ(cell->willDestroyLabel().alpha(), 0);
  advanceSeconds(2.9);
  EXPECT_EQ(cell->willDestroyLabel().alpha(), 0);
  advanceSeconds(0.1);
  advanceSeconds(1.0);
  EXPECT_EQ(cell->willDestroyLabel().alpha(), 1);
  EXPECT_EQ(cell->photoDestructShowState(), 0);
  advanceSeconds(3.0);
  EXPECT_EQ(cell->willDestroyLabel().alpha(), 0);
  EXPECT_EQ(cell->coverStateMaskView().backgroundColor().alpha, 0.3);
  // Taken off the grid, it stops blinking.
  cell->removeFromSuperview();
  EXPECT_FALSE(cell->isBlinking());

  auto quiet = std::make_shared<KWLPhotoFollowingCellViewModel>(KWLBaseModel::objectWithKeyValues<KWLPhoto>(Value{{"n_likes", 0}}));
  cell->setViewModel(quiet);
  EXPECT_TRUE(cell->heartImageView().isHidden());
  EXPECT_TRUE(cell->likeCountLabel().isHidden());
  EXPECT_TRUE(cell->unreadCommentCountLabel().isHidden());
  quiet->willRunAppearAnimation = true;
  cell->startAppearAnimationIfNeeded();
  advanceSeconds(0.3);
  EXPECT_TRUE(quiet->appearAnimationFinished);
  EXPECT_FALSE(quiet->willRunAppearAnimation);
}

TEST_F(PhotoScreensTest, TheZoomViewZoomsUntilTheImageFillsTheView) {
  auto zoom = std::make_shared<KWLZoomImgScrollView>(ui::Rect(0, 0, 300, 600));
  std::vector<std::uint8_t> rgba(400 * 200 * 4, 50);
  zoom->setImage(ui::Image::fromRGBA(400, 200, rgba.data()));  // wide: fitted by width
  EXPECT_EQ(zoom->scaleOriginRect(), ui::Rect(0, 225, 300, 150));
  EXPECT_EQ(zoom->maximumZoomScale(), 4);
  zoom->setAnimationRect();
  zoom->setZoomScale(10);
  EXPECT_EQ(zoom->zoomScale(), 4);
  EXPECT_EQ(zoom->imgView().frame().size, ui::Size(1200, 600));
  zoom->setImage(nullptr);  // ignored
  EXPECT_EQ(zoom->imgSize(), ui::Size(400, 200));
}

}  // namespace
}  // namespace kwltest

namespace kwltest {
namespace {

// The picker reads a chosen photo and cuts the crop on its reading queue: while that queue
// is busy (held here by a task waiting on the test), the main thread goes on turning, the
// crop area shows the spinner in the photo's place and nothing of the earlier photo, and
// "next" hands nothing on; once the queue is free the last chosen photo shows (an earlier
// choice still queued is skipped) and "next" hands on its crop.
TEST_F(PhotoScreensTest, ThePickerReadsAndCropsOffTheMainThread) {
  const std::string folder = dataRoot().path() + "/Pictures";
  std::filesystem::create_directories(folder);
  for (const auto& [name, width] : {std::pair{"first.png", 40}, std::pair{"second.png", 60}, std::pair{"third.png", 80}}) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * 30 * 4, 200);
    ASSERT_TRUE(ui::Image::fromRGBA(width, 30, rgba.data())->writePng(folder + "/" + name).ok());
  }
  KWLPhotoLoader::setPictureFolders(std::vector<std::string>{folder});
  auto picker = std::make_shared<KWLPhotoTabBarController>(KWLPhotoTabBarController::kTypeImage);
  struct Receiver : KWLPhotoTabBarUpLoadingDelegate {
    std::shared_ptr<const ui::Image> image;
    void selectedImage(std::shared_ptr<const ui::Image> chosen) override { image = std::move(chosen); }
  };
  auto receiver = std::make_shared<Receiver>();
  picker->setUploadDelegate(receiver);
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  root->presentViewController(picker, false);
  settle();
  auto album = picker->albumScreen();
  auto& edit = album->editView();
  ASSERT_TRUE(pumpUntil([&] { return edit.imageScrollView().originImage() != nullptr; }));

  // Holds the reading queue until released.
  auto held = [] {
    auto gate = std::make_shared<std::promise<void>>();
    auto started = std::make_shared<std::atomic<bool>>(false);
    KWLPhotoAsset::readingQueue().async([open = gate->get_future().share(), started] {
      *started = true;
      open.wait();
    });
    EXPECT_TRUE(pumpUntil([&] { return started->load(); }));
    return gate;
  };
  auto gate = held();
  album->photoCollectionSelectedPhoto(std::make_shared<KWLPhotoAsset>(services::PictureAsset{folder + "/second.png"}), {});
  album->photoCollectionSelectedPhoto(std::make_shared<KWLPhotoAsset>(services::PictureAsset{folder + "/third.png"}), {});
  settle();
  EXPECT_TRUE(edit.isLoading());
  EXPECT_FALSE(edit.imageScrollView().originImage());
  EXPECT_FALSE(edit.capture()) << "nothing of the earlier photo is handed on";
  gate->set_value();
  ASSERT_TRUE(pumpUntil([&] { return edit.imageScrollView().originImage() != nullptr; }));
  EXPECT_EQ(edit.imageScrollView().originImage()->pixelWidth(), 80) << "the last photo chosen";
  EXPECT_FALSE(edit.isLoading());
  settle();
  EXPECT_EQ(edit.imageScrollView().originImage()->pixelWidth(), 80) << "the skipped choice never shows";

  // "next" with the queue held: the main thread turns, the button waits, nothing is handed on.
  edit.imageScrollView().setCropSource([](const ui::Rect&) {
    std::vector<std::uint8_t> rgba(8 * 8 * 4, 90);
    return ui::Image::fromRGBA(8, 8, rgba.data());
  }, {800, 300});
  gate = held();
  album->okButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  EXPECT_TRUE(album->isCropping());
  EXPECT_FALSE(album->okButton().isEnabled());
  EXPECT_FALSE(receiver->image);
  gate->set_value();
  ASSERT_TRUE(pumpUntil([&] { return receiver->image != nullptr; }));
  EXPECT_EQ(receiver->image->pixelWidth(), 8) << "the crop cut from the source";
  KWLPhotoLoader::setPictureFolders(std::nullopt);
}

// The upload's JPEG is encoded on the reading queue, never on the main thread: while the
// queue is held the main thread turns, the notice says the upload has begun and nothing is
// sent; once it is free the JPEG goes out. A picture without pixels is refused at once.
TEST_F(PhotoScreensTest, TheUploadEncodesOffTheMainThread) {
  std::vector<std::uint8_t> rgba(64 * 48 * 4, 120);
  auto image = ui::Image::fromRGBA(64, 48, rgba.data());
  auto gate = std::make_shared<std::promise<void>>();
  auto started = std::make_shared<std::atomic<bool>>(false);
  KWLPhotoAsset::readingQueue().async([open = gate->get_future().share(), started] {
    *started = true;
    open.wait();
  });
  ASSERT_TRUE(pumpUntil([&] { return started->load(); }));
  int ended = 0;
  const bool begun = KWLPhotoUpload::upload("/api/v4/uploadPhoto", Value::object(), image, [&](const Value&) { ++ended; },
                                            [&] { ++ended; });
  EXPECT_TRUE(begun);
  EXPECT_EQ(ui::StatusBarNotice::shared().text(), "正在上传(0%)");
  pumpUntil([] { return false; }, std::chrono::milliseconds(300));
  const auto sentWhileHeld = server.requestsTo("/api/v4/uploadPhoto").size();
  gate->set_value();
  EXPECT_EQ(sentWhileHeld, 0u) << "encoded and sent on the main thread";
  ASSERT_TRUE(waitForRequests("/api/v4/uploadPhoto", 1));
  const auto sent = server.requestsTo("/api/v4/uploadPhoto").front();
  const auto* file = sent.part("file");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->content.rfind("\xFF\xD8\xFF", 0), 0u) << "a JPEG";
  ASSERT_TRUE(pumpUntil([&] { return ended == 1; }));

  bool refused = false;
  EXPECT_FALSE(KWLPhotoUpload::upload("/api/v4/uploadPhoto", Value::object(), nullptr, {}, [&] { refused = true; }));
  EXPECT_TRUE(refused);
  EXPECT_EQ(ui::StatusBarNotice::shared().text(), "上传失败");
}

}  // namespace
}  // namespace kwltest
