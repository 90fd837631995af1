#pragma once
// What every live broadcaster test stands on: a synthetic microphone and the default
// cameras in portrait, and the screen's recorder stopped at the end. Main thread.
#include <memory>

#include "platform/media/CaptureDevice.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/Microphone.h"
#include "platform/media/SyntheticMicrophone.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {

inline void setUpLiveStage() {
  media::Microphone::setCurrent(
      std::make_shared<media::SyntheticMicrophone>(44100, 440.0, media::MicrophonePacing::RealTime));
  media::CaptureDevice::setDevices(media::CaptureDevice::defaultDevices());
  media::DeviceOrientation::shared().setInterfaceOrientation(1);
}

// Closes a live screen still open and waits until its recorder has stopped.
template <typename Screen>
void stopLiveScreen(const std::shared_ptr<Screen>& screen) {
  if (!screen || !screen->recorder()) return;
  if (!screen->didExitRecorder()) screen->dismiss();
  pumpUntil([&] { return screen->recorder()->isStoppped(); });
}

}  // namespace kwltest
