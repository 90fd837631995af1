/*
 * Builds a share panel of four items, each pairing an icon and caption with a function that gives
 * the share type when tapped.
 */
#include "sharing/KWLShareView.h"

#include "app/core/KWLUtility.h"

std::shared_ptr<KWLShareView> KWLShareView::shareView() {
  auto panel = std::make_shared<KWLShareView>();
  panel->addItem("share_fans_icon", "我的粉丝", [] { return KWLShareTypeFollowers; });
  panel->addItem("share_moment_icon", "朋友圈", [] { return KWLShareTypeWechatMoments; });
  // The language is read when the panel is made (images, captions) and again at each tap.
  const bool hans = KWLUtility::checkLanguageHans();
  // Simplified Chinese gives type 2 here, any other language 5.
  panel->addItem(hans ? "share_weibo_icon" : "share_facebook_icon", hans ? "微博" : "Facebook",
                 [] { return KWLUtility::checkLanguageHans() ? KWLShareTypeWeibo : KWLShareTypeFacebook; });
  // The same choice for the fourth item: type 3 or 6.
  panel->addItem(hans ? "share_wechat_icon" : "share_twritter_icon", hans ? "微信好友" : "Twitter",
                 [] { return KWLUtility::checkLanguageHans() ? KWLShareTypeWechatFriends : KWLShareTypeTwitter; });
  return panel;
}
