/*
 * Shows a two-button alert and opens the purchase screen for any button but cancel.
 */
#include "wallet/KWLGoldBarShortageAlert.h"

#include "app/core/KWLUtility.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"
#include "wallet/KWLPropertyBaseController.h"

std::shared_ptr<ui::AlertView> kwl_showGoldBarShortageAlert(std::weak_ptr<ui::ViewController> presenter) {
  auto alert = ui::AlertView::alert(KWLLocalizedString("金条不足，请前往购置金条"), "", {}, KWLLocalizedString("取消"),
                                    {KWLLocalizedString("购置金条")});
  // The presenter is held weakly: if it has gone by the time of the click, nothing opens.
  alert->onClick = [presenter](ui::AlertView& shown, long index) {
    if (index == shown.cancelButtonIndex()) return;
    if (auto screen = presenter.lock()) KWLPropertyBaseController::presentGoldBarPurchaseFrom(*screen);
  };
  alert->show();
  return alert;
}
