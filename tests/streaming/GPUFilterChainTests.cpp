// The GPU chain on Mesa through EGL without a display: pictures go in as BGRA bytes and come
// back from the video output; the beauty filter is checked against the CPU reference.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/gl/GLContext.h"
#include "platform/media/gl/GPUFramebufferCache.h"
#include "platform/media/gl/GPUInput.h"
#include "platform/media/gl/GPUProcessingContext.h"
#include "streaming/filters/KWLGPUImageBeautyFilter.h"
#include "streaming/filters/KWLGPUImageChain.h"
#include "streaming/filters/KWLGPUImageRawDataInput.h"
#include "streaming/filters/KWLGPUImageRawDataOutput.h"
#include "streaming/filters/KWLGPUImageVideoOutput.h"
#include "streaming/filters/KWLGPUImageVideoOutputDelegate.h"
#include "tests/streaming/BeautyFilterReference.h"
#include "tests/support/TestEnvironment.h"

namespace {

using std::chrono::seconds;

// Collects the output's frames on the main queue.
class FrameCollector : public KWLGPUImageVideoOutputDelegate {
 public:
  // Called by the output, so the sample hops to the main queue and frames needs no lock: the tests
  // read it on the main thread. The block keeps the sample alive but holds a plain this, so the
  // collector has to outlive any block still queued.
  void dataOutput(std::shared_ptr<media::SampleBuffer> sample) override {
    foundation::mainQueue().async([this, sample = std::move(sample)] { frames.push_back(sample); });
  }
  // Runs the main loop while it waits, which is what lets the blocks queued by dataOutput append
  // their samples; a plain sleep here would never see a frame. Gives false if the count is not
  // reached within 20 seconds.
  bool waitFor(std::size_t count) {
    return foundation::RunLoop::main().runUntil([&] { return frames.size() >= count; }, seconds(20));
  }
  std::vector<std::shared_ptr<media::SampleBuffer>> frames;
};

// Packed BGRA bytes of a picture's rows.
std::vector<std::uint8_t> packed(const media::PixelBuffer& p) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(p.width()) * p.height() * 4);
  for (int y = 0; y < p.height(); ++y) {
    // Rows are copied one by one because bytesPerRow may be larger than width * 4. Dropping that
    // padding lets two pictures be compared byte for byte.
    std::copy_n(p.baseAddress() + static_cast<std::size_t>(y) * p.bytesPerRow(), p.width() * 4,
                out.begin() + static_cast<std::ptrdiff_t>(y) * p.width() * 4);
  }
  return out;
}

// A picture whose pixels say where they are: blue = x, green = y, red = 200.
std::vector<std::uint8_t> coordinatePicture(int width, int height) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = &bytes[(static_cast<std::size_t>(y) * width + x) * 4];
      // The cast keeps the low eight bits, so a coordinate is unique only below 256. The largest
      // picture made here is 160 x 120, which stays within that.
      px[0] = static_cast<std::uint8_t>(x);
      px[1] = static_cast<std::uint8_t>(y);
      px[2] = 200;
      px[3] = 255;
    }
  }
  return bytes;
}

class GPUFilterChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
  }

  // The parts of one chain, held together so that a test can reach each node after linking.
  // Members are destroyed in reverse order, so links goes before the nodes it was built from.
  struct Chain {
    std::shared_ptr<KWLGPUImageRawDataInput> input;
    std::shared_ptr<KWLGPUImageBeautyFilter> filter;
    std::shared_ptr<KWLGPUImageVideoOutput> output;
    std::shared_ptr<KWLGPUImageRawDataOutput> preview;
    std::shared_ptr<FrameCollector> collector = std::make_shared<FrameCollector>();
    std::unique_ptr<KWLGPUImageChain> links;
  };

  // Builds the nodes but links none of them: no frame reaches the collector until the test calls
  // one of the addGPUImageTargets methods on links. With filterAllowed false, asking for the
  // filter shape gives the plain one.
  static Chain makeChain(media::GPUSize size, bool filterAllowed = true) {
    Chain c;
    c.input = std::make_shared<KWLGPUImageRawDataInput>(size);
    c.filter = std::make_shared<KWLGPUImageBeautyFilter>();
    c.output = std::make_shared<KWLGPUImageVideoOutput>(size);
    c.output->setDelegate(c.collector);
    c.preview = std::make_shared<KWLGPUImageRawDataOutput>(size, true);
    c.links = std::make_unique<KWLGPUImageChain>(c.input, c.filter, c.output, c.preview, filterAllowed);
    return c;
  }

  // Sets the picture first and then sends it on with its time in microseconds. The two steps are
  // separate calls, so a test can also set the bytes once and send them several times, as the
  // dropped-frame test does.
  static void offer(Chain& c, const std::vector<std::uint8_t>& bytes, media::GPUSize size, std::int64_t timeUs) {
    c.input->updateDataFromBytes(bytes.data(), size);
    c.input->processDataForTimestamp(timeUs);
  }
};

