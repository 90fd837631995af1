// The libavdevice camera, driven through libavdevice's filter-graph input ("lavfi") and a
// raw-video stream over TCP on 127.0.0.1, and the camera section of the configuration.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AVDeviceCamera.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"

namespace {

using namespace std::chrono_literals;
using media::AVDeviceCamera;
using media::CaptureDevice;
using media::CaptureSource;

// The picture is generated by a filter, so no camera hardware is needed. Its 320x240 size differs
// from the 352x288 the first test asks for, which forces the camera to scale.
const CaptureSource kTestPicture = CaptureSource::avDevice("lavfi", "testsrc2=size=320x240:rate=30");

// What a camera handed on, noted on its thread; only the first two samples are kept, the
// others are let go at once so that their pictures can be used again.
struct Received {
  // Guards the fields below, which the capture thread fills while the test thread waits on
  // count(); mutable so that the const count() can lock it.
  mutable std::mutex mutex;
  std::vector<std::shared_ptr<media::SampleBuffer>> kept;
  std::vector<std::int64_t> times;
  // Addresses only, with no ownership: a picture that is used again adds nothing, so the size is
  // the number of different buffers seen.
  std::set<const media::PixelBuffer*> pictures;
  std::set<std::string> threadNames;

  std::size_t count() const {
    std::lock_guard lock(mutex);
    return times.size();
  }
};

// The callback shares ownership of the record, so it stays valid for as long as the camera keeps
// the callback, even when a failed assertion leaves the test early.
media::Camera::Output outputInto(const std::shared_ptr<Received>& got) {
  return [got](std::shared_ptr<media::SampleBuffer> sample) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard lock(got->mutex);
    got->threadNames.insert(name);
    got->times.push_back(sample->presentationTimeUs);
    got->pictures.insert(sample->pixelBuffer.get());
    // Comes last because the move empties the pointer that the lines above read. From the third
    // sample on nothing is moved, and this reference goes when the callback returns.
    if (got->kept.size() < 2) got->kept.push_back(std::move(sample));
  };
}

// Looks at every fourth pixel of every fourth row, so a 352x288 picture gives 88 x 72 = 6336
// samples. Rows are found through bytesPerRow(), as a row may be padded beyond width x 4 bytes.
std::size_t distinctColours(const media::PixelBuffer& picture) {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < picture.height(); y += 4) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(picture.baseAddress() + y * picture.bytesPerRow());
    for (int x = 0; x < picture.width(); x += 4) colours.insert(row[x]);
  }
  return colours.size();
}

TEST(AVDeviceCamera, DeliversScaledBGRAFramesWithTheDeviceTimesFromPooledPictures) {
  AVDeviceCamera camera(kTestPicture, 352, 288, 30);
  ASSERT_TRUE(camera.open()) << camera.error();
  auto received = std::make_shared<Received>();
  const Received& got = *received;
  camera.startRunning(outputInto(received));
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return got.count() >= 16; }, 20s));
  // The checks below read the record without its lock, so delivery has to be stopped first.
  camera.stopRunning();
  EXPECT_FALSE(camera.isRunning());
  EXPECT_FALSE(camera.hasEnded());

  const auto& first = *got.kept[0]->pixelBuffer;
  EXPECT_EQ(first.width(), 352);
  EXPECT_EQ(first.height(), 288);
  EXPECT_GT(distinctColours(first), 20u) << "testsrc2 draws many colours";
  EXPECT_EQ(first.baseAddress()[3], 255) << "opaque BGRA";
  for (std::size_t i = 1; i < got.times.size(); ++i) {
    // One frame at 30 fps lasts 33,333.3 microseconds, so whole-number stamps lie 33,333 or 33,334
    // apart; the tolerance of 1 covers that rounding.
    EXPECT_NEAR(got.times[i] - got.times[i - 1], 33'333, 1) << "the source's own 30 fps stamps, frame " << i;
  }
  // Linux keeps 15 characters of a thread name, so the expected text is "Video Capture Q". A set
  // with one entry also shows that all frames came on threads of that name.
  EXPECT_EQ(got.threadNames, std::set<std::string>{std::string("Video Capture Queue").substr(0, 15)});
  // Two pictures are held here; every later frame reuses the third.
  EXPECT_EQ(got.pictures.size(), 3u);
  EXPECT_EQ(camera.deliveredFrameCount(), static_cast<std::int64_t>(got.times.size()));
}

