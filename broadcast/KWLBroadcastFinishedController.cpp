/*
 * Stacks the screen from back to front: the optional blurred picture, the dark blur view, the card
 * and the share button. viewDidLoad reads the picture and the broadcast once to fill the stack, so
 * both must be set before it; the share action reads the broadcast again at the tap. Layout then
 * follows the view's bounds.
 */
#include "broadcast/KWLBroadcastFinishedController.h"

#include <vector>

#include "broadcast/KWLBroadcastFinishedView.h"
#include "platform/ui/BoxBlur.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/VisualEffectView.h"
#include "sharing/KWLShareActivityViewController.h"

KWLBroadcastFinishedController::KWLBroadcastFinishedController(std::shared_ptr<KWLBroadcast> broadcast)
    : broadcast_(std::move(broadcast)) {
  // Keeps the presenting screen's view in place underneath, which the clear background and the
  // blur view need.
  setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
}

std::shared_ptr<const ui::Image> KWLBroadcastFinishedController::blurredCopy(const ui::Image& picture, double sigma) {
  const int w = picture.pixelWidth();
  const int h = picture.pixelHeight();
  if (w <= 0 || h <= 0) return nullptr;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = picture.pixelAt(x, y);  // straight RGBA
      // Widened before multiplying, so a large picture does not overflow int.
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      // Alpha is the lowest byte, red the highest. 0xFF800040 has alpha 64, so red is stored as
      // 255 * 64 / 255 = 64 and green as 128 * 64 / 255 = 32, rounded down.
      const unsigned a = p & 0xFF;
      // Premultiplied for the blur; the picture is opaque in practice.
      out[0] = static_cast<std::uint8_t>(((p >> 24) & 0xFF) * a / 255);
      out[1] = static_cast<std::uint8_t>(((p >> 16) & 0xFF) * a / 255);
      out[2] = static_cast<std::uint8_t>(((p >> 8) & 0xFF) * a / 255);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  // Works in place; the rows are packed, so the stride is exactly w * 4 bytes.
  ui::gaussianBlurPixels(rgba.data(), w, h, w * 4, sigma);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    // Back to straight colour. A clear pixel stays 0 instead of dividing by zero, and the cap
    // keeps the result within a byte. Green 32 at alpha 64 gives 127, one below the original 128
    // through rounding; opaque pixels lose nothing.
    for (int c = 0; c < 3; ++c) rgba[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, rgba[i + c] * 255u / a));
  }
  return ui::Image::fromRGBA(w, h, rgba.data(), picture.scale());
}

std::shared_ptr<const ui::Image> KWLBroadcastFinishedController::blurredPicture() const {
  return pictureView_ ? pictureView_->image() : nullptr;
}

void KWLBroadcastFinishedController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
  if (lastPicture_) {
    pictureView_ = std::make_shared<ui::ImageView>(view()->bounds());
    pictureView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    pictureView_->setClipsToBounds(true);
    pictureView_->setImage(blurredCopy(*lastPicture_, kBlurSigmaPixels));
    view()->addSubview(pictureView_);
  }
  maskView_ = std::make_shared<ui::VisualEffectView>(ui::BlurEffectStyle::Dark, view()->bounds());
  view()->addSubview(maskView_);
  card_ = KWLBroadcastFinishedView::broadcastFinishedView();
  view()->addSubview(card_);
  card_->setBroadcast(broadcast_);
  // The controller owns the card and the button, so strong captures in their actions would keep
  // all of them alive forever.
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  card_->setConfirmButtonResponse([weak] {
    if (auto s = std::static_pointer_cast<ui::ViewController>(weak.lock())) s->dismissViewController(true);
  });
  // The ended broadcast can still be shared.
  shareButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 44, 44});
  shareButton_->setImage(ui::Image::named("live_share"));
  shareButton_->setAccessibilityIdentifier("broadcastFinished.share");
  shareButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    auto s = std::static_pointer_cast<KWLBroadcastFinishedController>(weak.lock());
    if (s && s->broadcast_) KWLShareActivityViewController::showInViewController(s, s->broadcast_);
  });
  view()->addSubview(shareButton_);
}

void KWLBroadcastFinishedController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  const ui::Rect b = view()->bounds();
  if (pictureView_) pictureView_->setFrame(b);
  maskView_->setFrame(b);
  card_->setFrame({0, (b.size.height - 340) / 2, b.size.width, 340});
  if (shareButton_) shareButton_->setFrame({b.size.width - 54, 26, 44, 44});
}
