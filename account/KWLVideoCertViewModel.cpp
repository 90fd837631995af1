/*
 * Runs one certificate recording from camera to upload. Captured buffers feed the preview and,
 * while a writer exists, a ".part" file; a one-second timer counts the length and opens the button
 * once the minimum is reached. Stopping finishes the file, renames it and reads it back, which
 * sends offerUpload; uploadVideoCert then sends the bytes that were read. The main queue owns the
 * flags that decide what a button press does, while the writer and its inputs are shared with the
 * capture queues under writerMutex_. The object must be held by a shared_ptr, because its
 * callbacks find it through weak_from_this.
 */
#include "account/KWLVideoCertViewModel.h"

#include <unistd.h>

#include <cmath>

#include "account/KWLNetworkingManager+VideoCertificate.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/core/NSTimer+KWLBlockSupport.h"
#include "app/ui/UIColor+KWLAddition.h"
#include "models/account/KWLVideoCertificate.h"
#include "models/account/KWLVideoCertificateExtra.h"
#include "models/account/KWLVideoTips.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/CaptureAudioDataOutput.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/rx/Error.h"
#include "platform/ui/Image.h"

namespace {
constexpr const char* kLog = "KWLVideoCertViewModel";

// Absent, infinite and NaN values become 0. Others are limited to 0 to 3600 and lose their
// fraction, so 12.9 gives 12 and -5 gives 0.
std::int64_t seconds(const std::optional<double>& value) {
  if (!value || !std::isfinite(*value)) return 0;
  return static_cast<std::int64_t>(std::clamp(*value, 0.0, 3600.0));
}
}  // namespace

// The user ID is part of the file name, so a recording left by one account is not offered to
// another. User 42 gets videoCertificate-42.mp4, and with no user the ID is 0.
KWLVideoCertViewModel::KWLVideoCertViewModel(std::shared_ptr<KWLVideoCertificateExtra> videoCertExtra)
    : videoCertExtra_(std::move(videoCertExtra)) {
  const auto user = KWLUtility::currentUser();
  const std::int64_t userID = user && user->userID() ? *user->userID() : 0;
  videoFileName_ = kwl_stringWithFormat("videoCertificate-%@.mp4", {std::to_string(userID)});
  videoFilePath_ = foundation::joinPath(foundation::DataRoot::shared().documents(), videoFileName_);
}

KWLVideoCertViewModel::~KWLVideoCertViewModel() {
  // The timer is stopped first. The session is moved from its unique_ptr into a shared_ptr so that
  // the closure stays copyable, and the closure owns everything it stops, so it can run after this
  // object is gone.
  if (videoTimer_ && videoTimer_->isValid()) videoTimer_->invalidate();
  // A capture queue may hold the last reference while it hands over a buffer; the capture
  // session, its outputs and their queues are then stopped and released on the main queue,
  // never on the queue that is delivering.
  auto stop = [session = std::shared_ptr<media::CaptureSession>(std::move(captureSession_)), video = std::move(videoDataOutput_),
               audio = std::move(audioDataOutput_), videoQueue = std::move(videoQueue_),
               audioQueue = std::move(audioQueue_)] {
    if (session && session->isRunning()) session->stopRunning();
  };
  if (foundation::mainQueue().isCurrent()) {
    stop();
  } else {
    foundation::mainQueue().async(std::move(stop));
  }
  std::shared_ptr<media::AssetWriter> writer;
  {
    std::lock_guard lock(writerMutex_);
    writer = std::move(fileWriter_);
    if (videoWriterInput_) videoWriterInput_->markAsFinished();
    if (audioWriterInput_) audioWriterInput_->markAsFinished();
    canStart_ = false;
  }
  // A recording past the minimum is finished so that the next visit offers a whole file;
  // one below it is deleted, and so is a file nobody may submit.
  const std::string part = videoFilePath_ + ".part";
  // All of these must hold to keep a cut-short recording: readyToUpload_ alone is also true for a
  // file finished earlier, and recording_ alone is also true below the minimum.
  if (writer && recording_ && readyToUpload_ && writer->status() == media::AssetWriterStatus::Writing) {
    auto* raw = writer.get();
    // The closure takes copies of the writer and both paths, not this, because finishing may end
    // after the destructor has returned.
    raw->finishWriting([keep = writer, part, path = videoFilePath_] {
      if (keep->status() == media::AssetWriterStatus::Completed) std::rename(part.c_str(), path.c_str());
      else ::unlink(part.c_str());
    });
    return;
  }
  writer.reset();
  ::unlink(part.c_str());
  // A finished file waiting for upload has readyToUpload_ set and recording_ clear, so it stays on
  // disk for the next visit.
  if (!readyToUpload_ || recording_) ::unlink(videoFilePath_.c_str());
}

