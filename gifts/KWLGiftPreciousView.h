#pragma once
// The full-screen layer of precious gifts: one run per gift, of a fixed length by its kind
// (aircraft 6.6 s, castle 4.0 s, ship 6.0 s, sea island 8.5 s), showing the kind's picture
// and the top text ("<sender> 送<gift>"), playing the kind's sound at its moment when the
// gift-sound switch is on (read at each run), posting "KWLBegainAutoScreenShotsNotification"
// when the hold ends, and calling the completion when the run is over. Takes touches only
// while a run plays. Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

inline constexpr const char* KWLBegainAutoScreenShotsNotification = "KWLBegainAutoScreenShotsNotification";

class KWLGiftPreciousView : public ui::View {
 public:
  // The timeline of one kind, in seconds from the start of its run.
  struct Kind {
    const char* code;
    double soundAt;
    double holdEndsAt;
    double length;
  };
  static const Kind* kindFor(const std::string& code);

  explicit KWLGiftPreciousView(const ui::Rect& frame);

  // Starts a run; false (and nothing runs) for a code that is not one of the four.
  bool start(const std::string& code, const std::string& topText, std::function<void()> completed);
  bool isAnimating() const { return animating_; }
  const std::string& currentCode() const { return code_; }
  const std::string& topText() const;
  const std::shared_ptr<ui::ImageView>& pictureView() const { return picture_; }

 private:
  bool animating_ = false;
  std::uint64_t run_ = 0;
  std::string code_;
  std::function<void()> completed_;
  std::shared_ptr<ui::ImageView> picture_;
  std::shared_ptr<ui::Label> topInfo_;
};
