/*
 * Orders the start, append and finish of a movie writer with a lock that can be taken only in a
 * given state: 0 before startEncoding and after finishing, 1 between them. startEncoding moves 0
 * to 1, appendSample takes and gives back 1, and finishing returns to 0 before the writer's
 * closing work is queued. locked_ and condition_ hold that state, and stateMutex_ guards just
 * these two.
 */
#include "streaming/encoders/RTEncoder.h"

#include "platform/foundation/Json.h"

#include <cstdio>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Value.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/SampleBuffer.h"

RTEncoder::RTEncoder(const std::string& filename, const nlohmann::json& videoSettings,
                     const nlohmann::json& audioSettings)
    : path_(foundation::joinPath(foundation::DataRoot::shared().documents(), filename)) {
  media::VideoOutputSettings v;
  v.width = static_cast<int>(foundation::integerAt(videoSettings, RT_Video_Width_Key).value_or(0));
  v.height = static_cast<int>(foundation::integerAt(videoSettings, RT_Video_Height_Key).value_or(0));
  v.averageBitRate = foundation::integerAt(videoSettings, RT_Video_Average_Bitrate_Key).value_or(0);
  v.maxKeyFrameInterval = static_cast<int>(foundation::integerAt(videoSettings, RT_Video_Max_KeyFrame_Interval_Key).value_or(0));
  v.profileLevel = foundation::textAt(videoSettings, RT_Video_Profile_Level_Key).value_or("");
  media::AudioOutputSettings a;
  a.sampleRate = foundation::numberAt(audioSettings, RT_Audio_Sample_Rate_Key).value_or(44100.0);
  a.channels = 1;
  a.bitRate = 64000;  // the settings' audio bit rate is not read
  video_ = media::AssetWriterInput::video(v);
  audio_ = media::AssetWriterInput::audio(a);
  video_->setExpectsMediaDataInRealTime(true);
  audio_->setExpectsMediaDataInRealTime(true);
}

RTEncoder::~RTEncoder() {
  // Waiting for state 1 could block forever when nothing was started, so the lock is only tried.
  if (tryLockWhenCondition(1)) {
    // Writing started and was not finished: finish in the background, without waiting.
    if (writer_) {
      audio_->markAsFinished();
      video_->markAsFinished();
      // The block holds its own reference, which keeps the writer alive after this object is gone.
      foundation::globalQueue().async([writer = writer_] { writer->finishWriting({}); });
    }
    unlockWithCondition(0);
  }
  std::remove(path_.c_str());
}

void RTEncoder::lockWhenCondition(int condition) {
  std::unique_lock lock(stateMutex_);
  stateCond_.wait(lock, [&] { return !locked_ && condition_ == condition; });
  locked_ = true;
}

bool RTEncoder::tryLockWhenCondition(int condition) {
  std::lock_guard lock(stateMutex_);
  if (locked_ || condition_ != condition) return false;
  locked_ = true;
  return true;
}

void RTEncoder::unlockWithCondition(int condition) {
  {
    std::lock_guard lock(stateMutex_);
    locked_ = false;
    condition_ = condition;
  }
  // Waiters may want different states; waking a single one could pick a thread that must go on
  // waiting while the right one sleeps.
  stateCond_.notify_all();
}

void RTEncoder::startEncoding() {
  lockWhenCondition(0);
  std::remove(path_.c_str());
  auto created = media::AssetWriter::create(path_, "mov");
  if (created) {
    writer_ = created.value();
    writer_->setShouldOptimizeForNetworkUse(true);
    writer_->addInput(video_);
    writer_->addInput(audio_);
    writer_->startWriting();  // a failed writer simply refuses samples
  }
  start_ = true;
  // State 1 is set even when no writer was made; otherwise appendSample and finishing would wait
  // forever.
  unlockWithCondition(1);
}

void RTEncoder::appendSample(const media::SampleBuffer& sample, bool isAudio) {
  if (!sample.dataReady) return;
  lockWhenCondition(1);
  if (writer_) {
    if (start_) {
      // The session starts at the first sample's own time: 5000000 if that is its stamp, not zero.
      start_ = false;
      writer_->startSessionAtSourceTime(sample.presentationTimeUs);
    }
    auto& input = isAudio ? audio_ : video_;
    // A busy input loses the sample instead of holding up the caller.
    if (input->isReadyForMoreMediaData()) input->appendSampleBuffer(sample);
  }
  unlockWithCondition(1);
}

void RTEncoder::finishEncodingWithCompletionHandler(std::function<void()> handler) {
  lockWhenCondition(1);
  audio_->markAsFinished();
  video_->markAsFinished();
  // The copy stays valid for the queued block even if startEncoding replaces writer_ once state 0
  // is set.
  auto writer = writer_;
  unlockWithCondition(0);
  foundation::globalQueue().async([writer, handler = std::move(handler)]() mutable {
    if (!writer) {
      if (handler) handler();
      return;
    }
    writer->finishWriting(std::move(handler));
  });
}
