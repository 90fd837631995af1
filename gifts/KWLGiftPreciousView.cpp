#include "gifts/KWLGiftPreciousView.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "room/KWLRoomSound.h"

namespace {

constexpr const char* kGiftSoundOnKey = "KWLGiftSoundOnKey";
constexpr double kFadeSeconds = 0.5;

constexpr KWLGiftPreciousView::Kind kKinds[] = {
    {"aircraft", 0.5, 5.6, 6.6},
    {"castle", 0.5, 3.5, 4.0},
    {"ship", 1.0, 5.5, 6.0},
    {"sea_island", 1.55, 8.0, 8.5},
};

}  // namespace

const KWLGiftPreciousView::Kind* KWLGiftPreciousView::kindFor(const std::string& code) {
  for (const auto& kind : kKinds) {
    if (code == kind.code) return &kind;
  }
  return nullptr;
}

KWLGiftPreciousView::KWLGiftPreciousView(const ui::Rect& frame) : ui::View(frame) {
  picture_ = std::make_shared<ui::ImageView>(bounds());
  picture_->setContentMode(ui::ContentMode::ScaleAspectFit);
  picture_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  picture_->setAlpha(0);
  addSubview(picture_);
  topInfo_ = std::make_shared<ui::Label>(ui::Rect{0, 100, frame.width(), 24});
  topInfo_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
  topInfo_->setTextAlignment(ui::TextAlignment::Center);
  topInfo_->setTextColor(ui::Color::rgba(1.0, 188 / 255.0, 0));
  topInfo_->setShadowColor(ui::Color::rgba(0, 0, 0, 0.8));
  topInfo_->setShadowOffset({0, 1});
  topInfo_->setAlpha(0);
  addSubview(topInfo_);
  setUserInteractionEnabled(false);
}

const std::string& KWLGiftPreciousView::topText() const { return topInfo_->text(); }

bool KWLGiftPreciousView::start(const std::string& code, const std::string& topText, std::function<void()> completed) {
  const Kind* kind = kindFor(code);
  if (!kind) return false;
  const std::uint64_t run = ++run_;
  code_ = code;
  completed_ = std::move(completed);
  animating_ = true;
  setUserInteractionEnabled(true);
  picture_->setImage(ui::Image::named("gift_" + code + "_large"));
  topInfo_->setText(topText);
  ui::View::animate(kFadeSeconds, [this] {
    picture_->setAlpha(1);
    topInfo_->setAlpha(1);
  });

  std::weak_ptr<KWLGiftPreciousView> weak = weakAs<KWLGiftPreciousView>();
  // The sound switch is read at each run; the sound is one of ours, named by the kind.
  const std::string sound = "gift_" + code + "_sound";
  foundation::afterSeconds(kind->soundAt, [weak, run, sound] {
    auto self = weak.lock();
    if (!self || run != self->run_) return;
    if (foundation::UserDefaults::standard().boolean(kGiftSoundOnKey)) kwl_playRoomSound(sound);
  });
  foundation::afterSeconds(kind->holdEndsAt, [weak, run] {
    auto self = weak.lock();
    if (!self || run != self->run_) return;
    foundation::NotificationCenter::defaultCenter().post(KWLBegainAutoScreenShotsNotification);
    ui::View::animate(kFadeSeconds, [self] {
      self->picture_->setAlpha(0);
      self->topInfo_->setAlpha(0);
    });
  });
  foundation::afterSeconds(kind->length, [weak, run] {
    auto self = weak.lock();
    if (!self || run != self->run_) return;
    self->animating_ = false;
    self->setUserInteractionEnabled(false);
    if (auto done = std::move(self->completed_)) done();
  });
  return true;
}