// Built on first use rather than in the constructor, where weak_from_this would still be empty and
// the delegates could not reach the object. Later calls return the same session.
media::CaptureSession& KWLVideoCertViewModel::captureSession() {
  if (captureSession_) return *captureSession_;
  captureSession_ = std::make_unique<media::CaptureSession>();
  videoQueue_ = std::make_shared<foundation::SerialQueue>("kwl.videocertificate.video");
  audioQueue_ = std::make_shared<foundation::SerialQueue>("kwl.videocertificate.audio");
  videoDataOutput_ = std::make_shared<media::CaptureVideoDataOutput>();
  audioDataOutput_ = std::make_shared<media::CaptureAudioDataOutput>();
  std::weak_ptr<KWLVideoCertViewModel> weak = weak_from_this();
  videoDataOutput_->setSampleBufferDelegate(
      [weak](std::shared_ptr<media::SampleBuffer> buffer) {
        // The lock makes a strong reference for the length of the call. If the screen lets go
        // meanwhile, this one is the last and the destructor runs on the capture queue, which is
        // why it checks its queue.
        if (auto s = weak.lock()) s->movieFromSampleBuffer(buffer, false);
      },
      videoQueue_);
  audioDataOutput_->setSampleBufferDelegate(
      [weak](std::shared_ptr<media::SampleBuffer> buffer) {
        if (auto s = weak.lock()) s->movieFromSampleBuffer(buffer, true);
      },
      audioQueue_);
  auto cameras = media::CaptureDevice::devicesWithMediaType(media::CaptureMediaType::Video);
  // Takes the last camera in the list. Without a camera the input stays null and the loop below
  // skips it, so the session is still built with what remains.
  auto camera = cameras.empty() ? nullptr : media::CaptureDeviceInput::deviceInputWithDevice(cameras.back());
  auto microphone = media::CaptureDeviceInput::deviceInputWithDevice(
      media::CaptureDevice::defaultDeviceWithMediaType(media::CaptureMediaType::Audio));
  captureSession_->beginConfiguration();
  captureSession_->setSessionPreset(media::CaptureSessionPreset::Preset1280x720);
  for (const auto& input : {camera, microphone}) {
    if (input && captureSession_->canAddInput(input)) captureSession_->addInput(input);
  }
  if (captureSession_->canAddOutput(videoDataOutput_)) captureSession_->addOutput(videoDataOutput_);
  if (captureSession_->canAddOutput(audioDataOutput_)) captureSession_->addOutput(audioDataOutput_);
  captureSession_->commitConfiguration();
  return *captureSession_;
}

ui::AttributedString KWLVideoCertViewModel::attributedBody(const KWLVideoTips& tip) const {
  ui::ParagraphStyle paragraph;
  paragraph.alignment = ui::TextAlignment::Center;
  // Equal minimum and maximum fix the line height at 20 whatever the font's own height is.
  paragraph.minimumLineHeight = 20;
  paragraph.maximumLineHeight = 20;
  ui::TextAttributes attributes;
  attributes.paragraphStyle = paragraph;
  attributes.foregroundColor =
      kwl_colorWithHexString(videoCertExtra_ ? videoCertExtra_->questionColorHexStr().value_or("") : "", 1.0);
  return ui::AttributedString(tip.body().value_or(""), attributes);
}