TEST_F(GPUFilterChainTest, PlainShapePassesPixelsThroughUnchanged) {
  media::SyntheticCamera camera(640, 480, 30);
  media::PixelBuffer picture(640, 480);
  camera.renderFrame(1234, picture);
  const auto bytes = packed(picture);
  Chain c = makeChain({640, 480});
  c.links->addGPUImageTargets();
  offer(c, bytes, {640, 480}, 40'000);
  ASSERT_TRUE(c.collector->waitFor(1));

  const auto& sample = *c.collector->frames[0];
  ASSERT_EQ(sample.pixelBuffer->width(), 640);
  ASSERT_EQ(sample.pixelBuffer->height(), 480);
  // Exact equality, alpha included: input and output have the same size and no filter is linked,
  // so no rounding or resampling is tolerated. The frame number is then read back out of the
  // delivered picture as a second check.
  EXPECT_EQ(packed(*sample.pixelBuffer), bytes);
  EXPECT_EQ(media::SyntheticCamera::readFrameNumber(*sample.pixelBuffer), 1234);
}

// Blocks of 3 x 2 pixels alternating dark and bright green, on a skin-like red and blue:
// hard edges everywhere, the picture's borders included, where a blur tap's texels clamp.
std::vector<std::uint8_t> checkerPicture(int width, int height) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = &bytes[(static_cast<std::size_t>(y) * width + x) * 4];
      px[0] = 150;
      // Integer division makes the blocks and the parity of their sum picks the shade. Pixel (4,
      // 3) gives 1 + 1 = 2, even, so green is 20; pixel (6, 3) gives 2 + 1 = 3, odd, so green is
      // 230.
      px[1] = ((x / 3 + y / 2) % 2) ? 230 : 20;
      px[2] = 220;
      px[3] = 255;
    }
  }
  return bytes;
}

