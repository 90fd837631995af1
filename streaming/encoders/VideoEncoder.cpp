/*
 * Prepares a movie writer up front but starts it on the first ready sample, then feeds it until
 * the finish. encodeFrame and finishWithCompletionHandler go by the writer's status instead of
 * keeping a state of their own. pathMutex_ covers just the path; the writer and its input are used
 * without a lock here.
 */
#include "streaming/encoders/VideoEncoder.h"

#include <cstdio>

#include "platform/foundation/Log.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/SampleBuffer.h"

std::shared_ptr<VideoEncoder> VideoEncoder::encoderForPath(const std::string& path, std::int64_t width,
                                                           std::int64_t height, std::uint64_t bitrate,
                                                           const std::string& videoProfile,
                                                           std::int64_t keyFrameInterval) {
  std::shared_ptr<VideoEncoder> e(new VideoEncoder());
  e->path_ = path;
  e->bitrate_ = bitrate;
  std::remove(path.c_str());
  auto writer = media::AssetWriter::create(path, "mov");
  if (!writer) {
    foundation::logError("VideoEncoder", "cannot make a movie writer");
    return e;
  }
  media::VideoOutputSettings settings;
  settings.width = static_cast<int>(width);
  settings.height = static_cast<int>(height);
  settings.averageBitRate = static_cast<std::int64_t>(bitrate);
  settings.profileLevel = videoProfile;
  settings.maxKeyFrameInterval = static_cast<int>(keyFrameInterval);
  settings.scalingMode = media::VideoScalingMode::ResizeAspectFill;
  auto input = media::AssetWriterInput::video(settings);
  input->setExpectsMediaDataInRealTime(true);
  // writer_ and writerInput_ are stored together, after the input was added, so a non-null writer_
  // means that writerInput_ can be used too.
  if (!(*writer)->canAddInput(*input)) return e;
  (*writer)->addInput(input);
  e->writer_ = *writer;
  e->writerInput_ = input;
  return e;
}

bool VideoEncoder::encodeFrame(const media::SampleBuffer& sample) {
  if (!sample.dataReady) return true;
  if (!writer_) return false;
  // Unknown means not yet started. The first sample's time becomes the session start, so the movie
  // does not open with a gap.
  if (writer_->status() == media::AssetWriterStatus::Unknown) {
    writer_->startWriting();
    writer_->startSessionAtSourceTime(sample.presentationTimeUs);
  }
  // Checked after the start, so a writer that fails on starting refuses the sample in the same
  // call.
  if (writer_->status() == media::AssetWriterStatus::Failed) return false;
  if (writerInput_->isReadyForMoreMediaData()) writerInput_->appendSampleBuffer(sample);
  return true;
}

void VideoEncoder::finishWithCompletionHandler(std::function<void()> handler) {
  // A writer that never got a ready sample is still in Unknown and also stops here.
  if (!writer_ || writer_->status() != media::AssetWriterStatus::Writing) return;
  writerInput_->markAsFinished();
  writer_->finishWriting(std::move(handler));
}

std::string VideoEncoder::path() const {
  std::lock_guard lock(pathMutex_);
  return path_;
}

void VideoEncoder::setPath(std::string path) {
  std::lock_guard lock(pathMutex_);
  path_ = std::move(path);
}
