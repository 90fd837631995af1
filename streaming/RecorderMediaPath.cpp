// The recorder's frame routing: captured samples through the filter chain to the encoders, encoded
// data to the publisher.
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
#include "platform/media/CPUBeautyFilter.h"
#include "platform/media/CaptureAudioDataOutput.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/PixelBufferPool.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/gl/GPUInput.h"
#include "platform/media/gl/GPUProcessingContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Geometry.h"
#include "streaming/KWLAssetWriter.h"
#include "streaming/KWLFileWriter.h"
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

// ---- media path ----

void Recorder::captureSample(std::shared_ptr<media::SampleBuffer> sample) {
  // Called by the capture for both kinds of sample, this only sorts and hands on. A video frame
  // goes to the preview at once and then waits for the writing queue, while an audio sample
  // matters only to the readiness check.
  auto wq = writingQueue();
  if (!wq || !sample) return;
  std::weak_ptr<Recorder> weak = weak_from_this();
  const bool video = sample->kind == media::SampleBuffer::Kind::Video;
  if (video) {
    // The preview is served before the waiting limit is applied, so a frame the encoders have no
    // room for is still shown.
    if (auto layer = framePreview_.load()) layer->enqueueFrame(sample->pixelBuffer);
  }
  // At most one camera frame waits for the writing queue. fetch_add returns the count before the
  // addition: with one frame waiting it returns 1, the count goes to 2 and straight back to 1, and
  // the new frame is dropped. Audio samples are not counted.
  if (video && waitingCameraFrames_.fetch_add(1) >= 1) {
    waitingCameraFrames_.fetch_sub(1);
    return;
  }
  wq->async([weak, sample = std::move(sample), video] {
    auto self = weak.lock();
    if (!self) return;
    // The place is given back when the task begins, not when it ends, so the next frame can
    // already wait while this one is filtered and encoded.
    if (video) self->waitingCameraFrames_.fetch_sub(1);
    const auto state = self->state_.load();
    if (video) {
      if (state == Streaming && !self->goProIsLiving_.load()) {
        // The arrival has to be noted before the upload, because encodeFilteredSample may run
        // inside uploadCameraSample and looks the time up by this timestamp.
        self->noteArrival(sample->presentationTimeUs);
        self->uploadCameraSample(*sample);
        if (auto movie = self->savingAssetWriter()) movie->writeSampleBuffer(*sample);
      }
      return;
    }
    // One microphone sample is enough. It moves the state to FinishingReadiness, so audio samples
    // handled after it return here.
    if (state != AwaitingMicrophone || !self->rtEncoder_) return;
    self->rtEncoder_->appendSample(*sample, true);
    self->state_.store(FinishingReadiness);
    self->rtEncoder_->finishEncodingWithCompletionHandler([weak] {
      auto recorder = weak.lock();
      if (!recorder) return;
      // The state is Stopped before the report goes out, so a listener that changes settings in
      // answer to the report is not refused.
      recorder->state_.store(Stopped);
      foundation::mainQueue().async([weak] {
        if (auto r = weak.lock()) r->report(2, "Streamer is ready.");
      });
    });
  });
}

