#pragma once
// The view of a media player: shows the player's current picture, scaled by the player's
// scaling mode, redrawn whenever the player has a new picture on screen. Holds the player
// weakly. Main queue only.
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

 private:
  std::weak_ptr<media::MediaPlayer> player_;
  long framesDrawn_ = 0;
  std::int64_t lastSerial_ = 0;
};