// Each row fails for a different reason: a missing device, an unknown input format and an unknown
// filter. The fault must be reported both by open() on the calling thread and by the capture
// thread when open() was skipped.
TEST(AVDeviceCamera, ADeviceThatCannotBeOpenedGivesAClearErrorAndNoFrames) {
  struct Row {
    CaptureSource source;
    const char* expected;
  } rows[] = {
      {CaptureSource::avDevice("v4l2", "/dev/video-none"), "v4l2 /dev/video-none: cannot open"},
      {CaptureSource::avDevice("no-such-format", "/dev/video0"), "no input format of that name"},
      {CaptureSource::avDevice("lavfi", "nosuchfilter=x=1"), "lavfi nosuchfilter=x=1: cannot open"},
  };
  for (const auto& row : rows) {
    AVDeviceCamera camera(row.source, 320, 240, 30);
    auto opened = camera.open();
    ASSERT_FALSE(opened) << row.expected;
    EXPECT_NE(opened.error().message.find(row.expected), std::string::npos) << opened.error().message;

    // Started without open(): the capture thread finds the same fault, once, and ends.
    std::vector<std::string> lines;
    std::mutex linesMutex;
    // The sink refers to locals of this loop round, so the previous one is put back before they go
    // out of scope, and before lines is read without the lock.
    auto previous = foundation::setLogSink([&](foundation::LogLevel, std::string_view component, std::string_view text) {
      std::lock_guard lock(linesMutex);
      if (component == "AVDeviceCamera") lines.emplace_back(text);
    });
    auto received = std::make_shared<Received>();
    camera.startRunning(outputInto(received));
    EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return camera.hasEnded(); }, 10s));
    camera.stopRunning();
    foundation::setLogSink(previous);
    EXPECT_NE(camera.error().find(row.expected), std::string::npos) << camera.error();
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(camera.deliveredFrameCount(), 0);
  }
}

// A raw-video stream over TCP: the camera listens, the test sends one frame and then keeps
// the connection open without sending more, so the camera waits inside its read.
TEST(AVDeviceCamera, StopsWhileAReadIsWaitingAndAfterThePeerGoes) {
  // Binding with port 0 lets the system choose a free port, and getsockname writes it into
  // address. The probe is closed so that the camera can listen on that port; address is used again
  // for connecting.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(probe);
  const std::string url = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "?listen=1";
  const int width = 32, height = 24;

  for (bool peerLeaves : {false, true}) {
    AVDeviceCamera camera(CaptureSource::avDevice("rawvideo", url, {{"pixel_format", "rgb24"}}), width, height, 30);
    auto received = std::make_shared<Received>();
    const Received& got = *received;
    // Started without open(): with listen=1 opening waits for a peer, and this same thread is the
    // one that connects below.
    camera.startRunning(outputInto(received));
    int peer = -1;
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] {
          // The capture thread may not be listening yet, so a refused attempt is repeated. Each
          // retry takes a new socket, since one whose connect failed cannot be relied on for
          // another try.
          if (peer < 0) peer = socket(AF_INET, SOCK_STREAM, 0);
          if (connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
          close(peer);
          peer = -1;
          return false;
        },
        10s));
    // Exactly one rgb24 frame, 32 x 24 x 3 = 2304 bytes, so the next read finds nothing and waits.
    // With all channels at 200 the first output byte is 200 whatever the channel order.
    const std::vector<std::uint8_t> frame(width * height * 3, 200);
    ASSERT_EQ(send(peer, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return got.count() == 1; }, 10s));
    EXPECT_EQ(got.kept[0]->pixelBuffer->baseAddress()[0], 200);
    if (peerLeaves) {
      close(peer);
      EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return camera.hasEnded(); }, 10s));
      EXPECT_NE(camera.error().find("came to its end"), std::string::npos) << camera.error();
    }
    camera.stopRunning();  // would hang here if the waiting read could not be broken
    if (!peerLeaves) {
      EXPECT_FALSE(camera.hasEnded()) << "stopped, not failed";
      EXPECT_EQ(camera.error(), "");
      close(peer);
    }
  }
}