void KWLVideoCertViewModel::setupWithVideoCert(const std::shared_ptr<KWLVideoCertificate>& videoCert,
                                               std::function<void()> beginUpload, std::function<void()> uploadSuccess,
                                               std::function<void(const rx::Error&)> uploadFailure) {
  questionArray.set(videoCertExtra_ && videoCertExtra_->tipsArray() ? *videoCertExtra_->tipsArray() : Tips());
  beginUpload_ = std::move(beginUpload);
  uploadSuccess_ = std::move(uploadSuccess);
  uploadFailure_ = std::move(uploadFailure);
  // The callbacks are stored before the camera starts and before the file check.
  // checkVideoCertFile comes last because it can send offerUpload at once, and an upload begun
  // from there needs them.
  captureSession().startRunning();
  topInfoStr.set(KWLLocalizedString("请仔细阅读以下文字"));
  recordBtnDisplayStr.set(recordBtnDisplayStrWithCert(videoCert));
  checkVideoCertFile();
}

std::string KWLVideoCertViewModel::recordBtnDisplayStrWithCert(const std::shared_ptr<KWLVideoCertificate>& videoCert) {
  certStatus_ = videoCert ? videoCert->videoStatus() : 0;
  return recordButtonForStatus(certStatus_);
}

// Sets recordBtnEnable as well as returning the title, so calling it just for the text also
// changes the button. An unknown status leaves the button disabled.
std::string KWLVideoCertViewModel::recordButtonForStatus(std::int64_t status) {
  recordBtnEnable.set(status == 0 || status == 3);
  switch (status) {
    case 0:
    case 3:
      return KWLLocalizedString("现在开始");
    case 1:
      return KWLLocalizedString("审核中，暂不能上传");
    case 2:
      return KWLLocalizedString("已通过，无需上传");
    default:
      return KWLLocalizedString("未知错误，请重试");
  }
}

void KWLVideoCertViewModel::setVideoData(std::shared_ptr<const std::string> data) {
  // Compares contents, not pointers: reading the same bytes again sends no second offer and leaves
  // readyToUpload_ as it is. The first test settles the case where just one side is null, so the
  // dereference is reached with both present.
  const bool changed = (data == nullptr) != (videoData_ == nullptr) || (data && *data != *videoData_);
  videoData_ = std::move(data);
  if (!changed) return;
  if (videoData_) {
    readyToUpload_ = true;
    offerUpload.sendNext(videoData_);
  } else {
    readyToUpload_ = false;
  }
}

void KWLVideoCertViewModel::checkVideoCertFile() {
  auto bytes = foundation::fileExists(videoFilePath_) ? foundation::readFile(videoFilePath_)
                                                      : foundation::Result<std::string>(foundation::Error{});
  // A missing, unreadable or empty file all count as no video.
  setVideoData(bytes.ok() && !bytes.value().empty() ? std::make_shared<const std::string>(std::move(bytes.value()))
                                                    : nullptr);
}

bool KWLVideoCertViewModel::deleteVideoCertificateFileInHas() {
  // A file that is already absent counts as deleted, so recordAgain can go on.
  if (!foundation::fileExists(videoFilePath_)) return true;
  return ::unlink(videoFilePath_.c_str()) == 0;
}

void KWLVideoCertViewModel::recordAgain() {
  // If the file cannot be deleted nothing else changes; going on would read it back as a finished
  // video. Once it is gone, checkVideoCertFile drops the bytes and clears readyToUpload_, so the
  // next press records instead of stopping.
  if (!deleteVideoCertificateFileInHas()) return;
  checkVideoCertFile();
  uploadFailed_ = false;
  if (certStatus_ != 0 && certStatus_ != 3) {
    // Waiting or approved: a new recording would put the certificate back to waiting, so
    // the button keeps saying why it cannot record.
    recordBtnDisplayStr.set(recordButtonForStatus(certStatus_));
  } else {
    recordBtnDisplayStr.set(KWLLocalizedString("现在开始"));
    recordBtnEnable.set(true);
  }
  topInfoStr.set(KWLLocalizedString("请仔细阅读以下文字"));
  questionArray.set(Tips(questionArray.get()));
}

