// The GoPro source: cutting its stream into NAL units, and against a stub camera
// (cpp-httplib answers the control paths, ffmpeg sends the MPEG-TS stream over UDP, a UDP
// socket receives the keep-alives).
#include <gtest/gtest.h>


#include <atomic>
#include <mutex>

#include "streaming/gopro/KWLGoProController.h"
#include "streaming/gopro/KWLGoProControllerDelegate.h"
#include "tests/streaming/GoProStubCamera.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::seconds;
using kwltest::pumpUntil;
using gopro_test::StubCamera;
using gopro_test::freeUdpPort;

// Keeps what the controller reports so that a test can compare it afterwards. Callbacks append
// under the mutex, and a test that looks in while a stream is running has to go through read(),
// since a push_back may move a vector's elements.
class RecordingDelegate : public KWLGoProControllerDelegate {
 public:
  struct Slice {
    Bytes data;
    bool key;
    int width, height;
  };
  void gotGoProSpsPps(const Bytes& sps, const Bytes& pps, std::int32_t) override {
    std::lock_guard lock(mutex);
    parameterSets.emplace_back(sps, pps);
  }
  void gotGoProEncodedData(const Bytes& data, bool key, std::uint32_t, std::int32_t w, std::int32_t h) override {
    std::lock_guard lock(mutex);
    slices.push_back({data, key, w, h});
  }
  void gotGoProDecodedData(Bytes bgra, std::int32_t size, std::int32_t w, std::int32_t h) override {
    std::lock_guard lock(mutex);
    // A picture counts only if the reported size matches the buffer and is four bytes a pixel:
    // 432x240 must come as 414720 bytes. A wrong one is dropped here, so it shows up as a wait for
    // pictures that times out.
    if (static_cast<std::size_t>(size) == bgra.size() && size == w * h * 4) pictures.emplace_back(w, h);
  }
  void gotGoProState(std::int32_t state) override {
    std::lock_guard lock(mutex);
    states.push_back(state);
  }
  // Runs f with the mutex held and returns its result by value, so the result stays valid after
  // the unlock. f must not call read() again: the mutex is not recursive.
  template <class F>
  auto read(F&& f) {
    std::lock_guard lock(mutex);
    return f();
  }
  std::mutex mutex;
  std::vector<std::pair<Bytes, Bytes>> parameterSets;
  std::vector<Slice> slices;
  std::vector<std::pair<int, int>> pictures;
  std::vector<int> states;
};

