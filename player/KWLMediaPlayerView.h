#pragma once
// The view of a media player: shows the player's current picture, scaled by the player's
// scaling mode, redrawn whenever the player has a new picture on screen. Holds the player
// weakly. The player hands it pictures already scaled to the view's size in pixels and
// already made into images on its video thread, so a picture costs the main thread an
// image swap. Main queue only.
#include <memory>

#include "platform/ui/ImageView.h"

namespace media {
class MediaPlayer;
}

class KWLMediaPlayerView : public ui::ImageView {
 public:
  explicit KWLMediaPlayerView(const std::shared_ptr<media::MediaPlayer>& player);

  // Takes the player's current picture (the player calls this for each new one).
  void refresh();
  // Pictures taken so far.
  long framesDrawn() const { return framesDrawn_; }

  void boundsSizeDidChange(ui::Size oldSize) override;

 private:
  void updateOutputSize();

  std::weak_ptr<media::MediaPlayer> player_;
  long framesDrawn_ = 0;
  std::int64_t lastSerial_ = 0;
};
