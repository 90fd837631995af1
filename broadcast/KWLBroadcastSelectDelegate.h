#pragma once
// The photo-or-live chooser's delegate: type 1 goes live, any other type posts a photo.
// Main queue.
class KWLBroadcastSelectDelegate {
 public:
  virtual ~KWLBroadcastSelectDelegate() = default;
  virtual void showBroadcastSelectVCWithType(long /*type*/) {}
};