// The order of the tests gives the button its meaning: a failed upload is offered again, then a
// recording past the minimum is stopped, then a press during a shorter recording is ignored, and
// otherwise a new recording starts.
void KWLVideoCertViewModel::startRecordOrUploadVideoTimeUp(std::function<void()> timeUp) {
  if (uploadFailed_ && videoData_) {  // the file of a failed upload is offered again
    offerUpload.sendNext(videoData_);
    return;
  }
  if (readyToUpload_) {
    // A second press while the file is still being finished also comes here and does no harm to
    // the file, because stopFileWriter returns at once when finishedWriting_ is set.
    stopRecordVideo();
    return;
  }
  if (!finishedWriting_) return;
  timeUp_ = std::move(timeUp);
  topInfoStr.set(KWLLocalizedString("正在录制"));
  const std::int64_t max = seconds(videoCertExtra_ ? videoCertExtra_->maxRecTimeDur() : std::nullopt);
  // The minimum is capped at the maximum, so a pair of 30 and 10 becomes 10 and 10, and max - min
  // in tick cannot be negative.
  const std::int64_t min = std::min(max, seconds(videoCertExtra_ ? videoCertExtra_->minRecTimeDur() : std::nullopt));
  remaining_ = max;
  startVideoWriter();
  if (finishedWriting_) return;  // the writer did not start
  std::weak_ptr<KWLVideoCertViewModel> weak = weak_from_this();
  videoTimer_ = kwl_scheduledTimerWithTimeInterval(
      1.0,
      [weak, max, min] {
        if (auto s = weak.lock()) s->tick(max, min);
      },
      true);
}

// With max 15 and min 5 the first tick leaves 14; 10 < 14, so the title shows 5 + 14 - 15 = 4
// seconds to go. The fifth tick leaves 10, the test fails and the button opens. The fifteenth
// leaves 0 and ends the recording. With both at 0 the first tick ends it.
void KWLVideoCertViewModel::tick(std::int64_t max, std::int64_t min) {
  remaining_ -= 1;
  if (max - min < remaining_) {
    recordBtnDisplayStr.set(kwl_stringWithFormat(KWLLocalizedString("至少录制（%@s）"),
                                                 {std::to_string(min + remaining_ - max)}));
    recordBtnEnable.set(false);
    return;
  }
  recordBtnEnable.set(true);
  // From here a press stops the recording, and the destructor keeps it instead of deleting it.
  readyToUpload_ = true;
  recordBtnDisplayStr.set(KWLLocalizedString("可提交"));
  if (remaining_ <= 0) {
    stopRecordVideo();
    // Runs when the maximum is reached, not when the user stops earlier.
    if (timeUp_) timeUp_();
  }
}

void KWLVideoCertViewModel::stopRecordVideo() {
  topInfoStr.set(KWLLocalizedString("录制完成"));
  recordBtnDisplayStr.set(KWLLocalizedString("录制完成"));
  // Without this a later tick would put the submit title back and could run timeUp_ for a
  // recording already ended.
  if (videoTimer_) videoTimer_->invalidate();
  stopFileWriter();
}

