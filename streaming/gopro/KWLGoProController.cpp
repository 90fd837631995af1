/*
 * Plays a camera's live stream: HTTP requests switch the stream on and off, a UDP socket sends
 * keep-alives, and libavformat reads the video that comes back. The read loop on one serial queue
 * parses each wanted video packet into H.264 units for the delegate, then passes the packet
 * through `packetQueue_` to the decode loop on a second queue, which delivers BGRA pictures.
 * `isStopGoPro_` is the shared signal that ends both loops. Shutdown runs in a fixed order: the
 * decoder finishes, the reader frees the queue, codec and input, and then a waiting `stopLive`
 * continues.
 */
#include "streaming/gopro/KWLGoProController.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/net/DatagramSocket.h"
#include "platform/net/HttpClient.h"
#include "streaming/KWLCurrentTime.h"
#include "streaming/gopro/KWLGoProControllerDelegate.h"

namespace {

constexpr const char* kStatusPath = "/gp/gpControl/status";
constexpr const char* kRestartPath = "/gp/gpControl/execute?p1=gpStream&c1=restart";
constexpr const char* kStopPath = "/gp/gpControl/execute?p1=gpStream&c1=stop";
constexpr const char* kVideoModePath = "/gp/gpControl/command/xmode?p=0";
constexpr long kStatusTimeoutMs = 2000;
constexpr auto kLoopPause = std::chrono::milliseconds(5);

// Guards the process-wide default address, which is handed out and replaced by value, so a
// caller's copy does not change under it.
std::mutex gDefaultMutex;
KWLGoProCameraAddress& defaultAddress() {
  static KWLGoProCameraAddress address;
  return address;
}

// Where the next start code begins at or after `from` (lying wholly inside), or -1.
long nextStartCode(const std::uint8_t* d, long size, long from) {
  for (long i = from; i + 2 < size; ++i) {
    if (d[i] != 0 || d[i + 1] != 0) continue;
    // A four-byte code is reported at its first zero, so that zero is not counted into the unit
    // before it. In 65 88 00 00 00 01 41 the result is 2, not 3.
    if (d[i + 2] == 1) return i;
    if (i + 3 < size && d[i + 2] == 0 && d[i + 3] == 1) return i;
  }
  return -1;
}

// Length of the start code at `at` (3 or 4), 0 when there is none.
int startCodeAt(const std::uint8_t* d, long size, long at) {
  if (at + 4 <= size && d[at] == 0 && d[at + 1] == 0 && d[at + 2] == 0 && d[at + 3] == 1) return 4;
  if (at + 3 <= size && d[at] == 0 && d[at + 1] == 0 && d[at + 2] == 1) return 3;
  return 0;
}

// Empties a packet record whose data a queue took over (the queue copied the record), so
// that the next read neither frees nor keeps what the queue now owns.
void forgetPacket(AVPacket* packet) {
  packet->buf = nullptr;
  packet->side_data = nullptr;
  packet->side_data_elems = 0;
  packet->opaque_ref = nullptr;
  packet->data = nullptr;
  packet->size = 0;
  av_packet_unref(packet);
}

// Interrupts libavformat's blocking reads once the controller is stopped.
int interruptWhenStopped(void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; }

}  // namespace

KWLGoProCameraAddress KWLGoProController::defaultCameraAddress() {
  std::lock_guard lock(gDefaultMutex);
  return defaultAddress();
}

void KWLGoProController::setDefaultCameraAddress(KWLGoProCameraAddress address) {
  std::lock_guard lock(gDefaultMutex);
  defaultAddress() = std::move(address);
}

std::shared_ptr<KWLGoProController> KWLGoProController::initGoProController(KWLGoProCameraAddress address) {
  // Shared ownership is required: the loops use `shared_from_this` and the timers
  // `weak_from_this`.
  return std::shared_ptr<KWLGoProController>(new KWLGoProController(std::move(address)));
}

