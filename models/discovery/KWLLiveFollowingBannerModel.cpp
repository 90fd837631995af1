/*
 * Binds the banner's fields to their JSON keys and turns the stored action text into a number that
 * screens can switch on. The number is worked out from the text on each call and is not kept, so
 * the two can't drift apart.
 */
#include "models/discovery/KWLLiveFollowingBannerModel.h"

#include "models/base/KWLModelTable.h"
#include "models/sharing/KWLShareKvs.h"

const KWLModelTable& KWLLiveFollowingBannerModel::modelTable() const {
  // The lambda runs once, on the first call; the static keeps the returned reference valid after
  // the method ends.
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLLiveFollowingBannerModel::bannerImageURL_>("bannerImageURL", "banner_image_url")
        .map<&KWLLiveFollowingBannerModel::bannerActionStr_>("bannerActionStr", "action")
        .map<&KWLLiveFollowingBannerModel::bannerActionURL_>("bannerActionURL", "url")
        .map<&KWLLiveFollowingBannerModel::bannerBody_>("bannerBody", "body")
        .map<&KWLLiveFollowingBannerModel::imageURL_>("imageURL", "image_url")
        .map<&KWLLiveFollowingBannerModel::shareKvs_>("shareKvs", "sharing");
    return t;
  }();
  return table;
}

// Texts are compared whole and case-sensitively, so "Share_QRCode" falls through to kOther.
KWLLiveFollowingBannerModel::ActionType KWLLiveFollowingBannerModel::bannerActionType() const {
  const std::string action = bannerActionStr_.value_or("");
  if (action == "open_url_in_webview") return kWebView;
  if (action == "open_url_in_app") return kInApp;
  if (action == "share_qrcode") return kQRCode;
  if (action == "open_url_in_browser") return kBrowser;
  return kOther;
}
