// The text view with its own placeholder, and the collection view that takes its content
// size as its intrinsic size.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "app/ui/KWLDynamicCollectionView.h"
#include "app/ui/KWLPlaceholdTextView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"
#include "tests/app/AppUiTestSupport.h"

namespace {

class SmallViewsLateTest : public kwltest::AppUiTest {
 protected:
  // Runs the main queue until it is idle; returns the turns it took (the bound when it never is).
  static int settle(int bound = 50) {
    int turns = 0;
    while (turns < bound && foundation::RunLoop::main().runOnce(std::chrono::milliseconds(0))) ++turns;
    return turns;
  }
};

// --- Placeholder text view --------------------------------------------------------------

TEST_F(SmallViewsLateTest, PlaceholderLabelStartsStyledAndSitsOnTheFirstLineAtTheViewsWidth) {
  auto view = std::make_shared<KWLPlaceholdTextView>(ui::Rect{0, 0, 200, 120});
  window->addSubview(view);
  auto label = view->placeholderLabel();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->superview(), view.get());
  EXPECT_EQ(view->backgroundColor(), ui::Color::clearColor());
  EXPECT_EQ(label->backgroundColor(), ui::Color::clearColor());
  EXPECT_EQ(label->numberOfLines(), 0);
  EXPECT_EQ(label->textColor(), ui::Color::lightGrayColor());
  EXPECT_EQ(view->font().pointSize, 15);
  EXPECT_EQ(label->font().pointSize, 15);
  EXPECT_FALSE(label->isHidden());

  // Long enough to wrap at 190 points: the label takes every line.
  const std::string text = "说点什么吧，让主播知道你在看直播，分享你此刻的心情和想法";
  view->setMyPlaceholder(text);
  view->setMyPlaceholderColor(ui::Color::rgb255(153, 153, 153));
  window->layoutIfNeeded();
  EXPECT_EQ(label->text(), text);
  EXPECT_EQ(label->textColor(), ui::Color::rgb255(153, 153, 153));
  const double wrapped = ui::TextLayout::measure(text, ui::Font::systemFont(15), 190, 0).height;
  EXPECT_GT(wrapped, ui::TextLayout::measure("说", ui::Font::systemFont(15)).height * 1.5);
  EXPECT_EQ(label->frame(), (ui::Rect{5, 8, 190, wrapped}));

  // A new font reaches text and placeholder, and the label is measured again; so is a new width.
  view->setFont(ui::Font::systemFont(20));
  view->setFrame({0, 0, 300, 120});
  window->layoutIfNeeded();
  EXPECT_EQ(view->font().pointSize, 20);
  EXPECT_EQ(label->font().pointSize, 20);
  EXPECT_EQ(label->frame(), (ui::Rect{5, 8, 290, ui::TextLayout::measure(text, ui::Font::systemFont(20), 290, 0).height}));
}

TEST_F(SmallViewsLateTest, PlaceholderIsHiddenExactlyWhileThereIsText) {
  KWLPlaceholdTextView view({0, 0, 200, 100});
  view.setMyPlaceholder("请输入");
  auto label = view.placeholderLabel();
  struct Row {
    const char* what;
    std::function<void()> act;
    bool hidden;
  };
  const Row rows[] = {
      {"text set", [&] { view.setText("你好"); }, true},
      {"text cleared", [&] { view.setText(""); }, false},
      {"attributed text set", [&] { view.setAttributedText(ui::AttributedString("hi")); }, true},
      {"attributed text removed", [&] { view.setAttributedText(std::nullopt); }, false},
      {"attributed text empty", [&] { view.setAttributedText(ui::AttributedString("")); }, false},
  };
  for (const auto& row : rows) {
    row.act();
    EXPECT_EQ(label->isHidden(), row.hidden) << row.what;
  }
}

TEST_F(SmallViewsLateTest, PlaceholderFollowsUserEditsAndComposition) {
  auto view = std::make_shared<KWLPlaceholdTextView>(ui::Rect{0, 0, 200, 100});
  view->setMyPlaceholder("请输入");
  window->addSubview(view);
  ASSERT_TRUE(view->becomeFirstResponder());
  auto label = view->placeholderLabel();

  view->insertText("ab");
  EXPECT_TRUE(label->isHidden());
  view->deleteBackward();
  EXPECT_TRUE(label->isHidden());
  view->deleteBackward();
  EXPECT_EQ(view->text(), "");
  EXPECT_FALSE(label->isHidden());

  // An input method's composition covers the placeholder's place before any text exists.
  view->setMarkedText("ni");
  EXPECT_TRUE(label->isHidden());
  view->unmarkText();
  EXPECT_FALSE(label->isHidden());
  view->setMarkedText("ni");
  view->insertText("你");
  EXPECT_EQ(view->text(), "你");
  EXPECT_TRUE(label->isHidden());
}

