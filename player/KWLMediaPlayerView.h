#pragma once
// The view of a media player: shows the player's current picture, scaled by the player's
// scaling mode, redrawn whenever the player has a new picture on screen. Holds the player
// weakly. The player converts and scales each picture on its video thread, in one pass,
// straight into one of the view's few reused images at the view's size in pixels, so a
// picture costs the main thread an image swap and nobody an allocation. Main queue only.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/MediaPlayer.h"
#include "platform/ui/ImageView.h"

class KWLMediaPlayerView : public ui::ImageView {
 public:
  explicit KWLMediaPlayerView(const std::shared_ptr<media::MediaPlayer>& player);

  // Takes the player's current picture (the player calls this for each new one).
  void refresh();
  // Pictures taken so far.
  long framesDrawn() const { return framesDrawn_; }

  void boundsSizeDidChange(ui::Size oldSize) override;

 private:
  // The images pictures are written into (any thread; used by the player's video thread).
  class ImagePool : public std::enable_shared_from_this<ImagePool> {
   public:
    // An image of width x height that no one else holds, black or with an old picture;
    // no memory when every image is still held.
    media::VideoFrameBuffer take(int width, int height);

   private:
    // One on screen, one offered to the main queue, one being written, one spare.
    static constexpr std::size_t kMaxImages = 4;
    struct Slot {
      std::shared_ptr<const ui::Image> image;
      bool lent = false;
    };
    std::mutex mutex_;
    std::vector<Slot> slots_;
  };

  void updateOutputSize();

  std::weak_ptr<media::MediaPlayer> player_;
  long framesDrawn_ = 0;
  std::int64_t lastSerial_ = 0;
};