void KWLVideoCertViewModel::startVideoWriter() {
  finishedWriting_ = false;
  recordBtnEnable.set(false);
  appendedVideo_ = 0;
  appendedAudio_ = 0;
  // Written under a temporary name, so a half-written file is not found by checkVideoCertFile.
  auto created = media::AssetWriter::create(videoFilePath_ + ".part", "mp4");
  if (!created.ok()) {
    foundation::logWarning(kLog, "the video file cannot be created: " + created.error().message);
    // Restores the idle state; startRecordOrUploadVideoTimeUp reads this flag right after the call
    // to see that no timer should start.
    finishedWriting_ = true;
    topInfoStr.set(KWLLocalizedString("录制失败，请重试"));
    recordBtnDisplayStr.set(KWLLocalizedString("现在开始"));
    recordBtnEnable.set(true);
    return;
  }
  media::VideoOutputSettings video;
  video.width = 640;
  video.height = 480;
  video.averageBitRate = 350000;
  video.profileLevel = "H264_Main_4_1";
  video.scalingMode = media::VideoScalingMode::ResizeAspectFill;
  video.rotationDegrees = 90;
  auto videoInput = media::AssetWriterInput::video(video);
  videoInput->setExpectsMediaDataInRealTime(true);
  media::AudioOutputSettings audio;
  audio.bitRate = 64000;
  audio.sampleRate = 44100.0;
  audio.channels = 1;
  auto audioInput = media::AssetWriterInput::audio(audio);
  audioInput->setExpectsMediaDataInRealTime(true);
  auto writer = created.value();
  writer->addInput(videoInput);
  writer->addInput(audioInput);
  // The writer and inputs are prepared outside the lock and put in place together, so a capture
  // queue sees either no writer or a complete one. firstFrame_ then lets the next buffer start the
  // file.
  std::lock_guard lock(writerMutex_);
  fileWriter_ = std::move(writer);
  videoWriterInput_ = std::move(videoInput);
  audioWriterInput_ = std::move(audioInput);
  canStart_ = false;
  firstFrame_ = true;
  recording_ = true;
}

void KWLVideoCertViewModel::updatePreview(const media::SampleBuffer& buffer) {
  constexpr int kStep = 4;            // a quarter of the size
  constexpr std::int64_t kEvery = 6;  // of the frames
  // The counter moves on for each video buffer, so frames 0, 6, 12 and so on are shown; one
  // without a picture is skipped, not replaced by the next.
  if (capturedFrames_++ % kEvery != 0 || !buffer.pixelBuffer) return;
  const auto& picture = *buffer.pixelBuffer;
  // A 1280 x 720 picture gives 320 x 180. Division rounds down, so the last row and column sampled
  // stay inside the picture.
  const int width = picture.width() / kStep, height = picture.height() / kStep;
  if (width <= 0 || height <= 0 || !picture.baseAddress()) return;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::size_t at = 0;
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by bytesPerRow, not width times 4, because rows may carry padding.
    const std::uint8_t* row = picture.baseAddress() + static_cast<std::size_t>(y * kStep) * picture.bytesPerRow();
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* bgra = row + static_cast<std::size_t>(x * kStep) * 4;
      // Swaps BGRA to RGBA and makes each pixel opaque.
      rgba[at++] = bgra[2], rgba[at++] = bgra[1], rgba[at++] = bgra[0], rgba[at++] = 255;
    }
  }
  auto image = ui::Image::fromRGBA(width, height, rgba.data());
  std::weak_ptr<KWLVideoCertViewModel> weak = weak_from_this();
  foundation::mainQueue().async([weak, image] {
    if (auto s = weak.lock()) s->previewImage.set(image);
  });
}

void KWLVideoCertViewModel::movieFromSampleBuffer(const std::shared_ptr<media::SampleBuffer>& buffer, bool audio) {
  if (!buffer) return;
  // Done before the lock and the writer test, so the preview also runs while nothing is recorded.
  if (!audio) updatePreview(*buffer);
  std::lock_guard lock(writerMutex_);
  if (!fileWriter_) return;
  // The first buffer after startVideoWriter, sound or picture, starts the file and sets its zero
  // time, but is not itself appended. If starting fails, canStart_ stays false and later buffers
  // are dropped.
  if (firstFrame_ && fileWriter_->status() != media::AssetWriterStatus::Writing) {
    firstFrame_ = false;
    canStart_ = fileWriter_->startWriting();
    if (canStart_) fileWriter_->startSessionAtSourceTime(buffer->presentationTimeUs);
    return;
  }
  if (!canStart_) return;
  auto& input = audio ? audioWriterInput_ : videoWriterInput_;
  // A buffer the input cannot take now is dropped. Waiting here would hold the lock and block the
  // main queue when it stops the recording.
  if (!input || !input->isReadyForMoreMediaData()) return;
  if (input->appendSampleBuffer(*buffer)) ++(audio ? appendedAudio_ : appendedVideo_);
}

