/*
 * Implements two controls that compute their own layout. The tab bar splits its width evenly among
 * the titles and identifies each button by its tag; a tap goes through clickBtn, which moves the
 * selection, slides the underline and then informs the delegate. The title button measures its
 * title and image as they are set, and the two rect overrides place them from those stored sizes.
 * Both overrides go through fittedTitleSize, so that title and image agree on the shared width.
 */
#include "photos/KWLPhotoTabBar.h"

#include "app/ui/KWLConfig.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"

namespace {
// A button's tag is this base plus its index, so tag 1002 is tab 2; clickBtn subtracts it again.
// Other views added to the bar must keep out of this range, or buttonAt may find them.
constexpr long kFirstTag = 1000;
}

KWLPhotoTabBar::KWLPhotoTabBar(const ui::Rect& frame, const std::vector<std::string>& buttonTitles) : ui::View(frame) {
  setBackgroundColor(ui::Color::blackColor());
  // Avoids dividing by zero below. Such a bar has no underline view, so bottomView() must not be
  // called on it.
  if (buttonTitles.empty()) return;
  // Both sizes must be set before addButton, which reads them. A bar of 320 by 44 with two titles
  // gives buttons of 160 by 40, with the underline in the last 4 points.
  buttonWidth_ = frame.size.width / static_cast<double>(buttonTitles.size());
  buttonHeight_ = frame.size.height - 4;
  addButton(buttonTitles);
}

void KWLPhotoTabBar::addButton(const std::vector<std::string>& titles) {
  for (std::size_t i = 0; i < titles.size(); ++i) {
    auto button = std::make_shared<ui::Button>(ui::Rect(static_cast<double>(i) * buttonWidth_, 0, buttonWidth_, buttonHeight_));
    button->setBackgroundColor(ui::Color::clearColor());
    button->setTag(kFirstTag + static_cast<long>(i));
    button->setTitleColor(ui::Color::rgb255(167, 167, 167), ui::ControlStates::Normal);
    button->setTitleColor(KWLConfig::defaultTintColor(), ui::ControlStates::Selected);
    button->titleLabel().setFont(KWLConfig::baseFontWithSize(16, KWLConfig::fontWeight("Medium")));
    button->setTitle(titles[i], ui::ControlStates::Normal);
    button->titleLabel().setText(titles[i]);
    std::weak_ptr<ui::Button> weakButton = button;
    // The button is held weakly because it owns this action, and a strong capture would keep it
    // alive for good. The plain this relies on the buttons not outliving the bar.
    button->addAction(ui::ControlEvent::TouchUpInside, [this, weakButton](ui::Control&) {
      if (auto b = weakButton.lock()) clickBtn(*b);
    });
    // The first tab starts selected without a call to the delegate, so the owner has to show its
    // content itself.
    if (i == 0) {
      button->setSelected(true);
      selectedNum_ = 0;
    }
    addSubview(button);
  }
  bottomView_ = std::make_shared<ui::View>(ui::Rect(0, buttonHeight_, buttonWidth_, 4));
  bottomView_->setBackgroundColor(KWLConfig::defaultTintColor());
  addSubview(bottomView_);
}

// Gives nullptr for an index without a button.
ui::Button* KWLPhotoTabBar::buttonAt(unsigned long index) {
  return dynamic_cast<ui::Button*>(viewWithTag(kFirstTag + static_cast<long>(index)));
}

void KWLPhotoTabBar::clickBtn(ui::Button& button) {
  // A tap on the tab already selected is ignored, so the delegate hears of changes only.
  if (button.tag() == static_cast<long>(selectedNum_) + kFirstTag) return;
  // Has to come before selectedNum_ is overwritten, which still names the old tab here.
  if (auto* previous = buttonAt(selectedNum_)) previous->setSelected(false);
  button.setSelected(true);
  selectedNum_ = static_cast<unsigned long>(button.tag() - kFirstTag);
  const ui::Rect target(static_cast<double>(selectedNum_) * buttonWidth_, buttonHeight_, buttonWidth_, 4);
  auto underline = bottomView_;
  ui::View::animate(0.3, [underline, target] { underline->setFrame(target); });
  // Told last, so a delegate that reads selectedNum() or the buttons sees the new state.
  if (auto d = delegate_.lock()) d->photoTabBarSelected(selectedNum_);
}

// rect_ keeps the frame given at construction, and fittedTitleSize limits the title by it; a later
// change of frame does not alter that limit.
KWLPtotoTitleButton::KWLPtotoTitleButton(const ui::Rect& frame) : ui::Button(frame), rect_(frame) {
  imageView().setContentMode(ui::ContentMode::Center);
  titleLabel().setTextAlignment(ui::TextAlignment::Right);
}

void KWLPtotoTitleButton::setTitle(std::optional<std::string> title, ui::ControlState state) {
  if (state == ui::ControlStates::Normal) {
    // Measured with a fixed font, so the title label must use the same one for the computed width
    // to fit. Titles for other states leave the size as it is.
    titleSize_ = title ? ui::TextLayout::measure(*title, KWLConfig::baseFontWithSize(17, KWLConfig::fontWeight("Medium")))
                       : ui::Size{};
  }
  ui::Button::setTitle(std::move(title), state);
  setNeedsLayout();
}

void KWLPtotoTitleButton::setImage(std::shared_ptr<const ui::Image> image, ui::ControlState state) {
  // The size is read before the image is moved away in the next call.
  if (state == ui::ControlStates::Normal) imageSize_ = image ? image->size() : ui::Size{};
  ui::Button::setImage(std::move(image), state);
}

ui::Size KWLPtotoTitleButton::fittedTitleSize() const {
  ui::Size size = titleSize_;
  // The 4 is the gap between title and image. With a 200-point frame, a 12-point image and a
  // 220-point title, the title is cut to 184.
  if (rect_.size.width < size.width + imageSize_.width + 4) size.width = rect_.size.width - imageSize_.width - 4;
  return size;
}

ui::Rect KWLPtotoTitleButton::titleRectForContentRect(const ui::Rect& contentRect) const {
  const ui::Size title = fittedTitleSize();
  const double total = title.width + imageSize_.width + 4;
  // Centres title, gap and image as one block. In a content width of 200, a title of 100 and an
  // image of 12 make 116, so the title runs from 42 to 142.
  return {contentRect.size.width / 2 - total / 2, 0, title.width, contentRect.size.height};
}

ui::Rect KWLPtotoTitleButton::imageRectForContentRect(const ui::Rect& contentRect) const {
  const ui::Size title = fittedTitleSize();
  const double total = title.width + imageSize_.width + 4;
  // Aligned to the right end of the same block: in that example the image starts at 146, 4 points
  // after the title. Both methods must keep the same total or the gap changes.
  return {contentRect.size.width / 2 + total / 2 - imageSize_.width, 0, imageSize_.width, contentRect.size.height};
}