// Runs on the writing queue. With a processor filter and a chain of the filtering shape, the
// picture is filtered first and encoded at the end of this method. Otherwise it is only given to
// the chain, and encoding starts from dataOutput.
void Recorder::uploadCameraSample(const media::SampleBuffer& sample) {
  auto picture = sample.pixelBuffer;
  if (!picture || !rawDataInput_) return;  // a recorder without the GPU chain encodes no video
  // The filter on the processor: the filtered picture goes to the preview through the chain
  // (input -> preview) and on to the crop and the encoders from here.
  std::shared_ptr<media::SampleBuffer> filtered;
  if (cpuFilter_) {
    bool withFilter = false;
    {
      // The lock covers only the look at the chain's shape. Filtering happens after it is
      // released, so a change of chain need not wait for a whole picture.
      std::lock_guard lock(chainMutex_);
      withFilter = chain_ && chain_->shape() == KWLGPUImageChain::Shape::WithFilter;
    }
    if (withFilter) {
      // The buffers of a pool have one size, so a camera picture of another width or height needs
      // a new pool.
      if (!cpuFiltered_ || cpuFiltered_->width() != picture->width() || cpuFiltered_->height() != picture->height()) {
        cpuFiltered_ = std::make_unique<media::PixelBufferPool>(picture->width(), picture->height());
      }
      auto out = cpuFiltered_->create();
      if (!out || !cpuFilter_->filter(*picture, *out)) return;
      // The filtered sample keeps the camera's timestamp, which is the key to its arrival time in
      // encodeFilteredSample.
      filtered = media::SampleBuffer::video(out, sample.presentationTimeUs);
      picture = std::move(out);
    }
  }
  rawDataInput_->updateDataFromBytes(picture->baseAddress(), {static_cast<double>(picture->width()),
                                                              static_cast<double>(picture->height())},
                                     picture->bytesPerRow());
  if (glkView_) {
    // The turn is worked out again for each picture, so a change of status bar orientation or of
    // camera takes effect with the next one.
    const auto rotation = previewRotation(media::DeviceOrientation::shared().interfaceOrientation(), needMirror());
    auto view = glkView_;
    media::GPUProcessingContext::sharedImageProcessingContext().runAsynchronously(
        [view, rotation] { view->setInputRotation(rotation, 0); });
  }
  rawDataInput_->processDataForTimestamp(sample.presentationTimeUs);
  if (filtered) encodeFilteredSample(*filtered);
}

// Entry for pictures that come out of the filter chain. It applies the same limit of one waiting
// picture as captureSample, with a counter of its own, and encodes on the writing queue.
void Recorder::dataOutput(std::shared_ptr<media::SampleBuffer> sample) {
  auto wq = writingQueue();
  if (!wq || !sample) return;
  if (waitingFilteredFrames_.fetch_add(1) >= 1) {
    waitingFilteredFrames_.fetch_sub(1);
    return;
  }
  std::weak_ptr<Recorder> weak = weak_from_this();
  wq->async([weak, sample = std::move(sample)] {
    auto self = weak.lock();
    if (!self) return;
    self->waitingFilteredFrames_.fetch_sub(1);
    self->encodeFilteredSample(*sample);
  });
}

// Pictures filtered on the processor and pictures from dataOutput meet here, both on the writing
// queue. The method picks the crop and the encoder, asks for a key frame where one is needed, and
// queues the arrival time before it hands the picture over.
void Recorder::encodeFilteredSample(const media::SampleBuffer& sample) {
  std::shared_ptr<media::SampleBuffer> cropped;
  H264HwEncoderImpl* encoder = nullptr;
  // With landscape supported, orientations 1 and 2 use the portrait encoder and the others the
  // landscape one. Without it, pictures go to the portrait encoder.
  if (supportLanscape_) {
    const auto orientation = currentInterfaceOrientation_.load();
    cropped = KWLCMSampleBufferUtil::cropSampleBufferWithCGImageAndOrientation(sample, orientation,
                                                                              theVideoSize_.load(), needMirror());
    encoder = (orientation == 1 || orientation == 2) ? h264HwEncoderPortrait_.get() : h264HwEncoderLandscape_.get();
  } else {
    cropped = KWLCMSampleBufferUtil::cropSampleBufferWithCGImage(sample);
    encoder = h264HwEncoderPortrait_.get();
  }
  if (!encoder || !cropped) return;
  // A turn hands the stream to the other encoder, whose last pictures belong to a stretch
  // of the stream that another size has since followed: it takes the stream up with a key
  // frame, like the camera after the GoPro, and whatever it still delivers from before
  // (a picture it held back) is dropped.
  const bool turned = lastEncoder_ && encoder != lastEncoder_;
  // The first picture finds lastEncoder_ null and so does not count as a turn.
  lastEncoder_ = encoder;
  // Slot 1 belongs to the landscape encoder and slot 0 to the portrait one, as in gotEncodedData.
  // Going from orientation 1 to 3 sets slot 1. The flag is raised before the picture is encoded,
  // so no unit from the new stretch can get ahead of it.
  if (turned) turnAwaitingKey_[encoder == h264HwEncoderLandscape_.get() ? 1 : 0].store(true);
  // The exchange stands first so that a pending request is used up even on a turn. One key frame
  // then answers both.
  if (forceKeyFrame_.exchange(false) || turned) encoder->forceKeyFrame();
  {
    std::lock_guard lock(arrivalMutex_);
    auto at = arrivals_.find(sample.presentationTimeUs);
    auto& fifo = encodingArrivals_[encoder == h264HwEncoderLandscape_.get() ? 1 : 0];
    // Each picture given to an encoder puts one entry in that encoder's queue, before encoding, so
    // takeArrival can pair them by order alone. If no arrival is known, the present time fills the
    // place and keeps the order intact.
    fifo.push_back(at == arrivals_.end() ? std::chrono::steady_clock::now() : at->second);
    if (fifo.size() > 256) fifo.pop_front();
    // Older arrivals go too, since they belong to frames dropped on the way. With 100, 133 and 166
    // noted, a picture of 133 removes 100 and 133 and leaves 166.
    if (at != arrivals_.end()) arrivals_.erase(arrivals_.begin(), std::next(at));
  }
  encoder->encodeSampleBuffer(*cropped);
}

