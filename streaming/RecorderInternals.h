// What the recorder's sources share: its log name, the sizes of its waiting lines and small
// helpers over the publisher and the application. Private to streaming/Recorder*.cpp.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/foundation/DispatchQueue.h"
#include "platform/media/gl/GPUInput.h"
#include "platform/ui/Application.h"
#include "streaming/publisher/FlvRtmpPublisher.h"
#include "streaming/publisher/Publisher.h"

namespace recorder_internals {

inline constexpr const char* kLog = "Recorder";
inline constexpr std::int32_t kMaxWaitingUnits = 50;
inline constexpr std::int32_t kMaxLostInARow = 60;
// A start whose connection failed tries again after these pauses, doubling from the first
// to the bound, so that a server back from a restart has the stream within about 2 s.
inline constexpr std::chrono::milliseconds kReconnectPauseFirst{250};
inline constexpr std::chrono::milliseconds kReconnectPauseMax{2000};

// The preview's turn for the status bar's orientation and the camera in use. The preview
// shows the framebuffer's rows bottom row first, so each portrait turn is the one that reads
// right through that flip: the rear picture upright, the front one upright and mirrored
// like a looking-glass (plain left and right-and-vertical-flip turns showed the rear picture
// upside down and the front one unmirrored).
inline media::GPURotationMode previewRotation(std::int64_t orientation, bool front) {
  using R = media::GPURotationMode;
  if (front) {
    switch (orientation) {
      case 1: return R::RotateLeft;
      case 2: return R::Rotate180;
      case 4: return R::FlipVertical;
      default: return R::FlipHorizontal;
    }
  }
  switch (orientation) {
    case 1: return R::RotateRightFlipHorizontal;
    case 4: return R::Rotate180;
    default: return R::NoRotation;
  }
}

inline bool publisherConnected() {
  bool connected = false;
  publisher_inspect([&](FlvRtmpPublisher* p) { connected = p && p->isConnected(); });
  return connected;
}

inline void setIdleTimerDisabled(bool disabled) {
  foundation::mainQueue().async([disabled] { ui::Application::shared().setIdleTimerDisabled(disabled); });
}

}  // namespace recorder_internals
