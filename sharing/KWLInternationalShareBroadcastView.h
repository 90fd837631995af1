#pragma once
// The international panel of a broadcast sheet: followers, Facebook and Twitter in every language. Main thread only.
#include <memory>

#include "sharing/KWLSharePanel.h"

class KWLInternationalShareBroadcastView : public KWLSharePanel {
 public:
  static std::shared_ptr<KWLInternationalShareBroadcastView> shareView();
};
