/*
 * Shows spare rows of the following page with made-up data, stacked from top to bottom. The
 * running offset y places each view and then moves past it, so the order of the blocks is the
 * order on screen. The two live rows get models parsed from JSON literals through sample, while
 * the strip and the header get bare users.
 */
#include "discovery/spare/KWLFollowingSpareRowsStage.h"

#include "app/ui/KWLConfig.h"
#include "discovery/cells/KWLHomePageLiveCell.h"
#include "discovery/cells/KWLHomePageLiveCellViewModel.h"
#include "discovery/cells/KWLLiveHotRecentCell.h"
#include "discovery/cells/KWLPrimaryTableHeaderView.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TopBarMessage.h"

namespace {

// Text that does not parse becomes a default Value, so the conversion still has an input.
std::shared_ptr<KWLBroadcast> sample(const std::string& json) {
  return KWLBaseModel::objectWithKeyValues<KWLBroadcast>(foundation::parseJson(json).value_or(foundation::Value()));
}

// Users carry only an ID, counted from 1: users(3) gives 1, 2 and 3.
std::vector<std::shared_ptr<KWLUser>> users(int n) {
  std::vector<std::shared_ptr<KWLUser>> out;
  for (int i = 0; i < n; ++i) {
    auto user = std::make_shared<KWLUser>();
    user->setUserID(i + 1);
    out.push_back(user);
  }
  return out;
}

}  // namespace

void KWLFollowingSpareRowsStage::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  const double w = ui::Screen::main().bounds().width();
  double y = 70;

  auto liveModel = std::make_shared<KWLHomePageLiveCellViewModel>(
      sample(R"({"id": 1, "title": "周末的海边，一起看日落吧", "n_watching": 1234, "type": "nearby",)"
             R"( "display_distance": "350m", "user": {"id": 7, "username": "小鹿"}})"));
  auto live = std::make_shared<KWLHomePageLiveCell>();
  // The height comes from the model, so the model has to exist before the frame is set.
  live->setFrame({0, y, w, KWLHomePageLiveCell::cellHeightWithViewModel(*liveModel)});
  live->setViewModel(liveModel);
  view()->addSubview(live);
  // Uses the height just set plus a gap of 8; a row 100 high at 70 would put the next at 178.
  y += live->frame().height() + 8;

  auto shareModel = std::make_shared<KWLHomePageLiveCellViewModel>(
      sample(R"({"id": 2, "title": "深夜电台", "n_watching": 56, "type": "shared",)"
             R"( "shared_by_user": {"id": 8, "username": "阿杰"}, "user": {"id": 9, "username": "夜猫"}})"));
  auto share = std::make_shared<KWLHomePageLiveShareCell>();
  share->setFrame({0, y, w, KWLHomePageLiveShareCell::cellHeightWithViewModel(*shareModel)});
  share->setViewModel(shareModel);
  view()->addSubview(share);
  y += share->frame().height() + 8;

  auto strip = std::make_shared<KWLLiveHotRecentCell>();
  strip->setFrame({0, y, w, 52});
  const auto three = users(3);
  strip->recentCellUsers(&three);
  view()->addSubview(strip);
  // The strip's height of 52 plus the same gap of 8.
  y += 60;

  // Held weakly because the header, itself a subview, keeps the block.
  std::weak_ptr<ui::View> root = view();
  auto header = std::make_shared<KWLPrimaryTableHeaderView>(ui::Rect{0, y, w, 52}, [root] {
    ui::TopBarMessageOptions options;
    options.offsetY = 64;
    if (auto v = root.lock()) ui::TopBarMessage::show(*v, "clickAction", options);
  });
  const auto one = users(1);
  header->recentCellUsers(&one);
  view()->addSubview(header);
}