KWLGoProController::KWLGoProController(KWLGoProCameraAddress address) : address_(std::move(address)) {
  socket_ = std::make_unique<net::DatagramSocket>(address_.host, address_.keepAlivePort);
  // A socket that fails to open is only logged; the controller is still built, and HTTP requests
  // do not depend on it.
  if (!socket_->isOpen()) std::cerr << "Create Socket Failed:" << socket_->error() << "\n";
  net::HttpClientOptions options;
  options.decoding = net::ReplyDecoding::raw;
  http_ = std::make_unique<net::HttpClient>(options);
  readFrameQueue_ = std::make_unique<foundation::SerialQueue>("readFrame.queue");
  decodeQueue_ = std::make_unique<foundation::SerialQueue>("decode.queue");
  avformat_network_init();
  pq_init(&packetQueue_);
}

KWLGoProController::~KWLGoProController() {
  // The flag must be set before the queues are reset, because a reset waits for loops that end on
  // this flag. The file is closed last, as the reader may write to it until then.
  isStopGoPro_.store(true);
  if (pingTimer_) pingTimer_->invalidate();
  if (queryStatusTimer_) queryStatusTimer_->invalidate();
  // The queues run their loops to the end (the stop flag ends them) before they go.
  readFrameQueue_.reset();
  decodeQueue_.reset();
  if (fileHandle_) std::fclose(fileHandle_);
}

std::string KWLGoProController::cameraUrl(const std::string& path) const {
  return "http://" + address_.host + ":" + std::to_string(address_.httpPort) + path;
}

