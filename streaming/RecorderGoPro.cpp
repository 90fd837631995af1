// The recorder's GoPro hand-over: the external camera's parameter sets, encoded and decoded frames
// in place of the built-in camera's.
#include "streaming/Recorder.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/CaptureAudioDataOutput.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/gl/GPUInput.h"
#include "platform/media/gl/GPUProcessingContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Geometry.h"
#include "streaming/KWLRecorderStatisticsCallback.h"
#include "streaming/KWLRecorderStatisticsServices.h"
#include "streaming/RT_AVPachet.h"
#include "streaming/RecorderInternals.h"
#include "streaming/RecorderPreviewLayer.h"
#include "streaming/VideoSessionManager.h"
#include "streaming/encoders/AACEncoder.h"
#include "streaming/encoders/H264HwEncoderImpl.h"
#include "streaming/encoders/RTEncoder.h"
#include "streaming/filters/CameraFocusManager.h"
#include "streaming/filters/KWLCMSampleBufferUtil.h"
#include "streaming/filters/KWLGPUImageBeautyFilter.h"
#include "streaming/filters/KWLGPUImageChain.h"
#include "streaming/filters/KWLGPUImageRawDataInput.h"
#include "streaming/filters/KWLGPUImageVideoOutput.h"
#include "streaming/publisher/FlvRtmpPublisher.h"
#include "streaming/publisher/KWLRTMPStreamerInterface.h"
#include "streaming/publisher/Publisher.h"
#include "streaming/publisher/RTAdaptiveBitrateManager.h"

using namespace recorder_internals;

// ---- GoPro ----

void Recorder::setUpGoPro(const KWLGoProCameraAddress& address) {
  goProController_ = KWLGoProController::initGoProController(address);
  // shared_from_this() needs the recorder to be owned by a shared_ptr already, so this can't run
  // from its constructor.
  goProController_->setDelegate(std::static_pointer_cast<KWLGoProControllerDelegate>(shared_from_this()));
  // Both answers may come after the recorder is gone. They hold it weakly, so a pending probe
  // neither prolongs its life nor touches a dead object.
  std::weak_ptr<Recorder> weak = weak_from_this();
  goProController_->isGoProLive(
      [weak] {
        auto self = weak.lock();
        if (!self || !self->goProController_) return;
        // The alive flag is set before the report and before startLive(), so code reached from
        // either call already reads true.
        self->goProIsALive_.store(true);
        self->reportGoPro(0);
        self->goProController_->startLive();
      },
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->goProIsALive_.store(false);
        self->reportGoPro(-1);
      });
}

// Passes the parameter sets to the streamer on the processing queue, the same queue that writes
// the encoded units, and does nothing while the GoPro isn't the live source.
void Recorder::gotGoProSpsPps(const std::vector<std::uint8_t>& sps, const std::vector<std::uint8_t>& pps,
                              std::int32_t videoOrientation) {
  if (!goProIsLiving_.load()) return;
  auto pq = processingQueue();
  if (!pq) return;
  auto self = shared_from_this();
  // The caller's vectors may be gone when the block runs, so it owns copies. Building them
  // explicitly, with mutable, keeps them non-const, and data() yields writable pointers.
  pq->async([self, sps = std::vector<std::uint8_t>(sps), pps = std::vector<std::uint8_t>(pps), videoOrientation]() mutable {
    // Tested here rather than before queueing, because streaming can end while the block waits.
    if (self->state_.load() != Streaming || !self->streamer_) return;
    self->streamer_->updateSPSAndPPS(sps.data(), static_cast<std::int32_t>(sps.size()), pps.data(),
                                     static_cast<std::int32_t>(pps.size()), videoOrientation);
  });
}