// Remembers when a camera frame came in, under its timestamp. The limit of 64 keeps frames that
// never reach an encoder from piling up, and the earliest timestamps go first.
void Recorder::noteArrival(std::int64_t presentationTimeUs) {
  std::lock_guard lock(arrivalMutex_);
  arrivals_[presentationTimeUs] = std::chrono::steady_clock::now();
  while (arrivals_.size() > 64) arrivals_.erase(arrivals_.begin());
}

// Gives the arrival of the oldest picture still in this encoder's queue, which relies on units
// being delivered in the order the pictures went in. An empty queue yields the present time, so
// the measured delay is near zero.
std::chrono::steady_clock::time_point Recorder::takeArrival(std::int32_t videoOrientation) {
  std::lock_guard lock(arrivalMutex_);
  auto& fifo = encodingArrivals_[videoOrientation == 1 ? 1 : 0];
  if (fifo.empty()) return std::chrono::steady_clock::now();
  const auto at = fifo.front();
  fifo.pop_front();
  return at;
}

// Called on a thread of its own by gotSpsPps and getExtradata. The lock keeps two such threads
// from each making an encoder.
void Recorder::startTheAudioEncoder() {
  std::lock_guard lock(aacMutex_);
  // A start that comes after the stop began (the starting thread was slow) would leave the
  // audio running.
  if (state_.load() != Streaming) return;
  if (!aacEncoder_) {
    aacEncoder_ = std::make_shared<AACEncoder>(theAudioRate_.load());
    // Mute and delegate are set before the encoder starts, so its first packets already obey the
    // mute setting and have somewhere to go.
    aacEncoder_->mute(muteSound_.load());
    aacEncoder_->setDelegate(std::static_pointer_cast<AACEncoderDelegate>(shared_from_this()));
  }
  aacEncoder_->start();
}

