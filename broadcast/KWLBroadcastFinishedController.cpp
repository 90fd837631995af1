#include "broadcast/KWLBroadcastFinishedController.h"

#include "broadcast/KWLBroadcastFinishedView.h"

KWLBroadcastFinishedController::KWLBroadcastFinishedController(std::shared_ptr<KWLBroadcast> broadcast)
    : broadcast_(std::move(broadcast)) {
  setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
}

void KWLBroadcastFinishedController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
  maskView_ = std::make_shared<ui::View>(view()->bounds());
  maskView_->setBackgroundColor(ui::Color::rgba(0.05, 0.05, 0.08, 0.85));
  view()->addSubview(maskView_);
  card_ = KWLBroadcastFinishedView::broadcastFinishedView();
  view()->addSubview(card_);
  card_->setBroadcast(broadcast_);
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  card_->setConfirmButtonResponse([weak] {
    if (auto s = std::static_pointer_cast<ui::ViewController>(weak.lock())) s->dismissViewController(true);
  });
}

void KWLBroadcastFinishedController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  const ui::Rect b = view()->bounds();
  maskView_->setFrame(b);
  card_->setFrame({0, (b.size.height - 340) / 2, b.size.width, 340});
}
