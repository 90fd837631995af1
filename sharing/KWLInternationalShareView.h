#pragma once
// The international panel of a share-texts sheet: Facebook and Twitter in every language. Main thread only.
#include <memory>

#include "sharing/KWLSharePanel.h"

class KWLInternationalShareView : public KWLSharePanel {
 public:
  static std::shared_ptr<KWLInternationalShareView> shareView();
};
