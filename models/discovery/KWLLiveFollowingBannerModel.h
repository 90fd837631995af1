#pragma once
// One promotional banner of the feeds: its picture, its action (a web page in the app, an
// app link, the system browser or a QR-code poster) with the action's URL, the page or
// poster title, the poster's background and the share texts. Built from a banner
// dictionary of the key-value settings by its key table. Main queue.
#include <memory>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLShareKvs;

class KWLLiveFollowingBannerModel : public KWLBaseModel {
 public:
  enum ActionType : unsigned {
    kWebView = 1,  // "open_url_in_webview"
    kInApp = 2,    // "open_url_in_app"
    kBrowser = 3,  // "open_url_in_browser"
    kQRCode = 4,   // "share_qrcode"
    kOther = 5,    // any other action, or none
  };

  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::string>, bannerImageURL)   // "banner_image_url"
  KWL_READONLY_PROPERTY(std::optional<std::string>, bannerActionStr)  // "action"
  KWL_READONLY_PROPERTY(std::optional<std::string>, bannerActionURL)  // "url"
  KWL_READONLY_PROPERTY(std::optional<std::string>, bannerBody)       // "body"
  KWL_READONLY_PROPERTY(std::optional<std::string>, imageURL)         // "image_url"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLShareKvs>, shareKvs)       // "sharing"

 public:
  ActionType bannerActionType() const;
};
