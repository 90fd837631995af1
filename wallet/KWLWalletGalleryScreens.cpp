/*
 * Builds the gallery's list of wallet screens, each entry pairing a Chinese title with a closure
 * that makes the screen. Building the list constructs no controller; that happens when an entry's
 * `make` is called. The cash-out entry fills its model with sample values on the spot instead of
 * taking it from a server reply.
 */
#include "wallet/KWLWalletGalleryScreens.h"

#include "wallet/KWLAgentViewController.h"
#include "wallet/KWLAgentViewModel.h"
#include "wallet/KWLPropertyBaseController.h"
#include "wallet/KWLPropertyRecordsController.h"
#include "wallet/KWLTaiNotesCashoutController.h"

std::vector<KWLWalletGalleryScreen> kwl_walletGalleryScreens() {
  auto kind = [](KWLPropertyBaseController::Kind k) {
    // `k` is captured by value because the returned closure outlives this call of `kind`.
    return [k]() -> std::shared_ptr<ui::ViewController> {
      auto screen = std::make_shared<KWLPropertyBaseController>(k);
      screen->setPresentedModal(true);
      return screen;
    };
  };
  using Kind = KWLPropertyBaseController::Kind;
  return {
      {"钱包：收到的赞", kind(Kind::receivedLike)},
      {"钱包：我的台券", kind(Kind::fundBalance)},
      {"钱包：购置金条", kind(Kind::goldBarPurchase)},
      {"钱包：我的等级", kind(Kind::userExperience)},
      {"钱包：赞的历史记录", [] { return std::static_pointer_cast<ui::ViewController>(KWLPropertyRecordsController::initLikesRecordsController()); }},
      {"钱包：台券历史记录", [] { return std::static_pointer_cast<ui::ViewController>(KWLPropertyRecordsController::initTaiNotesRecordsController()); }},
      {"钱包：我旗下的直播台", [] { return std::static_pointer_cast<ui::ViewController>(std::make_shared<KWLAgentViewController>(std::make_shared<KWLAgentViewModel>())); }},
      {"钱包：提现", [] {
         KWLTaiNoteCashoutModel model;
         model.coBindPhoneNumber = model.coBindWechat = true;
         // The sample amounts do not divide evenly: 10 notes come to 10 × 1234 / 12345, just under
         // 1 yuan, so the slider also shows how fractions become whole yuan.
         model.coAvailableCashoutNumber = 1234;
         model.coAvailableTaiNoteNumber = 12345;
         model.coTips = "每日可提现一次，提现金额将发送至绑定的微信账号。";
         return std::static_pointer_cast<ui::ViewController>(std::make_shared<KWLTaiNotesCashoutController>(model));
       }},
      {"钱包：金条历史记录", [] { return std::static_pointer_cast<ui::ViewController>(KWLPropertyRecordsController::initGoldBarPurchaseRecordsController()); }},
  };
}