TEST(GoProParseTest, CutsPacketsIntoNalUnits) {
  // Expected parameter sets are (SPS, PPS) pairs without start codes; expected slices carry a
  // 4-byte start code.
  struct Row {
    const char* name;
    Bytes packet;
    std::vector<std::pair<Bytes, Bytes>> parameterSets;
    std::vector<Bytes> slices;
  };
  // The low five bits of a unit's first byte give its type. In the first row 0x67 is 7 (SPS), 0x68
  // is 8 (PPS) and 0x65 is 5 (key slice); the pair is reported once, and the slice's 3-byte start
  // code comes out as four bytes. The third row does contain a start code, but not at the front,
  // and then nothing at all may be reported.
  const Row rows[] = {
      {"SPS, PPS and a key slice",
       {0, 0, 0, 1, 0x67, 0x42, 0x1E, 0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0, 0, 1, 0x65, 0x88, 0x84},
       {{{0x67, 0x42, 0x1E}, {0x68, 0xCE, 0x3C}}},
       {{0, 0, 0, 1, 0x65, 0x88, 0x84}}},
      {"a 3-byte start code gets a 4-byte one", {0, 0, 1, 0x41, 0x9A, 0x10}, {}, {{0, 0, 0, 1, 0x41, 0x9A, 0x10}}},
      {"no start code", {0x09, 0x10, 0, 0, 0, 1, 0x65, 0x88}, {}, {}},
      {"a PPS before any SPS", {0, 0, 0, 1, 0x68, 0xCE}, {{{}, {0x68, 0xCE}}}, {}},
      {"two slices, each by itself", {0, 0, 1, 0x41, 0x01, 0, 0, 1, 0x41, 0x02}, {},
       {{0, 0, 0, 1, 0x41, 0x01}, {0, 0, 0, 1, 0x41, 0x02}}},
      {"other NAL types are ignored", {0, 0, 0, 1, 0x06, 0x05, 0, 0, 0, 1, 0x09, 0xF0}, {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row needs a new controller: an SPS stored by the first row would otherwise turn up in
    // the row where a PPS comes before any SPS.
    auto controller = KWLGoProController::initGoProController();
    auto delegate = std::make_shared<RecordingDelegate>();
    controller->setDelegate(delegate);
    // The lists are compared right after this call without waiting, so parseH264 has to make its
    // callbacks before it returns.
    controller->parseH264(row.packet.data(), static_cast<int>(row.packet.size()));
    EXPECT_EQ(delegate->parameterSets, row.parameterSets);
    std::vector<Bytes> slices;
    for (const auto& s : delegate->slices) slices.push_back(s.data);
    EXPECT_EQ(slices, row.slices);
  }
  // A parameter set longer than the store is refused, never cut.
  auto controller = KWLGoProController::initGoProController();
  Bytes big = {0, 0, 0, 1, 0x67};
  // This makes a unit of 2001 bytes behind the start code. The filler has no zero bytes, so no
  // second start code can appear in it and split the unit.
  big.resize(big.size() + 2000, 0x11);
  controller->parseH264(big.data(), static_cast<int>(big.size()));
  EXPECT_TRUE(controller->storedSps().empty());
}

TEST(GoProParseTest, ReadsTheFirstParameterSetsOfAConfigurationRecord) {
  // Byte 5 (0xE1) holds the SPS count in its low five bits, here 1. The length 0, 3 then covers
  // 0x67 0x42 0x1E; after the PPS count of 1, the length 0, 2 covers 0x68 0xCE.
  const Bytes record = {1, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0, 3, 0x67, 0x42, 0x1E, 1, 0, 2, 0x68, 0xCE};
  auto controller = KWLGoProController::initGoProController();
  controller->parseVideoMetaData(record.data(), static_cast<int>(record.size()));
  EXPECT_EQ(controller->storedSps(), (Bytes{0x67, 0x42, 0x1E}));
  EXPECT_EQ(controller->storedPps(), (Bytes{0x68, 0xCE}));
  // The SPS length says 200 but one byte follows, so the length has to be checked against the
  // packet's end before anything is stored.
  const Bytes truncated = {1, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0, 200, 0x67};
  auto other = KWLGoProController::initGoProController();
  other->parseVideoMetaData(truncated.data(), static_cast<int>(truncated.size()));
  EXPECT_TRUE(other->storedSps().empty());
}

class GoProPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int exitCode = -1;
    kwltest::runCommand("ffmpeg -hide_banner -version", &exitCode);
    if (exitCode != 0) KWL_SKIP_WITHOUT_PEER("ffmpeg is not installed");
  }
  kwltest::TempDataRoot root_;
  StubCamera camera_;
};