TEST_F(SmallViewsLateTest, TextDidChangeNotificationOfThisViewOnlyUpdatesThePlaceholder) {
  KWLPlaceholdTextView view({0, 0, 200, 100});
  KWLPlaceholdTextView other({0, 0, 200, 100});
  auto label = view.placeholderLabel();
  // The toolkit's own setter posts nothing and leaves the label as it was...
  static_cast<ui::TextView&>(view).setText("已输入");
  ASSERT_FALSE(label->isHidden());
  // ...another view's notice changes nothing...
  foundation::NotificationCenter::defaultCenter().post(ui::kTextViewTextDidChangeNotification,
                                                       static_cast<const ui::TextView*>(&other));
  EXPECT_FALSE(label->isHidden());
  // ...this view's own notice brings the label in line with the text.
  foundation::NotificationCenter::defaultCenter().post(ui::kTextViewTextDidChangeNotification,
                                                       static_cast<const ui::TextView*>(&view));
  EXPECT_TRUE(label->isHidden());

  // A view that is gone no longer listens (a notice about its address touches nothing).
  const void* goneAddress = nullptr;
  {
    KWLPlaceholdTextView gone;
    goneAddress = static_cast<const ui::TextView*>(&gone);
  }
  foundation::NotificationCenter::defaultCenter().post(ui::kTextViewTextDidChangeNotification, goneAddress);
}

// --- Dynamic collection view ------------------------------------------------------------

class CountingSource : public ui::CollectionViewDataSource {
 public:
  long count = 0;
  long numberOfItems(ui::CollectionView&, long) override { return count; }
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, ui::IndexPath p) override {
    return cv.dequeueReusableCell("cell", p);
  }
};

// Sizes its collection view by the collection's intrinsic height (at most maxHeight), as a
// screen laying out a strip that grows with its items would.
class Host : public ui::View {
 public:
  std::shared_ptr<KWLDynamicCollectionView> collection;
  double maxHeight = 1e9;
  int layouts = 0;
  void layoutSubviews() override {
    ++layouts;
    const ui::Size wanted = collection->intrinsicContentSize();
    collection->setFrame({0, 0, bounds().width(), std::min(maxHeight, std::max(0.0, wanted.height))});
  }
};

class DynamicCollectionTest : public SmallViewsLateTest {
 protected:
  void SetUp() override {
    SmallViewsLateTest::SetUp();
    // 40 x 40 items, 10 apart, in a 200-point row: four to a row, each row 50 high with the gap.
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setItemSize({40, 40});
    layout->setMinimumInteritemSpacing(10);
    layout->setMinimumLineSpacing(10);
    host = std::make_shared<Host>();
    host->setFrame({0, 0, 200, 600});
    host->collection = std::make_shared<KWLDynamicCollectionView>(ui::Rect{0, 0, 200, 10}, layout);
    host->collection->registerCellClass<ui::CollectionViewCell>("cell");
    host->collection->setDataSource(source);
    host->addSubview(host->collection);
    window->addSubview(host);
    // The first pass, as the first frame would run it; later passes are the ones the views ask for.
    window->layoutIfNeeded();
  }
  std::shared_ptr<CountingSource> source = std::make_shared<CountingSource>();
  std::shared_ptr<Host> host;
};

TEST_F(DynamicCollectionTest, HeightFollowsTheContentAfterReloadAndInserts) {
  auto& cv = *host->collection;
  struct Step {
    const char* what;
    long items;
    std::function<void()> act;
    double rows;
  };
  const Step steps[] = {
      {"reload with 3", 3, [&] { cv.reloadData(); }, 1},
      {"reload with 6", 6, [&] { cv.reloadData(); }, 2},
      {"insert 4", 10, [&] { cv.insertItems({{0, 6}, {0, 7}, {0, 8}, {0, 9}}); }, 3},
      {"insert 3 in a batch", 13,
       [&] { cv.performBatchUpdates([&] { cv.insertItems({{0, 0}, {0, 1}, {0, 2}}); }); }, 4},
      {"reload with 1", 1, [&] { cv.reloadData(); }, 1},
  };
  for (const auto& step : steps) {
    source->count = step.items;
    step.act();
    EXPECT_LT(settle(), 50) << step.what;
    const double height = step.rows * 40 + (step.rows - 1) * 10;
    EXPECT_EQ(cv.contentSize().height, height) << step.what;
    EXPECT_EQ(cv.intrinsicContentSize(), cv.contentSize()) << step.what;
    EXPECT_EQ(cv.frame().size, (ui::Size{200, height})) << step.what;
    EXPECT_EQ(cv.visibleCells().size(), std::size_t(step.items)) << step.what;
  }
}

TEST_F(DynamicCollectionTest, ASuperviewThatCapsTheHeightIsNotAskedToLayOutForever) {
  auto& cv = *host->collection;
  host->maxHeight = 60;
  source->count = 12;
  cv.reloadData();
  ASSERT_LT(settle(), 50);
  EXPECT_EQ(cv.frame().height(), 60);
  EXPECT_EQ(cv.intrinsicContentSize().height, 140);
  const int layouts = host->layouts;
  window->setNeedsLayout();
  EXPECT_LT(settle(), 50);
  EXPECT_LE(host->layouts, layouts + 2);

  // Growing content is still announced to the capped superview (which asks again).
  source->count = 16;
  cv.insertItems({{0, 12}, {0, 13}, {0, 14}, {0, 15}});
  const int before = host->layouts;
  EXPECT_LT(settle(), 50);
  EXPECT_GT(host->layouts, before);
  EXPECT_EQ(cv.intrinsicContentSize().height, 190);

  // Lifting the cap lets the view show everything.
  host->maxHeight = 1e9;
  host->setNeedsLayout();
  EXPECT_LT(settle(), 50);
  EXPECT_EQ(cv.frame().height(), 190);
}

}  // namespace
