#pragma once
// The broadcast session: captures camera and microphone, runs the picture through the GPU
// chain (beauty filter, preview, video output), crops and turns it, encodes it with the
// portrait (and, with landscape support, the landscape) H.264 encoder and the audio with
// the AAC encoder, and hands parameter sets, access units and audio packets to the
// publisher interface on "Movie Processing Queue". A GoPro on the network can replace the
// phone camera as video source. Everything is reported through the listener.
//
// States: 0 stopped, 1 streaming, 2 preparing, 3 stopping, 4 awaiting microphone,
// 5 finishing readiness. Construction runs the readiness phase and reports code 2 once the
// microphone delivered (error 2 when it has not within the environment's time-out); start
// moves 0 -> 2 -> 1, stop 1 (or 2) -> 3 -> 0. An encoder that refuses its configuration
// ends the start: error 4 "分辨率<width>x<height>不支持", then the stop's codes 5 and 6.
// endSession stops a broadcast still running, and a recorder let go while streaming
// closes its connection too.
//
// A start whose connection fails reports code 8 and stays preparing while it tries again
// on "Movie Processing Queue", after pauses growing to 2 s, until the server takes the
// stream (then the encoders are made and code 4 follows) or a stop ends the start; no
// frame waits on those tries.
//
// A connection the server closed is noticed from the publisher's write results: the
// listener gets code 8 and the broadcast stops (writes to a closed socket never end the
// process: the publisher ignores SIGPIPE); that stop drops the frames still inside the
// encoders instead of encoding them, unless the encoded stream is being saved.
//
// The beauty filter runs in the GL chain, or, where the GL renderer is a software
// rasteriser (or KWL_BEAUTY_FILTER=cpu), on the processor on "Movie Writing Queue"
// (media::CPUBeautyFilter): the filtered picture then goes to the preview through the chain
// and straight to the crop and the encoder (see KWLBeautyFilterPath.h).
//
// Threads: public operations on any thread (the live screen calls start from a global
// queue and the rest from the main queue). "Movie Writing Queue" does the capture side
// (GPU upload or the processor's filter, crop and encode, encoder creation and shutdown,
// readiness);
// "Movie Processing Queue" every publisher call, in delivery order. Listener calls arrive
// on the thread where the event happens.
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "streaming/StreamingCallbackListener.h"
#include "streaming/encoders/AACEncoderDelegate.h"
#include "streaming/encoders/H264HwEncoderImplDelegate.h"
#include "streaming/encoders/RTEncoderDelegate.h"
#include "streaming/filters/KWLBeautyFilterPath.h"
#include "streaming/filters/KWLGPUImageVideoOutputDelegate.h"
#include "streaming/gopro/KWLGoProController.h"
#include "streaming/gopro/KWLGoProControllerDelegate.h"

namespace foundation {
class SerialQueue;
}
namespace media {
class CPUBeautyFilter;
class PixelBuffer;
class PixelBufferPool;
class CaptureAudioDataOutput;
class CaptureDevice;
class CaptureDeviceInput;
class CaptureSession;
class CaptureVideoDataOutput;
class GPUInput;
struct SampleBuffer;
}  // namespace media
namespace ui {
struct Rect;
struct Size;
class View;
}  // namespace ui

class AACEncoder;
class KWLAssetWriter;
class KWLFileWriter;
class H264HwEncoderImpl;
class KWLGPUImageBeautyFilter;
class KWLGPUImageChain;
class KWLGPUImageRawDataInput;
class KWLGPUImageVideoOutput;
class KWLNetworkWatch;
class KWLRecorderStatisticsCallback;
class KWLRTMPStreamerInterface;
class RecorderDelegate;
class RecorderPreviewLayer;
class RTAdaptiveBitrateManager;
class RTEncoder;

inline constexpr const char* KWLVideoCaptureDidSwitchCamera = "KWLVideoCaptureDidSwitchCamera";

