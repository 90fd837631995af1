// One microphone heard by several consumers: the tap, and the audio queue with a capture
// session's audio output listening at once.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/media/AudioQueue.h"
#include "platform/media/CaptureAudioDataOutput.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/MicrophoneTap.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticMicrophone.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Samples that count up (0, 1, 2, ... wrapping at 32768), so a gap or a repeat shows. The
// counters are plain on purpose: two threads reading at once is a race the sanitizer sees.
class RampMicrophone final : public media::Microphone {
 public:
  explicit RampMicrophone(media::MicrophonePacing pacing) : pacing_(44100, 441.0, pacing) {}
  int sampleRate() const override { return 44100; }
  bool read(std::int16_t* out, std::size_t count) override {
    if (!pacing_.read(out, count)) return false;
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::int16_t>(next_++ & 0x7FFF);
    ++reads_;
    std::lock_guard lock(threadsMutex_);
    threads_.insert(std::this_thread::get_id());
    return true;
  }
  int reads() const {
    std::lock_guard lock(threadsMutex_);
    return reads_;
  }
  std::size_t readerThreads() const {
    std::lock_guard lock(threadsMutex_);
    return threads_.size();
  }

 private:
  media::SyntheticMicrophone pacing_;
  std::int64_t next_ = 0;
  int reads_ = 0;
  mutable std::mutex threadsMutex_;
  std::set<std::thread::id> threads_;
};

// Checks that `samples` count up by one throughout; the first value.
std::int16_t expectRamp(const std::vector<std::int16_t>& samples, const char* who) {
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i] != ((samples[i - 1] + 1) & 0x7FFF)) {
      ADD_FAILURE() << who << ": sample " << i << " is " << samples[i] << " after " << samples[i - 1];
      break;
    }
  }
  return samples.empty() ? -1 : samples[0];
}

TEST(MicrophoneTap, EveryTapHearsEveryBlockReadByOneThreadAndFinishesAfterTheReadInProgress) {
  auto mic = std::make_shared<RampMicrophone>(media::MicrophonePacing::Unpaced);
  auto a = media::MicrophoneTap::open(mic);
  auto b = media::MicrophoneTap::open(mic);
  ASSERT_TRUE(a && b);
  constexpr std::size_t kBlocks = 80;  // more than a tap may hold, so the reader waits for both
  std::vector<std::int16_t> heardA(kBlocks * 1024), heardB(kBlocks * 1024);
  std::thread other([&] {
    for (std::size_t i = 0; i < kBlocks; ++i) ASSERT_TRUE(b->read(heardB.data() + i * 1024, 1024));
  });
  for (std::size_t i = 0; i < kBlocks; ++i) ASSERT_TRUE(a->read(heardA.data() + i * 1024, 1024));
  other.join();
  const std::int16_t firstA = expectRamp(heardA, "first tap");
  const std::int16_t firstB = expectRamp(heardB, "second tap");
  EXPECT_EQ(firstA, 0);
  EXPECT_LE(firstA, firstB) << "the second tap hears from when it was opened";
  EXPECT_EQ(mic->readerThreads(), 1u);

  // A finished tap gives what it was handed, then nothing; the other goes on hearing.
  a->finish();
  int left = 0;
  std::vector<std::int16_t> block(1024);
  while (a->read(block.data(), block.size())) ++left;
  EXPECT_LE(left, static_cast<int>(media::MicrophoneTap::kMaxBufferedSamples / 1024) + 1);
  EXPECT_TRUE(b->read(block.data(), block.size()));
  EXPECT_FALSE(a->read(block.data(), block.size()));
}

TEST(MicrophoneTap, AudioQueueAndCaptureOutputListeningTogetherEachHearEveryBlock) {
  auto mic = std::make_shared<RampMicrophone>(media::MicrophonePacing::RealTime);
  media::Microphone::setCurrent(mic);

  // The capture session's audio output, gathering blocks on the main queue.
  media::CaptureSession session;
  session.addInput(media::CaptureDeviceInput::deviceInputWithDevice(
      media::CaptureDevice::defaultDeviceWithMediaType(media::CaptureMediaType::Audio)));
  auto output = std::make_shared<media::CaptureAudioDataOutput>();
  auto blocks = std::make_shared<std::vector<std::shared_ptr<media::SampleBuffer>>>();
  output->setSampleBufferDelegate(
      [blocks](std::shared_ptr<media::SampleBuffer> s) {
        foundation::mainQueue().async([blocks, s] { blocks->push_back(s); });
      },
      std::make_shared<foundation::SerialQueue>("Audio Capture Queue"));
  session.addOutput(output);

  // The AAC queue, counting packets.
  media::AudioStreamFormat format;
  format.sampleRate = 44100;
  format.formatId = media::kAudioFormatMPEG4AAC;
  format.channelsPerFrame = 1;
  std::atomic<int> packets{0};
  std::unique_ptr<media::AudioQueue> queue;
  ASSERT_EQ(media::AudioQueue::newInput(format,
                                        [&](media::AudioQueue& q, media::AudioQueue::Buffer* buffer) {
                                          ++packets;
                                          q.enqueueBuffer(buffer);
                                        },
                                        &queue),
            0);
  for (int i = 0; i < 3; ++i) {
    media::AudioQueue::Buffer* buffer = nullptr;
    ASSERT_EQ(queue->allocateBuffer(queue->maximumOutputPacketSize(), &buffer), 0);
    queue->enqueueBuffer(buffer);
  }

  session.startRunning();
  queue->start();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return blocks->size() >= 20 && packets >= 20; }));
  queue->stop(true);
  session.stopRunning();
  const int reads = mic->reads();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return blocks->size() + 2 >= static_cast<std::size_t>(reads); }));
  media::Microphone::setCurrent(nullptr);

  // The capture output heard one unbroken ramp, the AAC queue as many blocks, and the
  // microphone was read once per block, by one thread.
  std::vector<std::int16_t> heard;
  for (const auto& b : *blocks) heard.insert(heard.end(), b->pcm.begin(), b->pcm.end());
  expectRamp(heard, "capture output");
  EXPECT_LE(reads, static_cast<int>(blocks->size()) + 2);
  EXPECT_GE(packets, static_cast<int>(blocks->size()) - 3);
  EXPECT_EQ(mic->readerThreads(), 1u);
}

}  // namespace
