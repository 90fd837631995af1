#include "sharing/KWLInternationalShareBroadcastView.h"

#include "app/core/KWLUtility.h"

std::shared_ptr<KWLInternationalShareBroadcastView> KWLInternationalShareBroadcastView::shareView() {
  auto panel = std::make_shared<KWLInternationalShareBroadcastView>();
  panel->addItem("share_fans_icon", "我的粉丝", [] { return KWLShareTypeFollowers; });
  panel->addItem("share_facebook_icon", "Facebook", [] { return KWLShareTypeFacebook; });
  panel->addItem("share_twritter_icon", "Twitter", [] { return KWLShareTypeTwitter; });
  return panel;
}