void KWLVideoCertViewModel::stopFileWriter(std::function<void()> then) {
  if (finishedWriting_) return;
  // Set before the file is really finished, so that repeated calls do nothing.
  finishedWriting_ = true;
  recording_ = false;
  std::shared_ptr<media::AssetWriter> writer;
  {
    std::lock_guard lock(writerMutex_);
    writer = std::move(fileWriter_);
    // Marked under the same lock as the appends, so no buffer is appended to an input after it is
    // finished.
    if (videoWriterInput_) videoWriterInput_->markAsFinished();
    if (audioWriterInput_) audioWriterInput_->markAsFinished();
    videoWriterInput_.reset();
    audioWriterInput_.reset();
    canStart_ = false;
  }
  std::weak_ptr<KWLVideoCertViewModel> weak = weak_from_this();
  // Called from the main queue or the writer's thread. It goes through the main queue either way,
  // so the properties change there and the result arrives after stopFileWriter has returned.
  auto done = [weak, then](bool complete) {
    foundation::mainQueue().async([weak, then, complete] {
      auto s = weak.lock();
      if (!s) return;
      // Only a complete file takes the video's name, so only whole files are offered.
      const std::string part = s->videoFilePath_ + ".part";
      if (complete) {
        std::rename(part.c_str(), s->videoFilePath_.c_str());
      } else {
        ::unlink(part.c_str());
        // tick may have set this already. If videoData_ was null before, checkVideoCertFile sees
        // no change and would not clear it, and the next press would stop instead of record.
        s->readyToUpload_ = false;
        s->topInfoStr.set(KWLLocalizedString("录制失败，请重试"));
        s->recordBtnDisplayStr.set(KWLLocalizedString("现在开始"));
        s->recordBtnEnable.set(true);
      }
      // Must follow the rename: it reads the file under its final name and sends the offer.
      s->checkVideoCertFile();
      if (then) then();
    });
  };
  // Covers a writer that received no buffer, and so was not started, as well as one that failed
  // while recording.
  if (!writer || writer->status() != media::AssetWriterStatus::Writing) {
    done(false);
    return;
  }
  auto* raw = writer.get();
  raw->finishWriting([writer, done]() mutable {
    // Read before the writer is moved away in the next step.
    const bool complete = writer->status() == media::AssetWriterStatus::Completed;
    // The writer's own thread runs this; the last reference goes on the main queue.
    foundation::mainQueue().async([keep = std::move(writer)] {});
    done(complete);
  });
}

void KWLVideoCertViewModel::uploadVideoCert() {
  // Without bytes nothing happens and none of the callbacks run.
  if (!videoData_) return;
  if (beginUpload_) beginUpload_();
  topInfoStr.set(KWLLocalizedString("开始上传视频认证，请勿操作"));
  recordBtnEnable.set(false);
  std::weak_ptr<KWLVideoCertViewModel> weak = weak_from_this();
  // Keeping the subscription in upload_ ties it to this object: it ends when the object is
  // destroyed or another upload replaces it.
  upload_ = KWLNetworkingManagerVideoCertificate::uploadVideoCertificate(*videoData_, videoFileName_)
                .subscribe(
                    [weak](bool) {
                      auto s = weak.lock();
                      if (!s) return;
                      // Removed before the screen is told, so an uploaded recording is not offered
                      // again on the next visit.
                      s->deleteVideoCertificateFileInHas();
                      s->uploadFailed_ = false;
                      s->readyToUpload_ = false;
                      s->topInfoStr.set(KWLLocalizedString("认证文件上传成功"));
                      if (s->uploadSuccess_) s->uploadSuccess_();
                    },
                    [weak](const rx::Error& error) {
                      auto s = weak.lock();
                      if (!s) return;
                      // The next press now offers the same bytes again although the title is the
                      // one for recording. readyToUpload_ stays set, so the destructor keeps the
                      // file if the user leaves.
                      s->uploadFailed_ = true;
                      s->topInfoStr.set(KWLLocalizedString("认证文件上传失败"));
                      s->recordBtnDisplayStr.set(KWLLocalizedString("现在开始"));
                      s->recordBtnEnable.set(true);
                      if (s->uploadFailure_) s->uploadFailure_(error);
                    });
}
