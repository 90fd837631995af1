/*
 * Animates a water surface as two filled polygons. The owner sets a target with setPercent() and
 * calls startWave(); from then on a repeating timer drives waveStep(), which advances swell, level
 * and phase, rebuilds both outlines and asks for a redraw. draw() computes nothing itself and
 * paints the outlines of the last step. Y grows downwards, so a full view has its level at 0 and
 * an empty one at the view's height.
 */
#include "wallet/KWLWaveCoreView.h"

#include <cmath>

#include "platform/foundation/Timer.h"
#include "platform/ui/GraphicsContext.h"

namespace {
constexpr double kWaveCycleTimesWidth = 4.052654523130833;  // 1.29 pi radians per view width
constexpr double kDisplayRefreshSeconds = 1.0 / 60;
}  // namespace

KWLWaveCoreView::KWLWaveCoreView() : KWLWaveCoreView(ui::Rect{0, 0, 0, 0}) {}

KWLWaveCoreView::KWLWaveCoreView(const ui::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  setClipsToBounds(true);
  setUp();
}

// Invalidates the timer now instead of leaving that to its next tick, which would find the weak
// pointer expired.
KWLWaveCoreView::~KWLWaveCoreView() { reset(); }

void KWLWaveCoreView::setUp() {
  const ui::Rect f = frame();
  waterWaveHeight_ = f.height() / 2;
  waterWaveWidth_ = f.width();
  // With no width yet the old cycle is kept, which avoids a division by zero; setFrame() fills it
  // in later.
  if (f.width() > 0) waveCycle_ = kWaveCycleTimesWidth / f.width();
  waveGrowth_ = 0.85;
  waveSpeed_ = 0.3 / M_PI;
  resetState();
}

void KWLWaveCoreView::resetState() {
  currentWavePointY_ = frame().height();
  variable_ = 1.6f;
  increase_ = false;
  offsetX_ = 0;
}

void KWLWaveCoreView::setFrame(const ui::Rect& frame) {
  ui::View::setFrame(frame);
  waterWaveHeight_ = frame.height() / 2;
  waterWaveWidth_ = frame.width();
  if (frame.width() > 0) waveCycle_ = kWaveCycleTimesWidth / frame.width();
  // A view made with an empty frame starts its water at the bottom of the first real one.
  if (currentWavePointY_ <= 0) currentWavePointY_ = frame.height();
}

void KWLWaveCoreView::setPercent(double percent) {
  // waveStep() subtracts the growth from a downward Y, so a positive sign raises the water and a
  // negative one lowers it. An unchanged percent keeps the current direction.
  if (percent < percent_) {
    waveGrowth_ = -std::fabs(waveGrowth_);
  } else if (percent > percent_) {
    waveGrowth_ = std::fabs(waveGrowth_);
  }
  percent_ = percent;
}

void KWLWaveCoreView::startWave() {
  hasLayers_ = true;
  // A second timer would double the speed of the animation, so a running one is kept.
  if (waveDisplaylink_) return;
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  waveDisplaylink_ = foundation::Timer::scheduledSeconds(
      kDisplayRefreshSeconds, true,
      [weak](foundation::Timer& timer) {
        if (auto self = std::static_pointer_cast<KWLWaveCoreView>(weak.lock())) {
          self->waveStep();
        } else {
          timer.invalidate();
        }
      },
      foundation::RunLoopMode::Common);
}

void KWLWaveCoreView::stopWave() {
  if (waveDisplaylink_) waveDisplaylink_->invalidate();
  waveDisplaylink_.reset();
}

void KWLWaveCoreView::reset() {
  stopWave();
  resetState();
  hasLayers_ = false;
  backPath_.clear();
  frontPath_.clear();
  setNeedsDisplay();
}

void KWLWaveCoreView::waveStep() {
  // Swell: 1.6 down to 1 and back, 0.01 per frame.
  variable_ = static_cast<float>(static_cast<double>(variable_) + (increase_ ? 0.01 : -0.01));
  if (variable_ <= 1.0f) increase_ = true;
  if (variable_ >= 1.6f) increase_ = false;
  waveAmplitude_ = static_cast<double>(variable_) * 4;

  // Level: towards the target, stopping on the first frame at or past it.
  const double target = 2 * waterWaveHeight_ * (1 - percent_);
  if ((waveGrowth_ > 0 && currentWavePointY_ > target) || (waveGrowth_ < 0 && currentWavePointY_ < target)) {
    currentWavePointY_ -= waveGrowth_;
  }

  offsetX_ += waveSpeed_;
  backPath_ = wavePath(false);
  frontPath_ = wavePath(true);
  setNeedsDisplay();
}

std::vector<ui::Point> KWLWaveCoreView::wavePath(bool cosine) const {
  std::vector<ui::Point> path;
  const double height = bounds().height();
  // The 4 covers the left starting point, the sample at x = 0 and the two bottom corners, so the
  // vector does not regrow.
  path.reserve(static_cast<std::size_t>(std::max(0.0, waterWaveWidth_)) + 4);
  path.push_back({0, currentWavePointY_});
  for (float x = 0; x <= waterWaveWidth_; x += 1) {
    const double phase = waveCycle_ * x + offsetX_;
    path.push_back({x, waveAmplitude_ * (cosine ? std::cos(phase) : std::sin(phase)) + currentWavePointY_});
  }
  path.push_back({waterWaveWidth_, height});
  path.push_back({0, height});
  return path;
}

void KWLWaveCoreView::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
  ui::View::draw(context, rect);
  if (!hasLayers_) return;
  const auto fill = [&context](const std::vector<ui::Point>& path, const ui::Color& color) {
    // Between startWave() and the first step both outlines are still empty, and nothing is filled.
    if (path.size() < 3) return;
    context.beginPath();
    context.moveTo(path.front());
    for (std::size_t i = 1; i < path.size(); ++i) context.lineTo(path[i]);
    context.closePath();
    context.setFillColor(color);
    context.fillPath();
  };
  // The back wave goes first so that the front one covers it.
  fill(backPath_, backColor_);
  fill(frontPath_, frontColor_);
}
