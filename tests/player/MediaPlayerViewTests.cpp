// The player's view hands the player's video thread the memory each picture is written
// into: a few images, reused, and never one that is on screen or waiting to be shown.
#include <gtest/gtest.h>

#include <set>

#include "platform/ui/Image.h"
#include "platform/ui/ImagePixels.h"
#include "player/KWLMediaPlayerView.h"
#include "tests/player/ScriptedMediaPlayer.h"

namespace {

struct ViewFixture {
  std::shared_ptr<kwltest::ScriptedMediaPlayer> player = std::make_shared<kwltest::ScriptedMediaPlayer>("http://x/y.flv");
  std::shared_ptr<KWLMediaPlayerView> view = std::make_shared<KWLMediaPlayerView>(player);
  std::int64_t serial = 0;

  // What the video thread does with a picture it wrote: offers it; the view takes it.
  void show(media::VideoFrameBuffer buffer, int width, int height) {
    auto frame = std::make_shared<media::VideoFrame>();
    frame->width = width;
    frame->height = height;
    frame->serial = ++serial;
    frame->prepared = std::move(buffer.owner);
    player->frame = frame;
    view->refresh();
  }
};

TEST(MediaPlayerView, PicturesAreWrittenIntoAFewReusedImagesNeverOneStillHeld) {
  ViewFixture f;
  auto writer = f.player->frameWriter();
  ASSERT_TRUE(writer) << "the view offers its memory to the player";
  std::set<const std::uint8_t*> memory;
  media::VideoFrameBuffer waiting;  // written, not yet taken by the main queue
  for (int i = 0; i < 200; ++i) {
    media::VideoFrameBuffer next = writer(750, 422);
    ASSERT_TRUE(next.pixels) << "picture " << i;
    ASSERT_GE(next.bytesPerRow, 750 * 4);
    auto onScreen = f.view->image();
    if (onScreen) {
      EXPECT_NE(next.pixels, ui::pixelsForWriting(*onScreen).pixels) << "never the image on screen";
    }
    if (waiting.pixels) {
      EXPECT_NE(next.pixels, waiting.pixels) << "never a picture waiting to be shown";
    }
    next.pixels[0] = std::uint8_t(i);
    memory.insert(next.pixels);
    if (waiting.pixels) f.show(std::move(waiting), 750, 422);
    waiting = std::move(next);
  }
  EXPECT_LE(memory.size(), 4u) << "the same few images over and over: no allocation per picture";
  auto shown = f.view->image();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixelWidth(), 750);
  EXPECT_EQ(shown->pixelHeight(), 422);
  EXPECT_EQ(ui::pixelsForWriting(*shown).pixels[0], std::uint8_t(198)) << "the view shows the picture written last but one";
  EXPECT_EQ(f.view->framesDrawn(), 199);
}

TEST(MediaPlayerView, ANewSizeGetsNewImagesAndEveryImageHeldDropsThePicture) {
  ViewFixture f;
  auto writer = f.player->frameWriter();
  ASSERT_TRUE(writer);
  f.show(writer(320, 240), 320, 240);
  const auto small = writer(160, 120);
  ASSERT_TRUE(small.pixels);
  auto image = std::static_pointer_cast<const ui::Image>(small.owner);
  EXPECT_EQ(image->pixelWidth(), 160);
  EXPECT_EQ(image->pixelHeight(), 120);
  EXPECT_EQ(image->pixelAt(5, 5), 0x000000FFu) << "opaque black until written";
  // Held elsewhere (the screen, a slow main queue): no memory is handed out, nothing breaks.
  std::vector<media::VideoFrameBuffer> held{small};
  while (held.size() < 8) {
    auto more = writer(160, 120);
    if (!more.pixels) break;
    held.push_back(std::move(more));
  }
  EXPECT_LT(held.size(), 8u) << "a bounded number of images";
  EXPECT_FALSE(writer(160, 120).pixels);
  held.clear();
  EXPECT_TRUE(writer(160, 120).pixels) << "memory again once the images are let go";
}

}  // namespace
