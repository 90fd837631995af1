#pragma once
// The domestic panel of a broadcast sheet: followers, Moments, and Weibo and WeChat friends in Simplified Chinese, Facebook and Twitter in any other app language. Main thread only.
#include <memory>

#include "sharing/KWLSharePanel.h"

class KWLShareView : public KWLSharePanel {
 public:
  static std::shared_ptr<KWLShareView> shareView();
};