TEST_F(GPUFilterChainTest, BeautyFilterMatchesTheCpuReference) {
  enum class Picture { camera, checker };
  struct Case {
    media::GPUSize size;
    Picture picture;
    std::array<float, 2> step;
  };
  // The first three rows use the filter's initial step. The last one uses another, so a filter
  // that ignored setSingleStepXOffset would differ from the reference there.
  const Case cases[] = {
      {{640, 480}, Picture::camera, {1.0f / 240, 1.0f / 320}},
      {{1280, 720}, Picture::camera, {1.0f / 240, 1.0f / 320}},
      {{640, 480}, Picture::checker, {1.0f / 240, 1.0f / 320}},
      {{1280, 720}, Picture::checker, {1.0f / 360, 1.0f / 270}},
  };
  for (const Case& row : cases) {
    const media::GPUSize size = row.size;
    SCOPED_TRACE(testing::Message() << size.pixelWidth() << " checker " << (row.picture == Picture::checker)
                                    << " step " << row.step[0]);
    std::vector<std::uint8_t> bytes;
    if (row.picture == Picture::camera) {
      media::SyntheticCamera camera(size.pixelWidth(), size.pixelHeight(), 30);
      media::PixelBuffer picture(size.pixelWidth(), size.pixelHeight());
      camera.renderFrame(77, picture);
      bytes = packed(picture);
    } else {
      bytes = checkerPicture(size.pixelWidth(), size.pixelHeight());
    }
    // A fresh chain for each row, so the frame counter checked below starts from zero and
    // frames[0] belongs to this row.
    Chain c = makeChain(size);
    c.filter->setSingleStepXOffset(row.step[0], row.step[1]);
    c.links->addGPUImageTargetsWithFilter();
    offer(c, bytes, size, 0);
    ASSERT_TRUE(c.collector->waitFor(1));
    // Drawn by the program written for this size, not the general single pass.
    EXPECT_EQ(c.filter->sizedProgramFrameCount(), 1);

    const auto gpu = packed(*c.collector->frames[0]->pixelBuffer);
    // No beauty level is set on the filter, so the reference takes the parameters of level 4,
    // which are the filter's initial ones (see BeautyLevelTableAndInitialSettings).
    const auto cpu = beauty_reference::filter(bytes, size.pixelWidth(), size.pixelHeight(), row.step,
                                              KWLGPUImageBeautyFilter::paramsForBeautyLevel(4));
    int worst = 0, changed = 0;
    double total = 0;
    for (std::size_t i = 0; i < gpu.size(); ++i) {
      const int d = std::abs(gpu[i] - cpu[i]);
      worst = std::max(worst, d);
      total += d;
      // Every fourth byte is alpha and is skipped. The threshold of 8 lies above the tolerance of
      // 4 used against the reference, so small rounding differences do not count as a change.
      if (i % 4 != 3 && std::abs(gpu[i] - bytes[i]) > 8) ++changed;
    }
    // Two limits together: a single channel may be off by up to 4, but the mean over all bytes has
    // to stay below 0.25, so a small error spread over the whole picture fails as well.
    EXPECT_LE(worst, 4) << "largest per-channel difference from the reference";
    EXPECT_LT(total / static_cast<double>(gpu.size()), 0.25);
    // Guards against a filter and a reference that agree because both do nothing. At 640 x 480
    // there are 1,228,800 bytes, so more than 12,288 channels have to change.
    EXPECT_GT(changed, static_cast<int>(gpu.size() / 100)) << "the filter should visibly change the picture";
  }
}

TEST_F(GPUFilterChainTest, BlackStaysBlackAndFlatAreasFollowTheBlend) {
  // C = 0 gives 0 through every step; a flat grey area has h = 0.5 throughout.
  const media::GPUSize size{64, 48};
  Chain c = makeChain(size);
  c.links->addGPUImageTargetsWithFilter();
  std::vector<std::uint8_t> black(64 * 48 * 4, 0), grey(64 * 48 * 4, 128);
  // Both pictures start with their fill value in all four channels; this makes every pixel opaque.
  for (std::size_t i = 3; i < black.size(); i += 4) black[i] = grey[i] = 255;
  offer(c, black, size, 0);
  ASSERT_TRUE(c.collector->waitFor(1));
  offer(c, grey, size, 1);
  ASSERT_TRUE(c.collector->waitFor(2));
  const auto outBlack = packed(*c.collector->frames[0]->pixelBuffer);
  const auto outGrey = packed(*c.collector->frames[1]->pixelBuffer);
  const auto refGrey = beauty_reference::filter(grey, 64, 48, {1.0f / 240, 1.0f / 320},
                                                KWLGPUImageBeautyFilter::paramsForBeautyLevel(4));
  for (std::size_t i = 0; i < outBlack.size(); i += 4) {
    // The bitwise or of blue, green and red is zero only if all three are, so one check covers the
    // pixel and no rounding is allowed for black. Grey is compared in its green channel only,
    // within 1.
    ASSERT_EQ(outBlack[i] | outBlack[i + 1] | outBlack[i + 2], 0) << "pixel " << i / 4;
    ASSERT_LE(std::abs(outGrey[i + 1] - refGrey[i + 1]), 1) << "pixel " << i / 4;
  }
}

