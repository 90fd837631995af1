/*
 * Builds a panel with two network buttons, each paired with a small function that yields its share
 * type when asked.
 */
#include "sharing/KWLInternationalShareView.h"

#include "app/core/KWLUtility.h"

std::shared_ptr<KWLInternationalShareView> KWLInternationalShareView::shareView() {
  auto panel = std::make_shared<KWLInternationalShareView>();
  panel->addItem("share_facebook_icon", "Facebook", [] { return KWLShareTypeFacebook; });
  panel->addItem("share_twritter_icon", "Twitter", [] { return KWLShareTypeTwitter; });
  return panel;
}
