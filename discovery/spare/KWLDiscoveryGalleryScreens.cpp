/*
 * Supplies the gallery's list of discovery screens, each a title paired with a function that
 * builds the screen. Nothing is constructed until an entry's function is called, and each call
 * makes a fresh controller with its own model. Screens that need a user get one from signedInUser,
 * and the spare views without a screen of their own are laid out by a small stage controller
 * defined here.
 */
#include "discovery/spare/KWLDiscoveryGalleryScreens.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLBaseViewController.h"
#include "app/ui/KWLConfig.h"
#include "discovery/following/KWLLivePhotoFollowingStage.h"
#include "discovery/following/KWLLivePhotoFollowingViewModel.h"
#include "discovery/ranks/KWLMySponsorsViewController.h"
#include "discovery/ranks/KWLRankBoards.h"
#include "discovery/ranks/KWLRankPageViewController.h"
#include "discovery/ranks/KWLSponsorsPageViewController.h"
#include "discovery/search/KWLRecommendFocusViewController.h"
#include "discovery/search/KWLSearchViewController.h"
#include "discovery/spare/KWLFollowingSpareRowsStage.h"
#include "discovery/spare/KWLSpareEmptyStates.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TopBarMessage.h"

namespace {

// The four spare views side by side; their buttons say in a top bar that they were used.
class KWLSpareEmptyStatesStage : public KWLBaseViewController {
 public:
  void viewDidLoad() override {
    KWLBaseViewController::viewDidLoad();
    view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
    const double w = ui::Screen::main().bounds().width();
    // The view holds its subviews and they hold these blocks, so a strong pointer would form a
    // cycle that keeps the view alive.
    std::weak_ptr<ui::View> root = view();
    // The block keeps only the bare pointer what, so callers must pass text that outlives it, as
    // the string literals below do.
    const auto said = [root](const char* what) {
      return [root, what] {
        ui::TopBarMessageOptions options;
        options.offsetY = 64;
        if (auto v = root.lock()) ui::TopBarMessage::show(*v, what, options);
      };
    };
    auto blank = std::make_shared<KWLBroadcastBlankCell>("blank");
    blank->setFrame({0, 74, w, 200});
    blank->setShowHotBlock(said("showHot"));
    view()->addSubview(blank);
    // Two equal columns with gaps of 15 at the left, middle and right, hence 45. At a width of 375
    // each is 165 wide: the card spans 15 to 180 and its neighbour 195 to 360.
    auto card = std::make_shared<KWLLiveCradEmptyCell>(ui::Rect{15, 290, (w - 45) / 2, 100});
    view()->addSubview(card);
    auto following = std::make_shared<KWLLiveFollowingBlankView>(ui::Rect{30 + (w - 45) / 2, 290, (w - 45) / 2, 100});
    following->setShowRank(said("showRank"));
    view()->addSubview(following);
    // Ranks 0 to 3 share the width between the side margins. At 375 each avatar is 86.25 wide,
    // starting at 15, 101.25, 187.5 and 273.75.
    for (long rank = 0; rank < 4; ++rank) {
      auto avatar = std::make_shared<KWLRankAvatarView>(ui::Image::named("default_user_icon"), rank);
      avatar->setFrame({15 + rank * (w - 30) / 4, 420, (w - 30) / 4, 80});
      view()->addSubview(avatar);
    }
  }
};

// Never returns null: without a user object it builds one that carries only the current ID, or 0
// when there is no ID either.
std::shared_ptr<KWLUser> signedInUser() {
  if (auto me = KWLUtility::currentUser()) return me;
  auto me = std::make_shared<KWLUser>();
  me->setUserID(KWLUtility::currentUserId().value_or(0));
  return me;
}

}  // namespace

// The functions capture nothing and call signedInUser when run, so a change of user after the list
// was built still takes effect.
std::vector<KWLDiscoveryGalleryScreen> kwl_discoveryGalleryScreens() {
  return {
      {"用户搜索 (KWLSearchViewController)",
       [] { return std::make_shared<KWLSearchViewController>(std::make_shared<KWLSearchViewModel>()); }},
      {"推荐关注 (KWLRecommendFocusViewController)", [] { return std::make_shared<KWLRecommendFocusViewController>(); }},
      {"排行榜 (KWLRankPageViewController)", [] { return std::make_shared<KWLRankPageViewController>(); }},
      {"赞助榜 (KWLSponsorsPageViewController)", [] { return KWLSponsorsPageViewController::initWithUser(signedInUser()); }},
      {"我的赞助人 (KWLMySponsorsViewController)",
       [] {
         // The user is set before the controller receives the model, so the controller never sees
         // it without one.
         auto model = std::make_shared<KWLMySponsorsViewModel>();
         model->setUser(signedInUser());
         auto screen = std::make_shared<KWLMySponsorsViewController>(model);
         screen->setShowCloseButton(true);
         return screen;
       }},
      {"空状态与名次头像 (KWLBroadcastBlankCell, KWLRankAvatarView)",
       [] { return std::make_shared<KWLSpareEmptyStatesStage>(); }},
      {"关注的直播与热门照片 (KWLLivePhotoFollowingViewModel)",
       [] {
         auto model = std::make_shared<KWLLivePhotoFollowingViewModel>();
         model->init();
         return std::make_shared<KWLLivePhotoFollowingStage>(model);
       }},
      {"关注页备用行与最近直播条 (KWLHomePageLiveCell, KWLLiveHotRecentCell)",
       [] { return std::make_shared<KWLFollowingSpareRowsStage>(); }},
  };
}