TEST_F(GPUFilterChainTest, FrameOfferedWhileTheHandOverWaitsIsDroppedAndCounted) {
  const media::GPUSize size{64, 48};
  Chain c = makeChain(size);
  c.links->addGPUImageTargets();
  const auto bytes = coordinatePicture(64, 48);
  // Set once: the three process calls below all send these bytes and differ only in their time.
  c.input->updateDataFromBytes(bytes.data(), size);

  // Hold the processing queue so that the first hand-over waits.
  std::mutex gate;
  gate.lock();
  // This block has to be queued before the first frame. It stops on the mutex held by the test, so
  // the hand-over of frame 1'000 waits behind it. Only EXPECT checks stand between lock and
  // unlock: an ASSERT that failed there would return with the queue still blocked.
  media::GPUProcessingContext::sharedImageProcessingContext().contextQueue().async([&] { std::lock_guard hold(gate); });
  c.input->processDataForTimestamp(1'000);
  EXPECT_TRUE(c.input->isHandOverPending());
  // The earlier frame is still waiting, so this one is counted as dropped and not queued. It does
  // not replace the waiting frame either: the times checked at the end are 1'000 and 3'000.
  c.input->processDataForTimestamp(2'000);
  EXPECT_EQ(c.input->droppedFrameCount(), 1);
  gate.unlock();

  ASSERT_TRUE(c.collector->waitFor(1));
  // The frame can reach the collector before the pending mark is cleared. Without this wait the
  // third frame might be dropped too, and the second waitFor would time out.
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !c.input->isHandOverPending(); }, seconds(10)));
  c.input->processDataForTimestamp(3'000);
  ASSERT_TRUE(c.collector->waitFor(2));
  EXPECT_EQ(c.collector->frames[0]->presentationTimeUs, 1'000);
  EXPECT_EQ(c.collector->frames[1]->presentationTimeUs, 3'000);
  EXPECT_EQ(c.input->droppedFrameCount(), 1);
}

TEST_F(GPUFilterChainTest, OutputCarriesTheFrameTimeAndKeepsItsSize) {
  // The input is smaller than the output: the output still has its own size.
  Chain c = makeChain({64, 48});
  c.links->addGPUImageTargets();
  const auto small = coordinatePicture(32, 24);
  // An invalid time is not refused or replaced on the way: the sample has to carry the same value
  // out.
  offer(c, small, {32, 24}, media::SampleBuffer::kInvalidTimeUs);
  ASSERT_TRUE(c.collector->waitFor(1));
  const auto& s = *c.collector->frames[0];
  EXPECT_EQ(s.kind, media::SampleBuffer::Kind::Video);
  EXPECT_EQ(s.presentationTimeUs, media::SampleBuffer::kInvalidTimeUs);
  EXPECT_FALSE(media::SampleBuffer::isValidTime(s.durationUs));
  EXPECT_FALSE(media::SampleBuffer::isValidTime(s.decodeTimeUs));
  EXPECT_EQ(s.pixelBuffer->width(), 64);
  EXPECT_EQ(s.pixelBuffer->height(), 48);
  EXPECT_EQ(c.output->videoSize(), (media::GPUSize{64, 48}));
}

TEST_F(GPUFilterChainTest, OutputTurnsAndFlipsByItsInputRotation) {
  using R = media::GPURotationMode;
  // Says where an output pixel comes from. The lambdas capture nothing, so they convert to plain
  // function pointers, and the output's size has to be passed in.
  struct Row {
    R mode;
    int (*sourceX)(int x, int y, int w, int h);  // w, h: the output's size
    int (*sourceY)(int x, int y, int w, int h);
  };
  // Every mapping goes from output to input. For RotateRight the output is 48 x 64, so output
  // pixel (10, 20) shows input pixel (20, 48 - 1 - 10) = (20, 37); for RotateLeft the same pixel
  // shows (64 - 1 - 20, 10) = (43, 10).
  const Row rows[] = {
      {R::NoRotation, [](int x, int, int, int) { return x; }, [](int, int y, int, int) { return y; }},
      {R::FlipHorizontal, [](int x, int, int w, int) { return w - 1 - x; }, [](int, int y, int, int) { return y; }},
      {R::FlipVertical, [](int x, int, int, int) { return x; }, [](int, int y, int, int h) { return h - 1 - y; }},
      {R::Rotate180, [](int x, int, int w, int) { return w - 1 - x; }, [](int, int y, int, int h) { return h - 1 - y; }},
      // A quarter turn clockwise: the output's top-left shows the input's bottom-left.
      {R::RotateRight, [](int, int y, int, int) { return y; }, [](int x, int, int w, int) { return w - 1 - x; }},
      // Counter-clockwise: the output's top-left shows the input's top-right.
      {R::RotateLeft, [](int, int y, int, int h) { return h - 1 - y; }, [](int x, int, int, int) { return x; }},
      {R::RotateRightFlipVertical, [](int, int y, int, int h) { return h - 1 - y; },
       [](int x, int, int w, int) { return w - 1 - x; }},
      {R::RotateRightFlipHorizontal, [](int, int y, int, int) { return y; }, [](int x, int, int, int) { return x; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.mode));
    const bool turned = media::rotationSwapsWidthAndHeight(row.mode);
    // The input is 64 x 48 in every row. A quarter turn needs an output with the sides exchanged,
    // otherwise the picture would be scaled and pixels would no longer match one to one.
    const int w = turned ? 48 : 64, h = turned ? 64 : 48;  // the output's size
    auto input = std::make_shared<KWLGPUImageRawDataInput>(media::GPUSize{64, 48});
    // The explicit double is needed because braces do not allow a run-time int to narrow to the
    // size's floating-point fields; the literals above are constants and may.
    auto output = std::make_shared<KWLGPUImageVideoOutput>(media::GPUSize{double(w), double(h)});
    auto collector = std::make_shared<FrameCollector>();
    output->setDelegate(collector);
    // The output is linked straight to the input, without the chain object, so this rotation is
    // the only one applied. It is set before the first frame is sent.
    output->setInputRotation(row.mode, 0);
    input->addTarget(output);
    const auto bytes = coordinatePicture(64, 48);
    input->updateDataFromBytes(bytes.data(), {64, 48});
    input->processDataForTimestamp(0);
    ASSERT_TRUE(collector->waitFor(1));
    const auto out = packed(*collector->frames[0]->pixelBuffer);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* px = &out[(static_cast<std::size_t>(y) * w + x) * 4];
        // Blue holds the source x and green the source y, both below 64, so the bytes compare
        // directly with the mapped coordinates.
        ASSERT_EQ(px[0], row.sourceX(x, y, w, h)) << "at " << x << "," << y;
        ASSERT_EQ(px[1], row.sourceY(x, y, w, h)) << "at " << x << "," << y;
      }
    }
  }
}