void Recorder::gotGoProEncodedData(const std::vector<std::uint8_t>& data, bool isKeyFrame, std::uint32_t pts,
                                   std::int32_t width, std::int32_t height) {
  if (!goProIsLiving_.load() || data.empty()) return;
  auto pq = processingQueue();
  if (!pq) return;
  {
    std::lock_guard lock(goProMutex_);
    ++numberOfGoProPackets_;
  }
  auto self = shared_from_this();
  // Taken before queueing, so the time given to the observer includes the wait in the queue.
  const auto arrivedAt = std::chrono::steady_clock::now();
  pq->async([self, data, isKeyFrame, pts, width, height, arrivedAt] {
    if (self->state_.load() != Streaming) return;
    std::int32_t waiting = 0;
    {
      std::lock_guard lock(self->goProMutex_);
      // The old value is read, so the count includes this unit: if three units are counted before
      // the first block runs, the blocks read 3, 2 and 1. The lock is needed because the
      // delivering thread increments while the queue decrements.
      waiting = self->numberOfGoProPackets_--;
    }
    // A backlog sheds only non-key units; a key unit goes through however long the queue is, since
    // later units depend on it.
    if (waiting > kMaxWaitingUnits && !isKeyFrame) return;
    if (isKeyFrame) {
      self->goProAwaitingKeyUnit_.store(false);
    } else if (self->goProAwaitingKeyUnit_.load()) {
      // Until a key unit clears the flag, the others can't be decoded by a receiver, so they are
      // reported as not sent and go no further.
      if (self->videoWriteObserver_) self->videoWriteObserver_({pts, false, true, arrivedAt, data.size(), isKeyFrame});
      return;
    }
    const bool sent = self->streamer_ && self->streamer_->writeVideoData(data.data(), static_cast<std::int32_t>(data.size()),
                                                                         width, height, isKeyFrame, pts);
    if (self->videoWriteObserver_) self->videoWriteObserver_({pts, sent, true, arrivedAt, data.size(), isKeyFrame});
  });
}

// Takes the picture by value and moves it into the block, which saves a second copy of a large
// buffer.
void Recorder::gotGoProDecodedData(std::vector<std::uint8_t> bgra, std::int32_t size, std::int32_t width,
                                   std::int32_t height) {
  auto wq = writingQueue();
  if (!wq) return;
  auto self = shared_from_this();
  wq->async([self, bgra = std::move(bgra), size, width, height] {
    if (!self->goProIsLiving_.load() || self->state_.load() != Streaming) return;
    // The product is widened to 64 bits first: 30000 x 30000 x 4 is 3.6 billion, beyond a 32-bit
    // int. A negative size already fails here, before the next test casts it to unsigned.
    if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height * 4 > size ||
        static_cast<std::size_t>(size) > bgra.size()) {
      return;
    }
    self->rawDataInput_->updateDataFromBytes(bgra.data(), {static_cast<double>(width), static_cast<double>(height)});
    // The camera's pictures come upright: the preview must not keep the turn it was given
    // for the phone camera's sensor.
    if (auto view = self->glkView_) {
      media::GPUProcessingContext::sharedImageProcessingContext().runAsynchronously(
          [view] { view->setInputRotation(media::GPURotationMode::NoRotation, 0); });
    }
    // Decoded pictures arrive without a pts, unlike encoded units, so the chain is run with the
    // invalid-time marker.
    self->rawDataInput_->processDataForTimestamp(media::kGPUInvalidTimeUs);
  });
}

// Acts only on -1, the loss of the camera, and returns the recorder to its own filter chain.
void Recorder::gotGoProState(std::int32_t state) {
  if (state != -1) return;
  goProIsALive_.store(false);
  if (goProIsLiving_.load()) {  // as when switching back
    // Both requests are stored before goProIsLiving_ is cleared, so a thread that sees the GoPro
    // gone finds them already set.
    forceKeyFrame_.store(true);
    dropFrame_.store(true);
  }
  // From here new GoPro data is refused, and decoded pictures still queued are dropped too, as
  // their block tests this flag when it runs.
  goProIsLiving_.store(false);
  if (goProController_) goProController_->setStreamStatus(false);
  removeGPUImageTargets();
  addGPUImageTargetsWithFilter();
  setPreviewFillMode(2);
  reportGoPro(-1);
}
