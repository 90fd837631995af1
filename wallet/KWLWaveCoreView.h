#pragma once
// Water that fills the view from the bottom up to `percent` of its height, with two waves
// on its surface a quarter period apart (back: sine, front: cosine) that drift sideways
// while their crests swell between about 4 and 6.4 points. A new `percent` makes the level
// rise or sink towards it at 0.85 points per frame instead of jumping.
//
// While waving, a frame timer on the main run loop (common modes, so it runs during a
// scroll) calls waveStep() once per display refresh; it holds the view weakly, so a view
// nobody stops ends its animation when it goes away. Main queue only.
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace foundation {
class Timer;
}

class KWLWaveCoreView : public ui::View {
 public:
  KWLWaveCoreView();
  explicit KWLWaveCoreView(const ui::Rect& frame);
  ~KWLWaveCoreView() override;

  void setFrame(const ui::Rect& frame) override;

  const ui::Color& waveBackgroundColor() const { return backColor_; }
  // Taken by the back layer when startWave() makes it.
  void setWaveBackgroundColor(const ui::Color& color) { backColor_ = color; }
  const ui::Color& waveForegroundColor() const { return frontColor_; }
  void setWaveForegroundColor(const ui::Color& color) { frontColor_ = color; }

  double percent() const { return percent_; }
  // The target fraction (not clamped); a lower one makes the level sink, a higher one rise.
  void setPercent(double percent);

  // Makes the two wave layers when missing and starts the frame timer when none runs.
  void startWave();
  // Stops the frame timer; the water stays as last drawn.
  void stopWave();
  // Stops, restores the initial state (level at the bottom, swell 1.6 shrinking, phase 0)
  // and removes both layers.
  void reset();
  // One display refresh: swell, level, drift and both wave paths.
  void waveStep();

  // What is drawn and the animation state.
  bool isWaving() const { return waveDisplaylink_ != nullptr; }
  bool hasWaveLayers() const { return hasLayers_; }
  const std::vector<ui::Point>& waveBackgroundPath() const { return backPath_; }
  const std::vector<ui::Point>& waveForegroundPath() const { return frontPath_; }
  double currentWavePointY() const { return currentWavePointY_; }
  double waveAmplitude() const { return waveAmplitude_; }
  double waveGrowth() const { return waveGrowth_; }
  double waveCycle() const { return waveCycle_; }
  double offsetX() const { return offsetX_; }
  float variable() const { return variable_; }

  void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

 private:
  void setUp();
  void resetState();
  std::vector<ui::Point> wavePath(bool cosine) const;

  ui::Color backColor_ = ui::Color::grayColor();
  ui::Color frontColor_ = ui::Color::lightGrayColor();
  double percent_ = 0;
  std::shared_ptr<foundation::Timer> waveDisplaylink_;
  bool hasLayers_ = false;
  std::vector<ui::Point> backPath_, frontPath_;

  double waveAmplitude_ = 0;
  double waveCycle_ = 0;
  double waveSpeed_ = 0.09549296964968675;  // 0.3 / pi radians per frame
  double waveGrowth_ = 0.85;                // points per frame, signed
  double waterWaveHeight_ = 0;
  double waterWaveWidth_ = 0;
  double offsetX_ = 0;
  double currentWavePointY_ = 0;
  float variable_ = 1.6f;
  bool increase_ = false;
};