TEST_F(GPUFilterChainTest, BeautyLevelTableAndInitialSettings) {
  struct Row {
    int level;
    std::array<float, 4> params;
  };
  // Levels outside 1 to 5 fall back to the values of level 1, here tried with 0, 6 and -1.
  const Row rows[] = {{1, {1.0f, 1.0f, 0.15f, 0.15f}}, {2, {0.8f, 0.9f, 0.2f, 0.2f}},   {3, {0.6f, 0.8f, 0.25f, 0.25f}},
                      {4, {0.4f, 0.7f, 0.38f, 0.3f}},  {5, {0.33f, 0.63f, 0.4f, 0.35f}}, {0, {1.0f, 1.0f, 0.15f, 0.15f}},
                      {6, {1.0f, 1.0f, 0.15f, 0.15f}}, {-1, {1.0f, 1.0f, 0.15f, 0.15f}}};
  for (const Row& row : rows) EXPECT_EQ(KWLGPUImageBeautyFilter::paramsForBeautyLevel(row.level), row.params) << row.level;

  KWLGPUImageBeautyFilter filter;
  ASSERT_NE(filter.filterProgram(), nullptr) << filter.programLog();
  // OpenGL reports -1 for a uniform that the linked program does not have or does not use, so a
  // location of zero or more shows that the shader really reads it.
  EXPECT_GE(filter.inputImageTextureUniform(), 0);
  EXPECT_GE(filter.singleStepOffsetUniform(), 0);
  EXPECT_GE(filter.paramsUniform(), 0);
  // The same values as level 4 in the table above.
  EXPECT_EQ(filter.params(), (std::array<float, 4>{0.4f, 0.7f, 0.38f, 0.3f}));
  EXPECT_EQ(filter.singleStepOffset(), (std::array<float, 2>{1.0f / 240, 1.0f / 320}));
}

