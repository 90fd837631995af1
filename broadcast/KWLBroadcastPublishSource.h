#pragma once
// What the broadcaster's view model reads from the live screen that owns the recorder:
// whether the recorder is running, and the publish statistics that go with each ping.
// Main queue only.
#include "platform/foundation/Value.h"

class KWLBroadcastPublishSource {
 public:
  virtual ~KWLBroadcastPublishSource() = default;
  // The recorder exists and is not stopped.
  virtual bool isRecorderActive() const = 0;
  // The statistics' key-values for a ping; an empty object without statistics.
  virtual foundation::Value recorderKeyValues() = 0;
  // Starts the statistics' collection (after the server start).
  virtual void startCollectInfo() = 0;
};