// A null "device" counts as left out and gets the default, while an empty one is refused. Numeric
// options become text, so 8 is expected as "8".
TEST(CaptureDeviceConfiguration, ReadsTheCameraSection) {
  struct Row {
    const char* json;
    const char* error = nullptr;  // nullptr: accepted
    const char* format = "";
    const char* url = "";
    media::CaptureDevicePosition position = media::CaptureDevicePosition::Unspecified;
    std::vector<std::pair<std::string, std::string>> options = {};
  } rows[] = {
      {R"({})", nullptr, "v4l2", "/dev/video0", media::CaptureDevicePosition::Back, {}},
      {R"({"format": "video4linux2", "device": "/dev/video2", "position": "front", "name": "Desk",
           "options": {"input_format": "mjpeg", "thread_queue_size": 8}})",
       nullptr, "video4linux2", "/dev/video2", media::CaptureDevicePosition::Front,
       {{"input_format", "mjpeg"}, {"thread_queue_size", "8"}}},
      {R"({"device": null, "position": "back"})", nullptr, "v4l2", "/dev/video0", media::CaptureDevicePosition::Back, {}},
      {R"({"device": ""})", "\"device\" must be a non-empty text"},
      {R"({"format": 4})", "\"format\" must be a non-empty text"},
      {R"({"position": "left"})", "\"position\" must be \"back\" or \"front\""},
      {R"({"options": ["mjpeg"]})", "\"options\" must be a dictionary"},
      {R"({"options": {"input_format": {"a": 1}}})", "the option \"input_format\" must be a text or a number"},
      {R"([1])", "not a dictionary"},
  };
  for (const auto& row : rows) {
    auto config = CaptureDevice::cameraConfigurationFromValue(nlohmann::json::parse(row.json));
    if (row.error) {
      ASSERT_FALSE(config) << row.json;
      EXPECT_NE(config.error().message.find(row.error), std::string::npos) << config.error().message;
      // Refused rows state only the JSON and the message; their other fields are just defaults and
      // must not be compared.
      continue;
    }
    ASSERT_TRUE(config) << row.json << ": " << config.error().message;
    EXPECT_EQ(config->source.kind, media::CaptureSourceKind::AVDevice);
    EXPECT_EQ(config->source.inputFormat, row.format);
    EXPECT_EQ(config->source.url, row.url);
    EXPECT_EQ(config->position, row.position);
    EXPECT_EQ(config->source.options, row.options);
    EXPECT_EQ(config->mediaType, media::CaptureMediaType::Video);
  }

  // Installing one replaces the camera at its position and keeps the other.
  auto front = std::make_shared<CaptureDevice>(*CaptureDevice::cameraConfigurationFromValue(
      nlohmann::json::parse(R"({"position": "front", "name": "Desk"})")));
  CaptureDevice::replaceDevicesAtPosition(front);
  auto devices = CaptureDevice::devices();
  // The defaults return before the assertions, which could leave the test early and let the "Desk"
  // camera stay installed for later tests. The list checked below is the copy taken beforehand.
  CaptureDevice::setDevices(CaptureDevice::defaultDevices());
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0]->localizedName(), "Synthetic Back Camera");
  EXPECT_EQ(devices[1], front);
}

}  // namespace