std::shared_ptr<KWLGoProControllerDelegate> KWLGoProController::delegate() const {
  // The lock covers only the promotion to a strong pointer. The caller then holds the delegate
  // alive during its call, with no lock held.
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

void KWLGoProController::setDelegate(std::weak_ptr<KWLGoProControllerDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

void KWLGoProController::request(const std::string& path, long timeoutMs, std::function<void(bool ok)> done) {
  net::HttpRequest req = net::HttpRequest::get(cameraUrl(path));
  // A timeout of 0 keeps the request's own default.
  if (timeoutMs > 0) req.timeoutMs = timeoutMs;
  http_->send(std::move(req), [done = std::move(done)](net::HttpResult result) {
    if (done) done(result.ok());
  });
}

void KWLGoProController::isGoProLive(std::function<void()> live, std::function<void()> offline) {
  request(kStatusPath, kStatusTimeoutMs, [live = std::move(live), offline = std::move(offline)](bool ok) {
    // Any result that is not ok counts as offline, whether the camera failed to answer or refused.
    // Either callback may be empty.
    if (ok && live) live();
    if (!ok && offline) offline();
  });
}

// Queues the reader before asking the camera to restart its stream. The timers and replies hold
// the controller weakly, so a running timer does not keep it alive.
void KWLGoProController::startLive() {
  createFile();
  recvDataFromGoPro();
  setVideoMode();
  std::weak_ptr<KWLGoProController> weak = weak_from_this();
  request(kRestartPath, 0, [weak](bool ok) {
    auto self = weak.lock();
    if (!ok || !self || self->isStopGoPro_.load()) return;
    // Pings begin only once the restart has succeeded and no stop has come in the meantime.
    self->pingTimer_ = foundation::Timer::scheduledSeconds(2, true, [weak](foundation::Timer&) {
      if (auto s = weak.lock()) s->keepAlive();
    });
  });
  queryStatusTimer_ = foundation::Timer::scheduledSeconds(5, true, [weak](foundation::Timer&) {
    auto self = weak.lock();
    if (!self) return;
    self->request(kStatusPath, kStatusTimeoutMs, [weak](bool ok) {
      auto s = weak.lock();
      // One failed status poll is enough to end the session: both loops see the flag, and the
      // delegate is told with -1.
      if (ok || !s) return;
      s->isStopGoPro_.store(true);
      if (auto d = s->delegate()) d->gotGoProState(-1);
    });
  });
}

void KWLGoProController::stopLive() {
  if (pingTimer_) pingTimer_->invalidate();
  if (queryStatusTimer_) queryStatusTimer_->invalidate();
  pingTimer_.reset();
  queryStatusTimer_.reset();
  request(kStopPath, 0, {});
  isStopGoPro_.store(true);
  // (Called from the reader itself, through a delegate it was the last to hold, the stop
  // only flags: the reader ends when it returns.)
  if (readFrameQueue_->isCurrent() || decodeQueue_->isCurrent()) return;
  // The exchange lets one caller take the reader's single release; a second stop finds false and
  // returns at once instead of blocking for good. Waiting on either loop's own queue would
  // deadlock, hence the return above.
  if (isGoProRunning_.exchange(false)) readPacketSemaphore_.acquire();
}

void KWLGoProController::keepAlive() {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(kKeepAlive);
  // The length leaves out the terminating zero. A failed send is logged and the next timer tick
  // tries again.
  if (auto error = socket_->send(bytes, std::strlen(kKeepAlive))) std::cerr << "Send keepAlive Failed:" << *error << "\n";
}

void KWLGoProController::setVideoMode() { request(kVideoModePath, 0, {}); }

void KWLGoProController::setDimensions(int width, int height) {
  // Both values share one atomic, so a reader cannot pair a new width with an old height. 432 x
  // 240 is stored as 432 * 2^32 + 240. The unsigned cast keeps a negative height from spreading
  // its sign bits over the width.
  dimensions_.store((static_cast<std::int64_t>(width) << 32) | static_cast<std::uint32_t>(height));
}

void KWLGoProController::recvDataFromGoPro() {
  auto self = shared_from_this();
  // The captured pointer keeps the controller alive until the loop returns.
  readFrameQueue_->async([self] { self->readLoop(); });
}

void KWLGoProController::readLoop() {
  // Only the camera's datagrams are read; a stop interrupts a read that waits for data.
  const std::string url = "udp://" + address_.streamListenHost + ":" + std::to_string(address_.streamPort) +
                          "?sources=" + address_.host + "&overrun_nonfatal=1";
  AVFormatContext* format = nullptr;
  int videoIndex = -1;
  while (videoIndex < 0) {
    format = avformat_alloc_context();
    if (!format) return;
    // Set before the open, since opening and analysing the stream can block just as reading does.
    format->interrupt_callback.callback = interruptWhenStopped;
    format->interrupt_callback.opaque = &isStopGoPro_;
    AVDictionary* options = nullptr;
    // Small limits (2048 bytes, 2000 microseconds) shorten the start, at the price of an analysis
    // that may miss the video; the enclosing loop then tries again.
    av_dict_set(&options, "probesize", "2048", 0);
    av_dict_set(&options, "analyzeduration", "2000", 0);
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened != 0) {
      std::cout << "Couldn't open input stream.\n";
      return;  // avformat_open_input frees the context on failure
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
      std::cout << "Couldn't find stream information.\n";
      avformat_close_input(&format);
      return;
    }
    if (isStopGoPro_.load()) {
      avformat_close_input(&format);
      return;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        videoIndex = static_cast<int>(i);
        break;
      }
    }
    if (videoIndex < 0) {
      // The short analysis can start between the camera's program tables and take its
      // video for something else: read the stream again from a fresh start.
      std::cout << "Didn't find a video stream.\n";
      avformat_close_input(&format);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (isStopGoPro_.load()) return;
    }
  }
  // From here on the exits go through `finish`, whose release is what `stopLive` waits for once
  // this flag is set. The returns above leave it false, so nobody waits for them.
  isGoProRunning_.store(true);
  av_dump_format(format, 0, url.c_str(), 0);
  AVCodecContext* codec = nullptr;
  auto finish = [&] {
    if (codec) avcodec_free_context(&codec);
    avformat_close_input(&format);
    // Released last, so that a `stopLive` that wakes up finds the codec and the input already
    // freed.
    readPacketSemaphore_.release();
  };
  const AVCodec* decoder = avcodec_find_decoder(format->streams[videoIndex]->codecpar->codec_id);
  if (!decoder) {
    std::cout << "Codec not found.\n";
    return finish();
  }
  codec = avcodec_alloc_context3(decoder);
  if (!codec || avcodec_parameters_to_context(codec, format->streams[videoIndex]->codecpar) < 0) {
    std::cout << "Codec not found.\n";
    return finish();
  }
  codec->width = 432;
  codec->height = 240;
  if (avcodec_open2(codec, decoder, nullptr) < 0) {
    std::cout << "Could not open codec.\n";
    return finish();
  }
  // Gives the encoded units a size before the first picture is decoded; the decoder updates it
  // with each picture.
  setDimensions(codec->width, codec->height);
  AVPacket* packet = av_packet_alloc();
  pq_start(&packetQueue_);
  // From here the decoder uses the codec context; the reader only reads packets.
  codec_ = codec;
  decodeDataFromGoPro();
  while (!isStopGoPro_.load()) {
    const int read = av_read_frame(format, packet);
    // Timeouts and temporary shortages are retried, which also checks the stop flag again. Other
    // errors end the reading, and the reader then waits below for the decoder, which keeps running
    // until the stop.
    if (read == AVERROR(ETIMEDOUT) || read == AVERROR(EAGAIN)) continue;
    if (read < 0) break;
    if (packet->stream_index != videoIndex) {
      av_packet_unref(packet);
      std::this_thread::sleep_for(kLoopPause);
    } else if (isNeedStream_.load()) {
      // Parsed before the put, because after it the packet's data belongs to the queue and the
      // decoder may release it.
      parseH264(packet->data, packet->size);
      if (pq_put(&packetQueue_, packet) == 0) forgetPacket(packet);
      std::this_thread::sleep_for(kLoopPause);
    } else {
      // Unwanted packets are still read and dropped, so the stream keeps draining and neither the
      // delegate nor the decoder sees them.
      av_packet_unref(packet);
    }
  }
  av_packet_free(&packet);
  decodePacketSemaphore_.acquire();  // the decoder ends at the stop
  codec_ = nullptr;
  // The reader is the queue's only writer, so it empties and ends the queue once the
  // decoder is done: no put can meet a destroyed queue.
  pq_flush(&packetQueue_);
  pq_destroy(&packetQueue_);
  finish();
}

