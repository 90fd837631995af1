#pragma once
// The video certificate recorder: films the user with the capture session (the synthetic
// camera and microphone unless a device is configured) into an MP4 (H.264 640 x 480 at
// 350 kbit/s, Main 4.1, turned 90 degrees for display; AAC mono 44.1 kHz 64 kbit/s)
// between the server's minimum and maximum length, offers the finished file for upload and
// uploads it. A finished file left from an earlier visit is offered again; a recording cut
// short is finished when it passed the minimum and deleted when it did not.
//
// Threads: everything but movieFromSampleBuffer runs on the main queue, and every property
// the screen observes changes there. Captured buffers arrive on the two capture queues;
// the first buffer starting the file, the appends and the writer's replacement are
// serialised by one lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/rx/Disposable.h"
#include "platform/rx/Property.h"
#include "platform/rx/Subject.h"
#include "platform/ui/AttributedString.h"

class KWLVideoCertificate;
class KWLVideoCertificateExtra;
class KWLVideoTips;
namespace foundation {
class SerialQueue;
class Timer;
}
namespace media {
class AssetWriter;
class AssetWriterInput;
class CaptureAudioDataOutput;
class CaptureSession;
class CaptureVideoDataOutput;
struct SampleBuffer;
}
namespace net {
struct HttpError;
}
namespace rx {
struct Error;
}
namespace ui {
class Image;
}

class KWLVideoCertViewModel : public std::enable_shared_from_this<KWLVideoCertViewModel> {
 public:
  using Tips = std::vector<std::shared_ptr<KWLVideoTips>>;

  explicit KWLVideoCertViewModel(std::shared_ptr<KWLVideoCertificateExtra> videoCertExtra);
  ~KWLVideoCertViewModel();

  // Styles the texts, keeps the callbacks, starts the camera, sets the button for the
  // certificate's state and offers a file left from an earlier visit.
  void setupWithVideoCert(const std::shared_ptr<KWLVideoCertificate>& videoCert, std::function<void()> beginUpload,
                          std::function<void()> uploadSuccess, std::function<void(const rx::Error&)> uploadFailure);
  // The record button: starts a recording, stops one that may be submitted, offers the
  // upload again after a failed one. `timeUp` runs when the maximum length ends a recording.
  void startRecordOrUploadVideoTimeUp(std::function<void()> timeUp);
  void stopRecordVideo();
  void uploadVideoCert();
  // "重新录制": deletes the file and goes back to the start.
  void recordAgain();
  void checkVideoCertFile();
  bool deleteVideoCertificateFileInHas();
  std::string recordBtnDisplayStrWithCert(const std::shared_ptr<KWLVideoCertificate>& videoCert);
  // A tip's body as the screen shows it: centred, lines 20 points high, in the
  // certificate's text colour.
  ui::AttributedString attributedBody(const KWLVideoTips& tip) const;

  // A captured buffer (any thread).
  void movieFromSampleBuffer(const std::shared_ptr<media::SampleBuffer>& buffer, bool audio);

  // What the screen observes.
  rx::Property<Tips> questionArray;
  rx::Property<std::string> recordBtnDisplayStr;
  rx::Property<bool> recordBtnEnable{true};
  rx::Property<std::optional<std::string>> topInfoStr;
  // The camera's picture, a few times a second and at a quarter of its size.
  rx::Property<std::shared_ptr<const ui::Image>> previewImage;
  // A finished file to offer for upload (its bytes).
  rx::Subject<std::shared_ptr<const std::string>> offerUpload{"KWLVideoCertViewModel.offerUpload"};

  const std::shared_ptr<const std::string>& videoData() const { return videoData_; }
  bool readyToUpload() const { return readyToUpload_; }
  bool isRecording() const { return recording_; }
  bool finishedWriting() const { return finishedWriting_; }
  const std::string& videoFilePath() const { return videoFilePath_; }
  const std::string& videoFileName() const { return videoFileName_; }
  media::CaptureSession& captureSession();
  // How many buffers went into the current file (tests and logs).
  std::int64_t appendedVideoFrames() const { return appendedVideo_.load(); }
  std::int64_t appendedAudioBuffers() const { return appendedAudio_.load(); }

 private:
  void startVideoWriter();
  // Finishes the file; `then` runs on the main queue once it is complete.
  void stopFileWriter(std::function<void()> then = nullptr);
  void setVideoData(std::shared_ptr<const std::string> data);
  void tick(std::int64_t max, std::int64_t min);
  // Enables the record button for the states that may record; returns its title.
  std::string recordButtonForStatus(std::int64_t status);
  void updatePreview(const media::SampleBuffer& buffer);

  std::shared_ptr<KWLVideoCertificateExtra> videoCertExtra_;
  std::function<void()> beginUpload_, uploadSuccess_;
  std::function<void(const rx::Error&)> uploadFailure_;
  std::function<void()> timeUp_;
  std::shared_ptr<const std::string> videoData_;
  bool readyToUpload_ = false;
  bool recording_ = false;
  bool finishedWriting_ = true;
  bool uploadFailed_ = false;
  // The certificate's state as the server gave it at set-up: 0 none, 1 waiting, 2 approved,
  // 3 refused. Only 0 and 3 may record.
  std::int64_t certStatus_ = 0;
  std::int64_t remaining_ = 0;
  std::string videoFilePath_, videoFileName_;

  std::unique_ptr<media::CaptureSession> captureSession_;
  std::shared_ptr<media::CaptureVideoDataOutput> videoDataOutput_;
  std::shared_ptr<media::CaptureAudioDataOutput> audioDataOutput_;
  std::shared_ptr<foundation::SerialQueue> videoQueue_, audioQueue_;
  std::shared_ptr<foundation::Timer> videoTimer_;
  rx::ScopedDisposable upload_;

  // Guarded by writerMutex_.
  std::mutex writerMutex_;
  std::shared_ptr<media::AssetWriter> fileWriter_;
  std::shared_ptr<media::AssetWriterInput> videoWriterInput_, audioWriterInput_;
  bool firstFrame_ = false;
  bool canStart_ = false;
  std::atomic<std::int64_t> appendedVideo_{0}, appendedAudio_{0};
  std::atomic<std::int64_t> capturedFrames_{0};
};
