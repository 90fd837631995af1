#pragma once
// The domestic panel of a share-texts sheet (profile, profile card, web page, banner): Moments, and Weibo and WeChat friends in Simplified Chinese, Facebook and Twitter in any other app language. Main thread only.
#include <memory>

#include "sharing/KWLSharePanel.h"

class KWLShareProfileInformationView : public KWLSharePanel {
 public:
  static std::shared_ptr<KWLShareProfileInformationView> shareProfileInformationView();
};