TEST_F(GoProPeerTest, ProbesStreamsKeepsAliveAndStopsPromptly) {
  auto controller = KWLGoProController::initGoProController(camera_.address());
  auto delegate = std::make_shared<RecordingDelegate>();
  controller->setDelegate(delegate);
  // 0 means no answer yet, 1 live, -1 not live; exactly one of the two callbacks is expected to
  // change it.
  int answer = 0;
  controller->isGoProLive([&] { answer = 1; }, [&] { answer = -1; });
  ASSERT_TRUE(pumpUntil([&] { return answer != 0; }));
  ASSERT_EQ(answer, 1);

  ASSERT_TRUE(camera_.startStream());
  controller->setStreamStatus(true);
  controller->startLive();
  ASSERT_TRUE(pumpUntil([&] {
    // Waiting for both lists covers both paths: slices come from cutting the stream, pictures from
    // decoding it.
    return delegate->read([&] { return delegate->slices.size() >= 30 && delegate->pictures.size() >= 10; });
  }, seconds(20)));
  std::optional<std::string> keepAlive;
  // The datagram is stored inside the condition because keepAlive() hands out the next one at each
  // call; asking again afterwards could find none.
  ASSERT_TRUE(pumpUntil([&] { return (keepAlive = camera_.keepAlive()).has_value(); }, seconds(10)));
  EXPECT_EQ(*keepAlive, "_GPHD_:0:0:2:0.000000");
  EXPECT_TRUE(camera_.requested("/gp/gpControl/command/xmode?p=0"));
  EXPECT_TRUE(camera_.requested("/gp/gpControl/execute?p1=gpStream&c1=restart"));
  // The stream is still running, so the lock is held over all these checks to keep the vectors
  // from growing under the loops.
  delegate->read([&] {
    EXPECT_FALSE(delegate->parameterSets.empty());
    EXPECT_EQ(delegate->parameterSets.front().first.at(0) & 0x1F, 7);
    EXPECT_EQ(delegate->parameterSets.front().second.at(0) & 0x1F, 8);
    int keys = 0;
    for (const auto& s : delegate->slices) {
      EXPECT_EQ(Bytes(s.data.begin(), s.data.begin() + 4), (Bytes{0, 0, 0, 1}));
      // Byte 4 is the first one behind the start code; type 5 is an IDR slice, the only kind that
      // may be flagged as key.
      EXPECT_EQ(s.key, (s.data[4] & 0x1F) == 5);
      EXPECT_EQ(s.width, 432);
      EXPECT_EQ(s.height, 240);
      keys += s.key ? 1 : 0;
    }
    EXPECT_GE(keys, 1);
    for (const auto& p : delegate->pictures) EXPECT_EQ(p, (std::pair<int, int>{432, 240}));
    return 0;
  });

  // The camera keeps sending; the stop still ends the reader and the decoder.
  controller->stopLive();
  EXPECT_TRUE(controller->isStopped());
  EXPECT_TRUE(pumpUntil([&] { return camera_.requested("/gp/gpControl/execute?p1=gpStream&c1=stop"); }));
  // The count is taken after the stop and compared once the waiting keep-alives are drained. As
  // the stub still sends its stream, an unchanged count shows that nothing reads it any more.
  const auto slices = delegate->read([&] { return delegate->slices.size(); });
  ASSERT_TRUE(pumpUntil([&] { return camera_.keepAlive() == std::nullopt; }));
  EXPECT_EQ(delegate->read([&] { return delegate->slices.size(); }), slices);
}

TEST_F(GoProPeerTest, SilentCameraStopsAtOnceAndLostCameraIsReportedAtEachPoll) {
  // Absent: nothing listens on the control port.
  {
    KWLGoProCameraAddress nowhere = camera_.address();
    nowhere.httpPort = freeUdpPort();  // (a TCP port with nothing on it, as likely as not)
    auto absent = KWLGoProController::initGoProController(nowhere);
    int answer = 0;
    absent->isGoProLive([&] { answer = 1; }, [&] { answer = -1; });
    ASSERT_TRUE(pumpUntil([&] { return answer != 0; }));
    EXPECT_EQ(answer, -1);
  }
  kwltest::ManualClockScope clock;
  auto controller = KWLGoProController::initGoProController(camera_.address());
  auto delegate = std::make_shared<RecordingDelegate>();
  controller->setDelegate(delegate);
  controller->startLive();  // no stream comes: the reader waits on the silent port
  // The server still accepts connections but answers 500, which must count as a lost camera too.
  camera_.setAnswering(false);
  // Each step of 5 s must bring one more report: one state after the first, two after the second,
  // although nothing changed between them.
  for (int poll = 1; poll <= 2; ++poll) {
    clock.advanceSeconds(5);
    ASSERT_TRUE(pumpUntil([&] { return delegate->read([&] { return delegate->states.size(); }) == static_cast<std::size_t>(poll); }));
  }
  EXPECT_EQ(delegate->states, (std::vector<int>{-1, -1}));
  controller->stopLive();  // returns although no datagram ever came
  EXPECT_TRUE(controller->isStopped());
}

}  // namespace