// Parameter sets take the same queue as the encoded pictures, so they are handed to the streamer
// in turn with the units around them.
void Recorder::gotSpsPps(const std::uint8_t* sps, std::int32_t spsLength, const std::uint8_t* pps,
                         std::int32_t ppsLength, std::int32_t videoOrientation) {
  // Both flags are false only until the first pair is noted below. A landscape pair that follows a
  // portrait one therefore does not start the audio again.
  if (!portraitParameterSets_.load() && !landscapeParameterSets_.load() && state_.load() == Streaming) {
    // The first parameter sets of a start start the audio, off the encoder's thread. (Not
    // those an encoder drains while stopping: they would leave the audio running after
    // the stop.)
    std::thread([self = shared_from_this()] { self->startTheAudioEncoder(); }).detach();
  }
  if (goProIsLiving_.load() || !sps || !pps || spsLength <= 0 || ppsLength <= 0) return;
  auto pq = processingQueue();
  if (!pq) return;
  // The task runs after this call has returned, when the encoder's pointers may no longer hold, so
  // it gets its own copies.
  std::vector<std::uint8_t> spsCopy(sps, sps + spsLength), ppsCopy(pps, pps + ppsLength);
  (videoOrientation == 1 ? landscapeParameterSets_ : portraitParameterSets_).store(true);
  auto self = shared_from_this();
  pq->async([self, spsCopy = std::move(spsCopy), ppsCopy = std::move(ppsCopy), videoOrientation]() mutable {
    // The state is read again here because a stop may have come while the task was waiting.
    if (self->state_.load() != Streaming || !self->streamer_) return;
    self->streamer_->updateSPSAndPPS(spsCopy.data(), static_cast<std::int32_t>(spsCopy.size()), ppsCopy.data(),
                                     static_cast<std::int32_t>(ppsCopy.size()), videoOrientation);
    if (auto file = self->savingFileWriter()) {
      // The sets arrive without start codes and the file needs them as separators. An SPS of 10
      // bytes and a PPS of 4 are written as 4 + 10 + 4 + 4 = 22 bytes.
      static constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};
      for (const auto* set : {&spsCopy, &ppsCopy}) {
        file->writeFile(kStartCode, 4);
        file->writeFile(set->data(), static_cast<std::int32_t>(set->size()));
      }
    }
  });
}

// Takes one access unit from an encoder, copies it, and leaves the choice between sending and
// dropping to the processing queue.
void Recorder::gotEncodedData(const std::uint8_t* data, std::int32_t size, bool isKeyFrame, std::uint32_t pts,
                              std::int32_t videoOrientation) {
  if (goProIsLiving_.load() || !data || size <= 0) return;
  auto pq = processingQueue();
  if (!pq) return;
  // The arrival is taken before the SEI check, because a unit that is not sent has used up a
  // picture too. Taking it later would pair each following unit with the wrong time.
  const auto capturedAt = takeArrival(videoOrientation);
  // An access unit that opens with SEI is not sent, and not counted.
  if (size > 4 && (data[4] & 0x1F) == 6) return;
  std::vector<std::uint8_t> unit(data, data + size);
  {
    std::lock_guard lock(videoMutex_);
    ++numberOfVideoPackets_;
  }
  auto self = shared_from_this();
  pq->async([self, unit = std::move(unit), isKeyFrame, pts, videoOrientation, capturedAt] {
    if (self->state_.load() != Streaming) return;
    auto stats = self->statistics();
    if (stats) stats->increaseVideoPacket();
    {
      std::lock_guard lock(self->videoMutex_);
      // The count still includes this unit: at 50 nothing happens, at 51 dropping begins.
      if (self->numberOfVideoPackets_ > kMaxWaitingUnits) self->dropFrame_.store(true);
      --self->numberOfVideoPackets_;
    }
    // This follows the backlog check, so a key frame goes out even when too many units wait. It
    // needs no earlier picture to decode, whereas the units after a dropped one do, which is why
    // dropping lasts until here.
    if (isKeyFrame) self->dropFrame_.store(false);
    auto& awaitingKey = self->turnAwaitingKey_[videoOrientation == 1 ? 1 : 0];
    if (isKeyFrame) awaitingKey.store(false);
    if (self->dropFrame_.load() || awaitingKey.load()) {
      if (stats) stats->increaseDropFrame();
      if (self->videoWriteObserver_) self->videoWriteObserver_({pts, false, false, capturedAt, unit.size(), isKeyFrame});
      return;
    }
    const bool landscape = videoOrientation == 1;
    const int width = landscape ? self->encodedHeight_ : self->encodedWidth_;
    const int height = landscape ? self->encodedWidth_ : self->encodedHeight_;
    // Without a streamer the unit counts as not sent, and afterWrite adds it to the losses.
    const bool sent = self->streamer_ && self->streamer_->writeVideoData(unit.data(), static_cast<std::int32_t>(unit.size()),
                                                                         width, height, isKeyFrame, pts);
    self->afterWrite(sent, static_cast<std::int64_t>(unit.size()), 1);
    // The file gets units whose sending failed as well, but not those dropped above.
    if (auto file = self->savingFileWriter()) file->writeFile(unit.data(), static_cast<std::int32_t>(unit.size()));
    if (self->videoWriteObserver_) self->videoWriteObserver_({pts, sent, false, capturedAt, unit.size(), isKeyFrame});
  });
}

