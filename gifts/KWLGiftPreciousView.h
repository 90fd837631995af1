#pragma once
// The full-screen layer of precious gifts: one run per gift, of a fixed length by its kind
// (aircraft 6.6 s, castle 4.0 s, ship 6.0 s, sea island 8.5 s). Each kind has its own stage
// of pictures (animated GIFs of the application where it moves by itself) that play the
// kind's keyframes: the aircraft crosses, turns, crosses back, settles and flies out; the
// castle fades in; the ship rises out of the sea; the island drops among clouds under a sun
// and bounces. Each run shows the top text ("<sender> 送<gift>"), plays the kind's sound at
// its moment when the gift-sound switch is on (read at each run), posts
// "KWLBegainAutoScreenShotsNotification" when the hold ends, puts its stage back at rest
// and calls the completion. A stage is in the layer only during its run; the layer takes
// touches only then. A start for a kind whose stage is running is refused. Main queue only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class Image;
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
  // The animated picture "<name>.gif" of the application; null when there is none.
  static std::shared_ptr<const ui::Image> gifImageWithName(const std::string& name);

  explicit KWLGiftPreciousView(const ui::Rect& frame);

  // Starts a run; false (and nothing runs) for a code that is not one of the four, or a
  // kind whose stage is still running.
  bool start(const std::string& code, const ui::AttributedString& topText, std::function<void()> completed);
  bool isAnimating() const { return running_ > 0; }
  const std::string& currentCode() const { return code_; }
  const std::string& topText() const;
  // The moving picture of the kind that started last (the aircraft, the castle, the ship,
  // the island).
  std::shared_ptr<ui::ImageView> pictureView() const;
  // The parts of a kind's stage, made on first use: [0] its moving picture, then the
  // others (aircraft: clouds; ship: sea; sea island: sun, clouds 0 to 4).
  const std::vector<std::shared_ptr<ui::ImageView>>& stageParts(const std::string& code);
  // Called when the top text of a run is touched.
  void showUserInfo(std::function<void()> block) { showUserInfo_ = std::move(block); }
  // The touch area over the top text of the kind that started last.
  std::shared_ptr<ui::Button> topInfoButton() const;

  void layoutSubviews() override;

 private:
  struct Stage {
    std::shared_ptr<ui::View> root;
    std::vector<std::shared_ptr<ui::ImageView>> parts;
    std::shared_ptr<ui::Label> topInfo;
    std::shared_ptr<ui::Button> topInfoBtn;
    std::vector<ui::Rect> places;  // where each part rests untransformed, in the layer
    std::uint64_t run = 0;         // the run in progress, 0 at rest
    std::function<void()> completed;
  };
  Stage& stage(std::size_t index);
  void layOut(std::size_t index);
  void rest(std::size_t index);
  void play(std::size_t index, std::uint64_t run);
  void finish(std::size_t index);
  // Runs `step` `seconds` after now unless the view has gone or the run is no longer `run`.
  void at(double seconds, std::size_t stageIndex, std::uint64_t run, std::function<void(Stage&)> step);

  std::array<Stage, 4> stages_;
  int running_ = 0;
  std::uint64_t run_ = 0;
  std::string code_;
  std::function<void()> showUserInfo_;
};
