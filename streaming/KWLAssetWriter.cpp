/*
 * Records sample buffers into one movie file in the documents directory. Start sets up the writer
 * and its video input, each sample is then appended, and stop closes the file; samples written
 * before a successful start are ignored.
 */
#include "streaming/KWLAssetWriter.h"

#include <cerrno>
#include <cstdio>
#include <future>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/SampleBuffer.h"

KWLAssetWriter::~KWLAssetWriter() = default;

void KWLAssetWriter::startVideoWriter() {
  const std::string path = foundation::joinPath(foundation::DataRoot::shared().documents(), kFileName);
  // The previous movie is deleted first. A file that does not exist is fine, but any other error
  // ends the start before a writer is created.
  if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
    foundation::logWarning("KWLAssetWriter", "the old movie cannot be removed; nothing is written");
    return;
  }
  auto writer = media::AssetWriter::create(path, "mov");
  if (!writer) return;
  _videoWriter = *writer;
  media::VideoOutputSettings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.scalingMode = media::VideoScalingMode::ResizeAspectFill;
  settings.averageBitRate = kAverageBitRate;
  _videoWriterInput = media::AssetWriterInput::video(settings);
  _videoWriter->addInput(_videoWriterInput);
  _videoWriter->startWriting();
  _videoWriter->startSessionAtSourceTime(0);
}

void KWLAssetWriter::writeSampleBuffer(const media::SampleBuffer& sample) {
  // A sample that arrives while the input is busy is dropped, not queued.
  if (_videoWriterInput && _videoWriterInput->isReadyForMoreMediaData()) _videoWriterInput->appendSampleBuffer(sample);
}

void KWLAssetWriter::stopVideoWriter() {
  if (!_videoWriter || !_videoWriterInput) return;
  _videoWriterInput->markAsFinished();
  std::promise<void> finished;
  _videoWriter->finishWriting([&finished] { finished.set_value(); });
  // Blocks until the movie is finished, which also keeps the promise alive for the completion that
  // refers to it. That completion must not depend on the waiting thread.
  finished.get_future().wait();
}