// What a recorder finds around it; the defaults are the production ones.
struct RecorderEnvironment {
  // Reachability of the internet route (0 not reachable, 1 cellular, 2 Wi-Fi); none: the
  // statistics services' network watch, when they have one.
  std::shared_ptr<KWLNetworkWatch> networkWatch;
  // Whether the device can afford the beauty filter. The live screen turns it off for the
  // device models that cannot (kwl_isIphone4OrIphone4S and kwl_isIphone5Or5C).
  bool filterAllowed = true;
  // Where the filter runs; Unknown: chosen by chooseBeautyFilterPath (the environment
  // variable KWL_BEAUTY_FILTER, then the GL renderer's kind).
  KWLBeautyFilterPath beautyFilterPath = KWLBeautyFilterPath::Unknown;
  // Whether to look for a GoPro, and where.
  bool lookForGoPro = true;
  KWLGoProCameraAddress goProAddress = KWLGoProController::defaultCameraAddress();
  // How long the readiness phase may wait for the microphone's first sample and the
  // readiness file: past it the listener gets error 2 "访问麦克风失败" (a microphone that
  // delivers later still makes the recorder ready).
  std::chrono::milliseconds readinessTimeout{10000};
};

class Recorder : public StreamingCallbackListener,
                 public H264HwEncoderImplDelegate,
                 public AACEncoderDelegate,
                 public KWLGPUImageVideoOutputDelegate,
                 public KWLGoProControllerDelegate,
                 public RTEncoderDelegate,
                 public std::enable_shared_from_this<Recorder> {
 public:
  enum State : std::int32_t {
    Stopped = 0,
    Streaming = 1,
    Preparing = 2,
    Stopping = 3,
    AwaitingMicrophone = 4,
    FinishingReadiness = 5,
  };

  using Environment = RecorderEnvironment;

  // initFilterWithServer:username:password:preview:playerCarrier:mute:callbackListener:
  // usingFrontCamera:usingTorch:videoWithFrameSize:audioRate:andVideoBitRate:
  // keyFrameInterval:framesPerSecond:andShowVideo:didSupportLanscape:
  // Null after telling the listener why (error 1, 2 or 4).
  static std::shared_ptr<Recorder> initFilterWithServer(
      const std::string& server, const std::string& username, const std::string& password,
      std::shared_ptr<media::GPUInput> preview, std::shared_ptr<ui::View> playerCarrier, bool mute,
      std::weak_ptr<StreamingCallbackListener> callbackListener, bool usingFrontCamera, bool usingTorch,
      std::int32_t videoWithFrameSize, float audioRate, std::int64_t andVideoBitRate, std::int64_t keyFrameInterval,
      std::int64_t framesPerSecond, bool andShowVideo, bool didSupportLanscape, Environment environment = {});
  // initWithServer:username:password:preview:mute:callbackListener:usingFrontCamera:
  // usingTorch:videoWithFrameSize:audioRate:andVideoBitRate:keyFrameInterval:
  // framesPerSecond:andShowVideo: the same capture session without the GPU chain, the GoPro,
  // the landscape encoder and the orientation tracker, so its video never reaches an
  // encoder. The destination is built from server, user name and password
  // (rtmpPathFromServer; error 1 when that gives none); a given preview view gets a capture
  // preview layer (setVideoPreview). Main queue (the preview is a view).
  static std::shared_ptr<Recorder> initWithServer(
      const std::string& server, const std::string& username, const std::string& password,
      std::shared_ptr<ui::View> preview, bool mute, std::weak_ptr<StreamingCallbackListener> callbackListener,
      bool usingFrontCamera, bool usingTorch, std::int32_t videoWithFrameSize, float audioRate,
      std::int64_t andVideoBitRate, std::int64_t keyFrameInterval, std::int64_t framesPerSecond, bool andShowVideo,
      Environment environment = {});
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void start();
  void stop();
  void endSession();
  bool isStoppped() const { return state_.load() == Stopped; }
  bool active() const { return state_.load() != Stopped; }
  std::int32_t state() const { return state_.load(); }

  void mute(bool muted);
  void useFrontCamera(bool front, std::function<void(bool)> completion);
  void changeCameraToFront(bool front);
  bool hasMultipleCameras() const;
  bool needMirror() const;
  void setVideoBitrate(std::int64_t bitsPerSecond);
  void setFrameRate(std::int32_t framesPerSecond);
  void setFPS(std::int64_t framesPerSecond);
  void useTorch(bool on);
  void addTapToFocusFeatureWithManager(std::shared_ptr<RecorderDelegate> manager);
  void addRecorderStatistics(std::weak_ptr<KWLRecorderStatisticsCallback> statistics);
  std::shared_ptr<StreamingCallbackListener> delegate() const;
  void setDelegate(std::weak_ptr<StreamingCallbackListener> listener);
  void setRTMPTimeout(float seconds) { rtmpTimeout_.store(seconds); }

  void addGPUImageTargets();
  void addGPUImageTargetsWithFilter();
  void removeGPUImageTargets();
  void startTheAudioEncoder();

  // Configuration as applied.
  std::string destination() const;
  std::int64_t videoWidth() const { return videoWidth_.load(); }
  std::int64_t videoHeight() const { return videoHeight_.load(); }
  std::string videoProfile() const;
  std::int64_t keyFrameInterval() const { return kFrameInterval_.load(); }
  float audioSampleRate() const { return theAudioRate_.load(); }
  std::int32_t videoFrameSize() const { return theVideoSize_.load(); }
  bool isShowingVideo() const { return sendVideo_.load(); }

  // File saving: a slot and a switch each for the encoded H.264 stream (Annex-B, parameter
  // sets included, appended to a KWLFileWriter on "Movie Processing Queue" while streaming)
  // and for a movie of the captured camera frames (a KWLAssetWriter on "Movie Writing
  // Queue"). A writer is used only while its switch is on and its slot holds it; the
  // constructor turns both switches off, and the owner of a writer starts and closes it.
  // Any thread.
  void setFileWriter(std::shared_ptr<KWLFileWriter> writer);
  void setSaveEncodedStream(bool on) { saveEncodedStream_.store(on); }
  bool saveEncodedStream() const { return saveEncodedStream_.load(); }
  void setAssetWriter(std::shared_ptr<KWLAssetWriter> writer);
  void setSaveMovie(bool on) { saveMovie_.store(on); }
  bool saveMovie() const { return saveMovie_.load(); }

  // Settings refused (code 1) unless stopped.
  void setPathWithServer(const std::string& server, const std::string& username, const std::string& password);
  void setKeyFrameInterval(std::int64_t interval);
  void setVideoProfileLevel(const std::string& profile);
  void setAudioSampleRate(double rate);
  bool setVideoFrameSize(std::int32_t code);
  void showVideo(bool on) { sendVideo_.store(on); }
  bool hasInternetConnection() const { return reachabilityStatus_.load() != 0; }
  // Detaches (and stops) the attached bit-rate manager and attaches `manager` (none for
  // null), started at once when streaming and at each start, stopped at each stop.
  void adaptVideoBitrateToNetworkWithManager(std::shared_ptr<RTAdaptiveBitrateManager> manager,
                                             std::int64_t maximumBitrate);

  // The capture preview layer (main queue): setVideoPreview makes one (or reuses it) sized to
  // the view's bounds and puts it first among the view's subviews, and the camera's frames
  // show in it from then on; changePreviewFrame moves it. rotateToInterfaceOrientation
  // resizes it at its origin, then (refused with code 1 unless stopped) turns its
  // connection and the video data connection to `orientation`.
  void setVideoPreview(std::shared_ptr<ui::View> view);
  void changePreviewFrame(const ui::Rect& frame);
  void rotateToInterfaceOrientation(std::int64_t orientation, const ui::Size& newPreviewSize);
  std::shared_ptr<RecorderPreviewLayer> previewLayer() const;
  std::shared_ptr<ui::View> preview() const;
  // Stabilisation settings, applied on "Movie Writing Queue" inside a session configuration
  // to the video data connection when it takes them (the capture stand-in's connection has
  // no stabilisation, so nothing is set there).
  void enableVideoStabilizationWhenAvailable(bool on);
  void setPreferredVideoStabilizationMode(std::int64_t mode);
  // Does nothing.
  template <class Manager>
  void saveVideoLocallyWithManager(const Manager&) {}

  // The orientation the video data connection delivers frames in.
  int videoConnectionOrientation() const;

  // A portrait cut of a BGRA frame: the rectangle at x 56, y 0, 368 x 640 (as much of it as
  // the frame holds) drawn into the one picture this recorder keeps, made again only when
  // the cut's size changes, and wrapped with the frame's times. Null for a frame without
  // a picture or one the rectangle misses. One caller at a time.
  std::shared_ptr<media::SampleBuffer> cropSampleBufferWithCGImage(const media::SampleBuffer& sample);
  std::shared_ptr<media::PixelBuffer> pixelBufferFromCGImage(const media::PixelBuffer& picture, int x, int y,
                                                             int width, int height);

  // RTEncoderDelegate: the file-based encoder's picture frames go to the publisher as packet
  // records under the same statistics and drop rule as the access units (withheld, and not
  // counted lost, while showVideo is off); the parameter sets come first, from its decoder
  // configuration record (kept, the first one starting the audio) and from its parameter
  // frames.
  void encoder(RTH264Encoder& encoder, const RTVideoFrame& frame) override;
  void getExtradata(const std::vector<std::uint8_t>& avcC) override;
  std::vector<std::uint8_t> videoCodecExtradata() const;

  // The destination for a server text and credentials: "rtmp", "rtmps" and "rtmpt" URLs,
  // with "user:password@" put in front of the host when both are given; nothing for any
  // other text. Host, port (1935 unless given) and path are taken apart on the way.
  struct RtmpDestination {
    std::string url;
    std::string host;
    int port = 1935;
    std::string path;
  };
  static std::optional<RtmpDestination> rtmpPathFromServer(const std::string& server, const std::string& user,
                                                           const std::string& password);
  std::int64_t framesPerSecond() const { return framesPerSecond_.load(); }
  std::int64_t videoBitRate() const { return theVideoRate_.load(); }
  bool goProIsALive() const { return goProIsALive_.load(); }
  bool goProIsLiving() const { return goProIsLiving_.load(); }
  // The chain's current shape (KWLGPUImageChain::Shape as a number).
  int gpuChainShape() const;
  // Where this recorder runs the beauty filter (GPU or CPU; Unknown without a GPU chain).
  KWLBeautyFilterPath beautyFilterPath() const { return beautyFilterPath_; }
  std::shared_ptr<media::CaptureDevice> currentCamera() const;
  std::int32_t lostPackets() const { return lostPackets_.load(); }
  std::int32_t totalLostPackets() const { return totalLostPackets_.load(); }

  // StreamingCallbackListener: the recorder relays to its own listener.
  void streamingStateChanged(std::int32_t code, const std::string& message) override;
  void streamingErrorWithMessage(std::int32_t code, const std::string& message) override;
  void goproStateChanged(std::int32_t state) override;

  // H264HwEncoderImplDelegate
  void gotSpsPps(const std::uint8_t* sps, std::int32_t spsLength, const std::uint8_t* pps, std::int32_t ppsLength,
                 std::int32_t videoOrientation) override;
  void gotEncodedData(const std::uint8_t* data, std::int32_t size, bool isKeyFrame, std::uint32_t pts,
                      std::int32_t videoOrientation) override;
  // AACEncoderDelegate
  void encodedAudioInPacket(std::shared_ptr<RT_AVPachet> packet, std::uint32_t timestamp) override;
  // KWLGPUImageVideoOutputDelegate
  void dataOutput(std::shared_ptr<media::SampleBuffer> sample) override;
  // KWLGoProControllerDelegate
  void gotGoProSpsPps(const std::vector<std::uint8_t>& sps, const std::vector<std::uint8_t>& pps,
                      std::int32_t videoOrientation) override;
  void gotGoProEncodedData(const std::vector<std::uint8_t>& data, bool isKeyFrame, std::uint32_t pts,
                           std::int32_t width, std::int32_t height) override;
  void gotGoProDecodedData(std::vector<std::uint8_t> bgra, std::int32_t size, std::int32_t width,
                           std::int32_t height) override;
  void gotGoProState(std::int32_t state) override;

  // Per-frame observation for benchmarks and tests: called on "Movie Processing Queue"
  // after each video access unit was written or dropped, with its time stamp, whether it
  // was sent, and whether it came from the GoPro.
  // `capturedAt` is when the camera's frame reached the recorder (GoPro units: when the
  // unit reached it).
  struct VideoWrite {
    std::uint32_t pts = 0;
    bool sent = false;
    bool fromGoPro = false;
    std::chrono::steady_clock::time_point capturedAt;
    std::size_t bytes = 0;  // the access unit's size
    bool keyFrame = false;
  };
  using WriteObserver = std::function<void(const VideoWrite&)>;
  void setVideoWriteObserver(WriteObserver observer);

 private:
  void takeStreamSettings(bool showVideo, std::int64_t keyFrameInterval, std::int32_t frameSize, std::int64_t bitRate,
                          float audioRate, bool mute);
  void configureSessionAndQueues(bool usingTorch, std::int64_t framesPerSecond);
  Recorder();
  bool construct(const std::string& server, std::shared_ptr<media::GPUInput> preview,
                 std::shared_ptr<ui::View> playerCarrier, bool mute, bool usingFrontCamera, bool usingTorch,
                 std::int32_t frameSize, float audioRate, std::int64_t bitRate, std::int64_t keyFrameInterval,
                 std::int64_t framesPerSecond, bool showVideo, bool supportLandscape, Environment environment);
  bool constructWithoutChain(const std::string& server, const std::string& username, const std::string& password,
                             std::shared_ptr<ui::View> preview, bool mute, bool usingFrontCamera, bool usingTorch,
                             std::int32_t frameSize, float audioRate, std::int64_t bitRate,
                             std::int64_t keyFrameInterval, std::int64_t framesPerSecond, bool showVideo,
                             Environment environment);
  // The capture session with its microphone, camera and outputs (both constructors);
  // false after reporting error 2 or 4.
  bool buildCaptureSession(std::int32_t frameSize, bool usingFrontCamera);
  void startReachability(const Environment& environment);
  // A session configuration on "Movie Writing Queue" for a setting of the video connection.
  void configureVideoConnection();
  void setUpGoPro(const KWLGoProCameraAddress& address);
  void beginReadiness(std::chrono::milliseconds timeout);
  // Starts the capture and the readiness on the writing queue, unless the session has ended.
  void startCaptureAndReadiness(std::chrono::milliseconds timeout);
  // The preview's fill mode (the pipeline's: 1 whole picture with bars, 2 filling the view).
  void setPreviewFillMode(int mode);
  void captureSample(std::shared_ptr<media::SampleBuffer> sample);
  void uploadCameraSample(const media::SampleBuffer& sample);
  void encodeFilteredSample(const media::SampleBuffer& sample);
  void noteArrival(std::int64_t presentationTimeUs);
  std::chrono::steady_clock::time_point takeArrival(std::int32_t videoOrientation);
  void afterWrite(bool sent, std::int64_t size, std::uint64_t dataType);
  void connectionBroken();
  // The start's work once the server took the stream: the encoders, then state 1.
  void makeEncoders(const std::shared_ptr<foundation::SerialQueue>& wq);
  // Another connection try of the start numbered `generation`, after a pause that grows
  // with `attempt` up to its bound; on "Movie Processing Queue".
  void retryConnection(std::shared_ptr<foundation::SerialQueue> wq, std::uint64_t generation, int attempt);
  void reachabilityChanged(int status);
  void rewireAfterCameraSwitch();
  void report(std::int32_t code, const std::string& message);
  void reportError(std::int32_t code, const std::string& message);
  void reportGoPro(std::int32_t state);
  std::shared_ptr<foundation::SerialQueue> writingQueue() const;
  std::shared_ptr<foundation::SerialQueue> processingQueue() const;
  std::shared_ptr<KWLRecorderStatisticsCallback> statistics() const;

  // Configuration.
  mutable std::mutex configMutex_;  // destination_ and videoProfile_
  std::string destination_;
  std::string host_;
  std::string path_;
  int port_ = 1935;
  std::atomic<std::int32_t> theVideoSize_{0};
  std::atomic<std::int64_t> theVideoRate_{0};
  std::atomic<float> theAudioRate_{44100};
  std::atomic<std::int64_t> kFrameInterval_{0};
  std::atomic<std::int64_t> framesPerSecond_{0};
  std::atomic<std::int64_t> videoWidth_{0};
  std::atomic<std::int64_t> videoHeight_{0};
  std::string videoProfile_;
  int encodedWidth_ = 640;
  int encodedHeight_ = 368;
  std::atomic<bool> muteSound_{false};
  std::atomic<bool> sendVideo_{true};
  bool supportLanscape_ = false;
  std::atomic<float> rtmpTimeout_{10};

  // Run-time state.
  std::atomic<std::int32_t> state_{Stopped};
  std::atomic<bool> noInternet_{false};
  std::mutex videoMutex_;
  std::int32_t numberOfVideoPackets_ = 0;
  std::atomic<bool> dropFrame_{false};
  // The camera's stream is taken up again (the GoPro handed it back): the next picture
  // encoded is to be a key frame. Set on any thread, taken on "Movie Writing Queue".
  std::atomic<bool> forceKeyFrame_{false};
  std::mutex goProMutex_;
  std::int32_t numberOfGoProPackets_ = 0;
  std::atomic<std::int32_t> lostPackets_{0};
  std::atomic<std::int32_t> totalLostPackets_{0};
  std::atomic<bool> portraitParameterSets_{false};
  std::atomic<bool> landscapeParameterSets_{false};
  std::atomic<bool> connectionSeen_{false};     // a write of this start went out
  std::atomic<bool> brokenReported_{false};     // the broken connection of this start was reported
  std::atomic<std::uint64_t> startGeneration_{0};  // counts the starts accepted
  std::atomic<std::int64_t> currentInterfaceOrientation_{1};
  // Camera frames and filtered frames posted to "Movie Writing Queue" and not yet taken
  // up there: a frame that finds one already waiting is dropped, as a camera discards a
  // late frame, so a slow moment never builds a backlog (and seconds of delay).
  std::atomic<int> waitingCameraFrames_{0};
  std::atomic<int> waitingFilteredFrames_{0};

  // Capture.
  std::shared_ptr<media::CaptureSession> session_;
  mutable std::mutex cameraMutex_;  // the current camera and video input
  std::shared_ptr<media::CaptureDevice> frontCamera_;
  std::shared_ptr<media::CaptureDevice> backCamera_;
  std::shared_ptr<media::CaptureDevice> currentCamera_;
  std::shared_ptr<media::CaptureDeviceInput> videoInput_;
  std::shared_ptr<media::CaptureDeviceInput> audioInput_;
  std::shared_ptr<media::CaptureVideoDataOutput> videoOutput_;
  std::shared_ptr<media::CaptureAudioDataOutput> audioOutput_;
  std::shared_ptr<foundation::SerialQueue> captureQueue_;

  // GPU chain.
  std::shared_ptr<KWLGPUImageRawDataInput> rawDataInput_;
  std::shared_ptr<KWLGPUImageBeautyFilter> filter_;
  std::shared_ptr<KWLGPUImageVideoOutput> gpuVideoOutput_;
  std::shared_ptr<media::GPUInput> glkView_;
  mutable std::mutex chainMutex_;
  std::unique_ptr<KWLGPUImageChain> chain_;
  // The filter on the processor and the pictures it fills ("Movie Writing Queue" only once
  // constructed); null on the GL path.
  KWLBeautyFilterPath beautyFilterPath_ = KWLBeautyFilterPath::Unknown;
  std::unique_ptr<media::CPUBeautyFilter> cpuFilter_;
  std::unique_ptr<media::PixelBufferPool> cpuFiltered_;

  // Encoders and publisher.
  std::shared_ptr<H264HwEncoderImpl> h264HwEncoderPortrait_;
  std::shared_ptr<H264HwEncoderImpl> h264HwEncoderLandscape_;
  // The encoder the last picture went to ("Movie Writing Queue" only; compared, never used).
  const H264HwEncoderImpl* lastEncoder_ = nullptr;
  // Per encoder (portrait 0, landscape 1): a turn handed it the stream, and its units wait
  // for the key frame it was asked for; anything it delivers from before the turn is stale.
  std::atomic<bool> turnAwaitingKey_[2]{};
  std::mutex aacMutex_;
  std::shared_ptr<AACEncoder> aacEncoder_;
  std::shared_ptr<RTEncoder> rtEncoder_;
  std::unique_ptr<KWLRTMPStreamerInterface> streamer_;  // "Movie Processing Queue" only

  // The capture preview layer and its view (main queue); frames reach the layer from the
  // capture queue.
  std::shared_ptr<ui::View> preview_;
  std::shared_ptr<RecorderPreviewLayer> previewLayer_;
  std::atomic<std::shared_ptr<RecorderPreviewLayer>> framePreview_;
  // The file-based encoder's decoder configuration record (the general video codec record's
  // configuration bytes), and the portrait cut's picture.
  mutable std::mutex codecMutex_;
  std::vector<std::uint8_t> videoCodecExtradata_;
  std::uint64_t extradataGeneration_ = 0;  // one more at each getExtradata
  // The configuration whose parameter sets this start's interface has ("Movie Processing
  // Queue" only; 0 at each start).
  std::uint64_t sentExtradataGeneration_ = 0;
  std::shared_ptr<media::PixelBuffer> portraitCut_;

  // GoPro.
  std::shared_ptr<KWLGoProController> goProController_;
  std::atomic<bool> goProIsALive_{false};
  std::atomic<bool> goProIsLiving_{false};
  std::atomic<bool> saveEncodedStream_{false}, saveMovie_{false};
  mutable std::mutex savingMutex_;  // guards the two writer slots
  std::shared_ptr<KWLFileWriter> fileWriter_;
  std::shared_ptr<KWLAssetWriter> assetWriter_;
  // The writer in a slot whose switch is on, or null.
  std::shared_ptr<KWLFileWriter> savingFileWriter() const;
  std::shared_ptr<KWLAssetWriter> savingAssetWriter() const;
  std::atomic<bool> goProAwaitingKeyUnit_{false};  // the camera's units wait for its next key unit

  // Collaborators.
  mutable std::mutex listenerMutex_;
  std::weak_ptr<StreamingCallbackListener> delegate_;
  std::weak_ptr<KWLRecorderStatisticsCallback> recorderStatistics_;
  std::shared_ptr<RecorderDelegate> tapToFocusManager_;
  std::mutex bitrateMutex_;
  std::shared_ptr<RTAdaptiveBitrateManager> bitrateManager_;
  foundation::Observer bitrateObserver_;
  // Starts the attached manager on the global queue for the broadcast numbered `epoch`; a
  // stop that comes first (it moves bitrateEpoch_ on) keeps it from ticking.
  void startBitrateManager(std::int64_t maximumBitrate, std::uint64_t epoch);
  std::uint64_t bitrateEpoch_ = 0;  // guarded by bitrateMutex_: one more at each stop
  std::shared_ptr<ui::View> playerCarrier_;
  std::shared_ptr<KWLNetworkWatch> reachability_;
  std::atomic<int> reachabilityStatus_{2};
  std::function<void(bool)> changeCameraCompletionBlock_;
  WriteObserver videoWriteObserver_;
  // When each camera frame arrived, by its presentation time, until it is encoded; then in
  // encoding order, one per encoder (the encoders put out one access unit per frame).
  std::mutex arrivalMutex_;
  std::map<std::int64_t, std::chrono::steady_clock::time_point> arrivals_;
  std::deque<std::chrono::steady_clock::time_point> encodingArrivals_[2];
  std::vector<foundation::Observer> observers_;

  // endSession and the capture's start on the writing queue, one after the other: a start
  // that comes after the end starts nothing.
  std::mutex sessionEndMutex_;
  bool sessionEnded_ = false;

  // Queues: released by endSession.
  mutable std::mutex queueMutex_;
  std::shared_ptr<foundation::SerialQueue> movieWritingQueue_;
  std::shared_ptr<foundation::SerialQueue> movieProcessingQueue_;
};
