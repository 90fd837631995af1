#pragma once
// The viewer's live screen, opened by a broadcast or its identifier and the list it may
// swipe through (loop type). The playback itself comes with the player's own screens;
// this screen knows its broadcast and closes through the root tab bar. Main queue.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/ui/KWLBaseViewController.h"

class KWLBroadcast;

// Posted (no object) at the player's first close in a launch while the server's rating
// switch is on.
inline constexpr const char* KWLGoThumbUpUsNotification = "KWLGoThumbUpUsNotification";
// The user-defaults switch of the rating prompt (from the server's key-value settings).
inline constexpr const char* KWLThumbUpUsEnableKey = "KWLThumbUpUsEnableKey";

class KWLPlayerViewController : public KWLBaseViewController {
 public:
  KWLPlayerViewController(std::shared_ptr<KWLBroadcast> broadcast, unsigned long loopType);
  KWLPlayerViewController(std::int64_t broadcastID, unsigned long loopType);

  const std::shared_ptr<KWLBroadcast>& broadcast() const { return broadcast_; }
  // The broadcast's identifier (the one asked for when the broadcast is not read yet).
  std::optional<std::int64_t> broadcastID() const;
  unsigned long loopType() const { return loopType_; }

  // Leaves the screen: the rating notice at the first close of a launch, then the tab bar
  // dismisses what it presents.
  void close();

  void viewDidLoad() override;

 private:
  std::shared_ptr<KWLBroadcast> broadcast_;
  std::optional<std::int64_t> requestedID_;
  unsigned long loopType_ = 0;
};