TEST_F(GPUFilterChainTest, ShapesLinkTheirTargetsInOrder) {
  Chain c = makeChain({64, 48});
  using T = std::vector<std::shared_ptr<media::GPUInput>>;
  // The shapes are requested one after another with no removal in between, so these checks also
  // show that each request replaces the links of the one before. Targets are compared in order,
  // output before preview.
  c.links->addGPUImageTargetsWithFilter();
  EXPECT_EQ(c.input->targets(), (T{c.filter}));
  EXPECT_EQ(c.filter->targets(), (T{c.output, c.preview}));
  c.links->addGPUImageTargets();
  EXPECT_EQ(c.input->targets(), (T{c.output, c.preview}));
  EXPECT_TRUE(c.filter->targets().empty());
  // The video output is left out, so pictures from this input reach the preview and are not
  // delivered to the collector.
  c.links->addGPUImageTargetsForGoPro();
  EXPECT_EQ(c.input->targets(), (T{c.preview}));
  c.links->removeGPUImageTargets();
  EXPECT_TRUE(c.input->targets().empty());
  EXPECT_EQ(c.links->shape(), KWLGPUImageChain::Shape::None);

  // A device that cannot afford the filter gets the plain shape when it asks for it.
  Chain old = makeChain({64, 48}, false);
  old.links->addGPUImageTargetsWithFilter();
  EXPECT_EQ(old.links->shape(), KWLGPUImageChain::Shape::Plain);
  EXPECT_EQ(old.input->targets(), (T{old.output, old.preview}));

  // Without a preview nothing is linked.
  KWLGPUImageChain headless(c.input, c.filter, c.output, nullptr, true);
  headless.addGPUImageTargetsWithFilter();
  EXPECT_EQ(headless.shape(), KWLGPUImageChain::Shape::None);
  EXPECT_TRUE(c.input->targets().empty());
}

TEST_F(GPUFilterChainTest, SteadyStreamReusesFramebuffersAndPictures) {
  const media::GPUSize size{160, 120};
  Chain c = makeChain(size);
  c.links->addGPUImageTargetsWithFilter();
  const auto bytes = coordinatePicture(160, 120);
  // The cache belongs to the shared context and may already have been used by other tests, so only
  // the growth of its count is meaningful, not the count itself.
  auto& cache = media::GPUProcessingContext::sharedImageProcessingContext().framebufferCache();
  int createdAfterWarmUp = 0;
  // Plain pointers kept as identities for counting; they are not dereferenced, since the samples
  // that held the pictures are released in the loop.
  std::vector<const media::PixelBuffer*> pictures;
  for (int i = 0; i < 30; ++i) {
    offer(c, bytes, size, i);
    ASSERT_TRUE(c.collector->waitFor(static_cast<std::size_t>(i) + 1));
    pictures.push_back(c.collector->frames.back()->pixelBuffer.get());
    // Holding the sample would keep its picture in use and force a new one for the next frame.
    // Only the pointer is cleared: the empty entry stays in the vector, so waitFor can go on
    // counting to i + 1.
    c.collector->frames.back().reset();  // the receiver is done with it
    // The output hands its framebuffer back right after delivering the frame, on its own
    // queue: let both queues finish before the next frame, so reuse is measured, not timing.
    c.output->movieWriterContext()->runSynchronously([] {});
    media::GPUProcessingContext::sharedImageProcessingContext().runSynchronously([] {});
    // Taken after five frames, when the framebuffers the chain needs exist. The 25 frames that
    // follow may not create another.
    if (i == 4) createdAfterWarmUp = cache.createdCount();
  }
  EXPECT_EQ(cache.createdCount(), createdAfterWarmUp);
  // std::unique only merges neighbours, so equal pointers have to be sorted together first. The 30
  // frames may then use at most 6 different pictures.
  std::sort(pictures.begin(), pictures.end());
  EXPECT_LE(std::unique(pictures.begin(), pictures.end()) - pictures.begin(), 6) << "pictures come from the pool";
}

}  // namespace
