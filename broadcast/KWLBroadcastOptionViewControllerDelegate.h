#pragma once
// What the pre-broadcast options hand to the live screen. Main queue.
#include "platform/foundation/Value.h"

class KWLBroadcastOptionViewController;

class KWLBroadcastOptionViewControllerDelegate {
 public:
  virtual ~KWLBroadcastOptionViewControllerDelegate() = default;
  virtual void broadcastOptionVC(KWLBroadcastOptionViewController& options, const foundation::Value& parameters,
                                 unsigned shareType) = 0;
  virtual void broadcastOptionVCSwitchCamera(KWLBroadcastOptionViewController& options, bool front) = 0;
};
