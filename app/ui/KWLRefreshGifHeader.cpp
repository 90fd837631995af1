#include "app/ui/KWLRefreshGifHeader.h"

#include "platform/ui/ImageView.h"

KWLRefreshGifHeader::KWLRefreshGifHeader() { gifView().setAnimationRepeatCount(1); }

void KWLRefreshGifHeader::setState(ui::RefreshState state) {
  ui::RefreshGifHeader::setState(state);
  if (state != ui::RefreshState::Refreshing) gifView().setAnimationRepeatCount(1);
}