void Recorder::setFileWriter(std::shared_ptr<KWLFileWriter> writer) {
  std::lock_guard lock(savingMutex_);
  fileWriter_ = std::move(writer);
}

void Recorder::setAssetWriter(std::shared_ptr<KWLAssetWriter> writer) {
  std::lock_guard lock(savingMutex_);
  assetWriter_ = std::move(writer);
}

// Returns null when saving is off or no writer is set. The caller gets its own shared pointer, so
// a writer replaced during a write stays alive until that write ends.
std::shared_ptr<KWLFileWriter> Recorder::savingFileWriter() const {
  if (!saveEncodedStream_.load()) return nullptr;
  std::lock_guard lock(savingMutex_);
  return fileWriter_;
}

std::shared_ptr<KWLAssetWriter> Recorder::savingAssetWriter() const {
  if (!saveMovie_.load()) return nullptr;
  std::lock_guard lock(savingMutex_);
  return assetWriter_;
}

// The payload must be released by hand, so each way out after the null check does so, including
// when the stream has stopped before the packet's turn.
void Recorder::encodedAudioInPacket(std::shared_ptr<RT_AVPachet> packet, std::uint32_t timestamp) {
  if (!packet) return;
  auto pq = processingQueue();
  if (!pq) {
    packet->releasePayload();
    return;
  }
  auto self = shared_from_this();
  pq->async([self, packet = std::move(packet), timestamp] {
    if (self->state_.load() != Streaming || !self->streamer_) {
      packet->releasePayload();
      return;
    }
    // The size is read while the payload is still there, since afterWrite needs it after the
    // release.
    const std::int64_t size = packet->size();
    const bool sent = self->streamer_->writeAudioPacket(packet.get(), nullptr, nullptr, timestamp);
    packet->releasePayload();
    self->afterWrite(sent, size, 0);
  });
}

// Books the result of each write, with dataType 1 for video and 0 for audio. One counter holds
// losses in a row and the other the total: three losses, a success and one more loss leave 1 and
// 4.
void Recorder::afterWrite(bool sent, std::int64_t size, std::uint64_t dataType) {
  if (sent) {
    lostPackets_.store(0);
    connectionSeen_.store(true);
  } else {
    lostPackets_.fetch_add(1);
    totalLostPackets_.fetch_add(1);
  }
  if (auto stats = statistics()) {
    stats->updateLostPacket(totalLostPackets_.load(), lostPackets_.load());
    if (sent) stats->updateSendPacket(size, dataType);
  }
  if (sent) return;
  // A connection that carried this start's media and is now closed: the server went away.
  if (connectionSeen_.load() && !publisherConnected()) {
    connectionBroken();
  } else if (lostPackets_.load() > kMaxLostInARow && state_.load() == Streaming) {
    // The connection is still open or never carried anything, yet nothing gets through. The 61st
    // loss in a row ends the stream, as 60 is not yet over the bound.
    stop();
  }
}

void Recorder::connectionBroken() {
  // Later failed writes find the flag already set, so the break is reported once. With the
  // internet gone, reachabilityChanged has given the reason and stopped the stream itself.
  if (brokenReported_.exchange(true) || noInternet_.load()) return;
  foundation::logWarning(kLog, "the server closed the connection");
  report(8, "No server connection.");
  stop();
}

// Status 0 means no network. Other values only clear the flag, and the stream is not started again
// from here.
void Recorder::reachabilityChanged(int status) {
  reachabilityStatus_.store(status);
  if (status == 0) {
    report(7, "No internet connection.");
    // Set before the stop, so that writes failing while the stream winds down are not reported as
    // a broken server connection.
    noInternet_.store(true);
    stop();
  } else {
    noInternet_.store(false);
  }
}
