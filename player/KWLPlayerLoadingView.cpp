/*
 * Blurs what lies behind the view and puts one of two things in its middle: a text label or an
 * animated picture. Both are built on first use, and showText detaches one before attaching the
 * other. It then asks for a layout pass, because the frames of both are set in layoutSubviews.
 */
#include "player/KWLPlayerLoadingView.h"

#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/VisualEffectView.h"

namespace {
constexpr double kGifWidth = 52.5;
constexpr double kGifHeight = 86.5;
constexpr int kLoadingFrames = 10;

// The loading animation's pictures, "loading_00000" on.
std::shared_ptr<const ui::Image> loadingAnimation() {
  std::vector<std::shared_ptr<const ui::Image>> frames;
  for (int i = 0; i < kLoadingFrames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "loading_%05d", i);
    // A picture that isn't found is skipped, so the animation runs on the frames that exist; with
    // none at all the result is null.
    if (auto image = ui::Image::namedIfExists(name)) frames.push_back(std::move(image));
  }
  return frames.empty() ? nullptr : ui::Image::animated(std::move(frames), 1.0);
}
}  // namespace

KWLPlayerLoadingView::KWLPlayerLoadingView(const ui::Rect& frame) : ui::View(frame) {
  addSubview(glassView());
}

const std::shared_ptr<ui::VisualEffectView>& KWLPlayerLoadingView::glassView() {
  if (!glassView_) {
    glassView_ = std::make_shared<ui::VisualEffectView>(ui::BlurEffectStyle::Light, bounds());
    glassView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  }
  return glassView_;
}

const std::shared_ptr<ui::Label>& KWLPlayerLoadingView::infoLabel() {
  if (!infoLabel_) {
    infoLabel_ = std::make_shared<ui::Label>();
    infoLabel_->setNumberOfLines(0);
    infoLabel_->setFont(ui::Font::systemFont(15));
    infoLabel_->setTextAlignment(ui::TextAlignment::Center);
    infoLabel_->setTextColor(ui::Color::whiteColor());
    infoLabel_->setShadowColor(ui::Color::rgb255(0, 0, 0, 0.6));
    infoLabel_->setShadowOffset({1, 1});
  }
  return infoLabel_;
}

const std::shared_ptr<ui::ImageView>& KWLPlayerLoadingView::gifView() {
  if (!gifView_) {
    gifView_ = std::make_shared<ui::ImageView>(loadingAnimation());
    gifView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  }
  return gifView_;
}

void KWLPlayerLoadingView::showText(const std::optional<std::string>& text) {
  if (text) {
    infoLabel()->setText(*text);
    // Tests the field, not the accessor, so that showing a text doesn't load the animation's
    // frames just to detach them.
    if (gifView_) gifView_->removeFromSuperview();
    if (!infoLabel_->superview()) addSubview(infoLabel_);
  } else {
    if (infoLabel_) infoLabel_->removeFromSuperview();
    if (!gifView()->superview()) addSubview(gifView_);
  }
  // Keeps the blur beneath the label or picture, which it would otherwise cover.
  sendSubviewToBack(glassView().get());
  setNeedsLayout();
}

void KWLPlayerLoadingView::layoutSubviews() {
  ui::View::layoutSubviews();
  const ui::Rect b = bounds();
  glassView()->setFrame(b);
  const ui::Point centre{b.width() / 2, b.height() / 2};
  // Leaves 15 points free on each side: bounds of 320 by 200 give {15, 15, 290, 170}. A label not
  // yet built is left unbuilt.
  if (infoLabel_) infoLabel_->setFrame({centre.x - (b.width() - 30) / 2, centre.y - (b.height() - 30) / 2, b.width() - 30, b.height() - 30});
  if (gifView_) gifView_->setFrame({centre.x - kGifWidth / 2, centre.y - kGifHeight / 2, kGifWidth, kGifHeight});
}