void KWLGoProController::decodeDataFromGoPro() {
  auto self = shared_from_this();
  decodeQueue_->async([self] { self->decodeLoop(); });
}

void KWLGoProController::decodeLoop() {
  AVCodecContext* codec = codec_;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* scaler = nullptr;
  while (codec && packet && frame && !isStopGoPro_.load()) {
    // The get does not block (third argument 0), so an empty queue leads to a short pause and a
    // fresh look at the stop flag.
    if (pq_get(&packetQueue_, packet, 0, nullptr) != 1 || !packet->data) {
      std::this_thread::sleep_for(kLoopPause);
      continue;
    }
    if (avcodec_send_packet(codec, packet) < 0) {
      std::cout << "Decode Error.\n";
      av_packet_unref(packet);
      continue;
    }
    // One packet may yield no picture or several, so the decoder is drained until it has no more
    // to give.
    while (avcodec_receive_frame(codec, frame) == 0) {
      setDimensions(codec->width, codec->height);
      const int width = frame->width, height = frame->height;
      // The picture's own format and size: a camera may change either mid-stream.
      scaler = sws_getCachedContext(scaler, width, height, static_cast<AVPixelFormat>(frame->format), width, height,
                                    AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
      if (!scaler || width <= 0 || height <= 0) {
        av_frame_unref(frame);
        continue;
      }
      // Rows are packed without padding: 432 x 240 gives a stride of 1728 and 414720 bytes.
      const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
      std::vector<std::uint8_t> bgra(bytes);
      std::uint8_t* planes[4] = {bgra.data(), nullptr, nullptr, nullptr};
      int strides[4] = {width * 4, 0, 0, 0};
      sws_scale(scaler, frame->data, frame->linesize, 0, height, planes, strides);
      av_frame_unref(frame);
      if (auto d = delegate()) d->gotGoProDecodedData(std::move(bgra), static_cast<std::int32_t>(bytes), width, height);
    }
    av_packet_unref(packet);
    std::this_thread::sleep_for(kLoopPause);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  sws_freeContext(scaler);
  // Comes after the last use of the codec and the queue, since the reader frees both as soon as it
  // gets this.
  decodePacketSemaphore_.release();
}

// Walks the packet from start code to start code. For 00 00 00 01 67 AA 00 00 00 01 65 the first
// unit spans bytes 4 to 5 (type 7); the walk resumes at 6 and the second unit is byte 10 (type 5),
// ending at the packet's end. Data that does not begin with a start code is dropped whole.
void KWLGoProController::parseH264(const std::uint8_t* data, int size) {
  if (!data || size <= 0) return;
  const long n = size;
  long at = 0;
  while (true) {
    const int code = startCodeAt(data, n, at);
    if (code == 0) {
      std::cout << "not find start code\n";
      return;
    }
    const long begin = at + code;
    const long next = nextStartCode(data, n, begin);
    const long end = next < 0 ? n : next;
    // Two start codes in a row enclose no unit, and there is no header byte to read.
    if (begin < end) {
      const std::uint8_t* nal = data + begin;
      const auto length = static_cast<std::size_t>(end - begin);
      // The low five bits of the header are the unit type: 0x65 gives 5 (a key picture's slice),
      // 0x41 gives 1 (another slice), 7 is an SPS and 8 a PPS. Other types are passed over.
      const int type = nal[0] & 0x1F;
      if (type == 1 || type == 5) {
        // Slices go out with a four-byte start code even when they arrived with a three-byte one.
        std::vector<std::uint8_t> unit = {0, 0, 0, 1};
        unit.insert(unit.end(), nal, nal + length);
        const std::int64_t dims = dimensions_.load();
        if (auto d = delegate()) {
          d->gotGoProEncodedData(unit, type == 5, KWLCurrentTime::currentMiliseonds(),
                                 static_cast<std::int32_t>(dims >> 32), static_cast<std::int32_t>(dims & 0xFFFFFFFF));
        }
        writeFile(unit.data(), unit.size());
      } else if (type == 7 || type == 8) {
        // A unit longer than the store is refused (logged), never cut.
        if (length > kParameterSetSize) {
          foundation::logWarning("KWLGoProController", "parameter set of " + std::to_string(length) + " bytes ignored");
        } else if (type == 7) {
          // An SPS is only stored here; the delegate hears of it when a PPS follows.
          std::lock_guard lock(parameterMutex_);
          std::memcpy(spsData_, nal, length);
          spsSize_ = length;
        } else {
          // Copies are taken under the lock and used after it, so a delegate may call `storedSps`
          // or `storedPps` from its callback without deadlock. If no SPS has come yet, its copy is
          // empty.
          std::vector<std::uint8_t> sps, pps;
          {
            std::lock_guard lock(parameterMutex_);
            std::memcpy(ppsData_, nal, length);
            ppsSize_ = length;
            sps.assign(spsData_, spsData_ + spsSize_);
            pps.assign(ppsData_, ppsData_ + ppsSize_);
          }
          writeFileWithoutStartCode(sps.data(), sps.size());
          writeFileWithoutStartCode(pps.data(), pps.size());
          if (auto d = delegate()) d->gotGoProSpsPps(sps, pps, 0);
        }
      }
    }
    if (next < 0) return;
    at = next;
  }
}

// Takes the parameter sets from stream metadata in either of two layouts, told apart by the first
// byte: 1 opens a configuration record, otherwise start codes are expected. The record replaces
// stored sets, while the start-code form fills only those still empty.
void KWLGoProController::parseVideoMetaData(const std::uint8_t* data, int size) {
  if (!data || size <= 0) return;
  const auto n = static_cast<std::size_t>(size);
  std::lock_guard lock(parameterMutex_);
  if (data[0] == 1) {
    // An AVC decoder configuration record: the first SPS and the first PPS.
    if (n < 6) return;
    std::size_t at = 6;
    // Byte 5 holds the SPS count in its low five bits, and a two-byte big-endian length follows.
    // With one SPS of 10 bytes, the length is at 6, the data at 8, the PPS count at 18 and the PPS
    // length at 19.
    if ((data[5] & 0x1F) != 0) {
      if (at + 2 > n) return;
      const std::size_t length = static_cast<std::size_t>(data[at] << 8 | data[at + 1]);
      // Checked against both the input and the store before copying. A bad PPS further on leaves
      // the SPS already stored.
      if (at + 2 + length > n || length > kParameterSetSize) return;
      std::memcpy(spsData_, data + at + 2, length);
      spsSize_ = length;
      at += 2 + length;
    }
    if (at >= n || data[at] == 0) return;
    ++at;
    if (at + 2 > n) return;
    const std::size_t length = static_cast<std::size_t>(data[at] << 8 | data[at + 1]);
    if (at + 2 + length > n || length > kParameterSetSize) return;
    std::memcpy(ppsData_, data + at + 2, length);
    ppsSize_ = length;
    return;
  }
  const long total = size;
  // Without a start code this is 0, so data that begins directly with the SPS header is accepted
  // too.
  long at = startCodeAt(data, total, 0);
  if (at >= total || data[at] != 0x67) return;
  long next = nextStartCode(data, total, at);
  if (next >= 0 && total - next < 4) next = -1;
  const long spsEnd = next < 0 ? total : next;
  if (spsSize_ == 0 && static_cast<std::size_t>(spsEnd - at) <= kParameterSetSize) {
    spsSize_ = static_cast<std::size_t>(spsEnd - at);
    std::memcpy(spsData_, data + at, spsSize_);
  }
  if (next < 0) return;
  at = next + startCodeAt(data, total, next);
  if (at >= total || data[at] != 0x68) return;
  long after = nextStartCode(data, total, at);
  const long ppsEnd = after < 0 ? total : after;
  if (ppsSize_ == 0 && static_cast<std::size_t>(ppsEnd - at) <= kParameterSetSize) {
    ppsSize_ = static_cast<std::size_t>(ppsEnd - at);
    std::memcpy(ppsData_, data + at, ppsSize_);
  }
}

void KWLGoProController::createFile() {
  filePath_ = (std::filesystem::path(foundation::DataRoot::shared().documents()) / "test.264").string();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(filePath_).parent_path(), ec);
  // If the old file cannot be removed, the current handle and the write switch stay as they were.
  if (std::filesystem::exists(filePath_, ec) && !std::filesystem::remove(filePath_, ec)) return;
  if (fileHandle_) std::fclose(fileHandle_);
  fileHandle_ = std::fopen(filePath_.c_str(), "w+b");
  if (!fileHandle_) std::cout << "file is not writable\n";
  // A new file starts with writing switched off, so `writeFile` does nothing until the switch is
  // turned on.
  enableWriteFile_ = false;
}

void KWLGoProController::writeFile(const std::uint8_t* data, std::size_t size) {
  if (!enableWriteFile_ || !fileHandle_ || !data) return;
  // Appends wherever the position was left, as the handle is open for reading as well.
  std::fseek(fileHandle_, 0, SEEK_END);
  std::fwrite(data, 1, size, fileHandle_);
}

void KWLGoProController::writeFileWithoutStartCode(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};
  // Stored parameter sets lack a start code; without one, a reader of the file could not tell
  // where they begin.
  writeFile(kStartCode, 4);
  writeFile(data, size);
}

std::vector<std::uint8_t> KWLGoProController::storedSps() const {
  std::lock_guard lock(parameterMutex_);
  // A copy made under the lock, so the parser may replace the set afterwards. It is empty until an
  // SPS has been stored.
  return {spsData_, spsData_ + spsSize_};
}

std::vector<std::uint8_t> KWLGoProController::storedPps() const {
  std::lock_guard lock(parameterMutex_);
  return {ppsData_, ppsData_ + ppsSize_};
}
