#include "discovery/cells/KWLLiveFeedRowViewModel.h"

#include "platform/ui/View.h"

void kwl_startAppearAnimationIfNeeded(ui::View& cell, const std::shared_ptr<KWLLiveFeedRowViewModel>& row) {
  if (!row || row->isAppearAnimationRunning() || row->isAppearAnimationFinished()) return;
  row->setAppearAnimationRunning(true);
  cell.setTransform(ui::AffineTransform::scale(0.5, 0.5));
  std::weak_ptr<KWLLiveFeedRowViewModel> model = row;
  std::weak_ptr<ui::View> weak = cell.weakAs<ui::View>();
  ui::View::animate(
      0.25,
      [weak] {
        if (auto view = weak.lock()) view->setTransform(ui::AffineTransform::identity());
      },
      [model](bool) {
        if (auto m = model.lock()) {
          m->setAppearAnimationRunning(false);
          m->setAppearAnimationFinished(true);
        }
      });
}
