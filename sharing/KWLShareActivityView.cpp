/*
 * Builds an action sheet of share buttons and passes its events on to a delegate. A tapped button
 * goes through kwl_sharePlatformWithType() with the type it was created for, while cancel, index
 * and hide events arrive as the sheet's own callbacks. The delegate is held weakly, so events are
 * dropped once it is gone.
 */
#include "sharing/KWLShareActivityView.h"

#include "app/core/KWLUtility.h"
#include "platform/ui/Image.h"
#include "sharing/KWLButtonView.h"

void KWLShareActivityView::shareWithTitle(const std::string& title, const std::optional<std::string>& additionTitle) {
  // Titles and language are read when the sheet is built; later calls show that same sheet again.
  if (!activityView_) {
    activityView_ = std::make_shared<KWLActivityView>(title, weak_from_this(), KWLUtility::KWLLocalizedString("取消"),
                                                      additionTitle);
    activityView_->setNumberOfButtonPerLine(3);
    // The sheet is owned here and its buttons own these handlers, so they refer back weakly to
    // avoid a cycle. weak_from_this() needs the object to be held by a shared_ptr; otherwise it is
    // empty and taps do nothing.
    std::weak_ptr<KWLShareActivityView> weak = weak_from_this();
    auto add = [&](const char* text, const char* image, KWLShareType type) {
      auto button = std::make_shared<KWLButtonView>(KWLUtility::KWLLocalizedString(text), ui::Color::white(145 / 255.0),
                                                    ui::Image::named(image), [weak, type](KWLButtonView&) {
                                                      if (auto s = weak.lock()) s->kwl_sharePlatformWithType(type);
                                                    });
      activityView_->addButtonView(button);
    };
    if (KWLUtility::checkLanguageHans()) {
      add("新浪微博", "ic_sina", KWLShareTypeWeibo);
      add("微信好友", "ic_wechat", KWLShareTypeWechatFriends);
    } else {
      add("Facebook", "btn-share-fb", KWLShareTypeFacebook);
      add("Twitter", "btn-share-twitter", KWLShareTypeTwitter);
    }
    add("微信朋友圈", "ic_moment", KWLShareTypeWechatMoments);
    activityView_->setBgColor(ui::Color::white(1, 0.95));
  }
  activityView_->show();
}

void KWLShareActivityView::kwl_sharePlatformWithType(KWLShareType type) {
  if (auto d = shareViewDelegate_.lock()) d->sharePlatformWithType(type);
}

void KWLShareActivityView::activityViewCancel(KWLActivityView&) {
  if (auto d = shareViewDelegate_.lock()) d->shareActivityViewCancel(*this);
}

void KWLShareActivityView::activityViewClickedButtonAtIndex(KWLActivityView&, long index) {
  if (auto d = shareViewDelegate_.lock()) d->shareActivityViewClickedButtonAtIndex(*this, index);
}

void KWLShareActivityView::activityViewDidHide(KWLActivityView&) {
  if (auto d = shareViewDelegate_.lock()) d->shareActivityViewDidHide(*this);
}
