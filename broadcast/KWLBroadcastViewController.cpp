#include "broadcast/KWLBroadcastViewController.h"

#include "app/core/KWLShellHooks.h"
#include "broadcast/KWLBroadcastViewModel.h"
#include "platform/ui/View.h"

KWLBroadcastViewController::KWLBroadcastViewController(std::shared_ptr<KWLBroadcastViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

void KWLBroadcastViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::blackColor());
}

void KWLBroadcastViewController::close() {
  KWLShellHooks::dismissAllVideoPlayers(nullptr);
}
