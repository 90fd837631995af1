/*
 * Adds an image view to the refresh header and picks its content by state. In Idle the pull
 * fraction selects a single frame, refreshed on each offset change; in Pulling and Refreshing the
 * list for that state plays as an animation. The base class runs first in each override, because
 * the frame choice reads the pulling percent and state it has just updated.
 */
#include "platform/ui/RefreshGifHeader.h"

#include <algorithm>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

RefreshGifHeader::RefreshGifHeader() {
  gif_ = std::make_shared<ImageView>();
  gif_->setContentMode(ContentMode::Center);
  gif_->setHidden(true);  // at rest, unpulled
  addSubview(gif_);
}

RefreshGifHeader::~RefreshGifHeader() = default;

void RefreshGifHeader::setImages(Images images, RefreshState state, double duration) {
  // Computed before the list is moved away on the next line: 12 images without a given duration
  // play over 1.2 s.
  durations_[state] = duration >= 0 ? duration : 0.1 * double(images.size());
  images_[state] = std::move(images);
  if (const auto& first = images_[state]; !first.empty() && !gif_->image()) gif_->setImage(first.front());
  // Applies the current state again so that its new images show without waiting for a change.
  if (state == this->state()) setState(state);
}

const RefreshGifHeader::Images& RefreshGifHeader::imagesForState(RefreshState state) const {
  // Outlives the call, so a state without images can still return a reference.
  static const Images none;
  auto it = images_.find(state);
  return it == images_.end() ? none : it->second;
}

void RefreshGifHeader::setState(RefreshState state) {
  RefreshHeader::setState(state);
  const Images& images = imagesForState(state);
  // At rest the header lies above the content, often behind a bar that shows what is under
  // it: it draws nothing there until a pull brings it out.
  gif_->setHidden(state == RefreshState::Idle && pullingPercent() <= 0);
  if (state == RefreshState::Idle) {
    gif_->stopAnimating();
    if (!images.empty()) {
      const auto n = images.size();
      // With 10 images, a pull of 0.35 shows index 3, and 1 or more stays on the last, index 9.
      const auto index = std::min<std::size_t>(n - 1, std::size_t(double(n) * pullingPercent()));
      gif_->setImage(images[index]);
    }
    return;
  }
  if ((state == RefreshState::Pulling || state == RefreshState::Refreshing) && !images.empty()) {
    gif_->stopAnimating();
    // A single image is shown as a still; there is nothing to animate.
    if (images.size() == 1) {
      gif_->setImage(images.front());
      return;
    }
    gif_->setAnimationImages(images);
    gif_->setAnimationDuration(durations_[state]);
    gif_->startAnimating();
  }
}

void RefreshGifHeader::scrollViewContentOffsetDidChange() {
  RefreshHeader::scrollViewContentOffsetDidChange();
  if (state() != RefreshState::Idle) return;
  gif_->setHidden(pullingPercent() <= 0);
  const Images& images = imagesForState(RefreshState::Idle);
  if (images.empty() || pullingPercent() <= 0) return;
  const auto n = images.size();
  gif_->stopAnimating();
  gif_->setImage(images[std::min<std::size_t>(n - 1, std::size_t(double(n) * pullingPercent()))]);
}

void RefreshGifHeader::layoutSubviews() {
  RefreshHeader::layoutSubviews();
  const Rect b = bounds();
  const bool labels = !stateLabel().isHidden() || !lastUpdatedTimeLabel().isHidden();
  // Beside visible labels the images take the strip left of the centred text: 100 wide in a header
  // of 320.
  gif_->setFrame(labels ? Rect{0, 0, b.width() / 2 - 60, b.height()} : b);
  if (labels) gif_->setContentMode(ContentMode::Right);
  else gif_->setContentMode(ContentMode::Center);
}

}  // namespace ui
