/*
 * Creates a tag for each text, animates it and, unless it is the only text, removes it once it has
 * dropped away. start() runs the first cycle itself and leaves later ones to a repeating timer;
 * runCycle spreads the tags over time and updateViewPositionWithTitle animates them.
 * stopAnimation_ and timer_ change together, so a second timer is not started while one runs.
 */
#include "room/KWLLiveTopInfoView.h"

#include <algorithm>
#include <cmath>

#include "app/ui/KWLConfig.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/TextLayout.h"

KWLLiveTopInfoViewLabel::KWLLiveTopInfoViewLabel(const std::string& text) : ui::Label(ui::Rect{}) {
  setText(text);
  setTextColor(ui::Color::whiteColor());
  setTextAlignment(ui::TextAlignment::Center);
  setFont(KWLConfig::baseFontWithSize(12, KWLConfig::fontWeight("Regular")));
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.2));
  setAlpha(0);
  layer().setBorderWidth(1);
  layer().setBorderColor(ui::Color::rgba(1, 1, 1, 0.7));
  layer().setCornerRadius(4);
  setClipsToBounds(true);
}

KWLLiveTopInfoView::KWLLiveTopInfoView(const ui::Rect& frame, unsigned long type, std::vector<std::string> infoArray)
    : ui::View(frame), infoArray_(std::move(infoArray)), type_(type) {
  setUserInteractionEnabled(false);
}

KWLLiveTopInfoView::~KWLLiveTopInfoView() {
  if (timer_) timer_->invalidate();
}

void KWLLiveTopInfoView::start() {
  // Loops over a copy, because removing a tag changes the subview list. Clearing comes first, so a
  // single text left on screen is not doubled by a restart.
  for (const auto& v : std::vector<ui::View::ViewPtr>(subviews())) {
    if (std::dynamic_pointer_cast<KWLLiveTopInfoViewLabel>(v)) v->removeFromSuperview();
  }
  if (!stopAnimation_ || infoArray_.empty()) return;
  stopAnimation_ = false;
  const auto items = infoArray_;
  std::weak_ptr<KWLLiveTopInfoView> weak = weakAs<KWLLiveTopInfoView>();
  // With two texts, tags start at 0 and 4.5 s and the cycle repeats after 9.3 s. A tag takes 1.5 +
  // 3 + 0.8 = 5.3 s, so the next one appears while it drops.
  const double period = static_cast<float>(items.size() * static_cast<float>(kCycleSecondsPerItem));
  timer_ = foundation::Timer::scheduledSeconds(
      period, true,
      [weak, items](foundation::Timer&) {
        if (auto self = weak.lock()) self->runCycle(items);
      },
      foundation::RunLoopMode::Common);
  // timer_ has to be set by now: a single text calls stop() from within this call, and stop()
  // returns early without a timer.
  runCycle(items);
}

void KWLLiveTopInfoView::stop() {
  if (stopAnimation_ || !timer_) return;
  stopAnimation_ = true;
  timer_->invalidate();
  timer_.reset();
}

void KWLLiveTopInfoView::runCycle(const std::vector<std::string>& items) {
  std::weak_ptr<KWLLiveTopInfoView> weak = weakAs<KWLLiveTopInfoView>();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string title = items[i];
    const std::size_t count = items.size();
    auto show = [weak, title, count] {
      if (auto self = weak.lock()) self->updateViewPositionWithTitle(title, count);
    };
    if (i == 0) {
      show();
    } else {
      foundation::afterSeconds(i * static_cast<float>(kTagSeconds), show);
    }
  }
}

void KWLLiveTopInfoView::updateViewPositionWithTitle(const std::string& title, std::size_t) {
  auto tag = std::make_shared<KWLLiveTopInfoViewLabel>(title);
  addSubview(tag);
  const auto size = ui::TextLayout::measure(title, tag->font());
  tag->setFrame({0, 0, std::min(std::ceil(size.width), kMaxTextWidth) + 20, std::ceil(size.height) + 8});
  const std::size_t listed = infoArray_.size();
  if (listed > 1) {
    ui::View::animate(1.5, [tag] { tag->setAlpha(1); }, [tag](bool) {
      foundation::afterSeconds(3, [tag] {
        ui::View::animate(
            0.8,
            [tag] {
              tag->setAlpha(0);
              // Flattens the tag to 0.4 of its height, slants it slightly and moves it 15 points
              // down.
              tag->setTransform(ui::AffineTransform{1, 0, 0.1, 0.4, 0, 15});
            },
            [tag](bool) { tag->removeFromSuperview(); });
      });
    });
  } else {
    ui::View::animate(1.5, [tag] { tag->setAlpha(1); });
    stop();
  }
}
