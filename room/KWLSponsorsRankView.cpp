/*
 * Builds the whole strip from scratch in setupContainer, which the factory, a new list and a
 * layout pass all end in. No view is reused: the old ones are detached, and sizes are worked out
 * again from the bounds and the number of avatars shown. Taps travel through button actions that
 * hold the strip weakly to clickUserAction or showRankingAction, which call the host's blocks if
 * they are set.
 */
#include "room/KWLSponsorsRankView.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "room/KWLLivePatronButton.h"

KWLSponsorsRankView::KWLSponsorsRankView(const ui::Rect& frame) : ui::View(frame) {}

std::shared_ptr<KWLSponsorsRankView> KWLSponsorsRankView::initWithFrame(const ui::Rect& frame,
                                                                      std::vector<std::shared_ptr<KWLUser>> userArray,
                                                                      ClickUserBlock clickUserBlock,
                                                                      ShowRankingBlock showRankingBlock) {
  auto strip = std::make_shared<KWLSponsorsRankView>(frame);
  strip->userArray_ = std::move(userArray);
  strip->clickUserBlock_ = std::move(clickUserBlock);
  strip->showRankingBlock_ = std::move(showRankingBlock);
  // Building takes a weak pointer to the strip, so it has to wait until a shared pointer owns it
  // and cannot move into the constructor.
  strip->setupContainer();
  return strip;
}

void KWLSponsorsRankView::updateWithUserArray(std::vector<std::shared_ptr<KWLUser>> userArray) {
  userArray_ = std::move(userArray);
  setupContainer();
}

void KWLSponsorsRankView::layoutSubviews() {
  ui::View::layoutSubviews();
  setupContainer();
}

void KWLSponsorsRankView::clickUserAction(KWLLivePatronButton& button) {
  // The user comes from the button, not from an index into userArray_, which may by now be empty
  // while the old avatars still stand.
  if (clickUserBlock_) clickUserBlock_(button.user());
}

void KWLSponsorsRankView::showRankingAction() {
  if (showRankingBlock_) showRankingBlock_();
}

void KWLSponsorsRankView::setupContainer() {
  if (userArray_.empty()) return;
  // Loops over a copy, because removing a view changes the list being walked.
  for (const auto& v : std::vector<ui::View::ViewPtr>(subviews())) v->removeFromSuperview();
  patronButtons_.clear();
  badgeImageViews_.clear();

  const double H = bounds().height();
  const double W = bounds().width();
  const double a = H - 10;  // avatar
  const double e = a + 4;   // slot
  const std::size_t n = std::min(userArray_.size(), kMaxShown);
  // With H 44 an avatar is 34 wide and a slot with its gap 43, so at W 200 the strip is 114, 157
  // or 190 wide for one, two or three sponsors.
  const double c = n == 1 ? W - 2 * (e + 5) : n == 2 ? W - (e + 5) : W - 10;

  container_ = std::make_shared<ui::View>(ui::Rect{0, 0, c, H});
  container_->setBackgroundColor(ui::Color::clearColor());
  addSubview(container_);

  bgImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, c, H});
  bgImageView_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.5));
  bgImageView_->layer().setCornerRadius(3);
  bgImageView_->setClipsToBounds(true);
  bgImageView_->setUserInteractionEnabled(true);
  container_->addSubview(bgImageView_);

  arrowImageView_ = std::make_shared<ui::ImageView>(ui::Rect{c - 10, (H - 8) / 2, 5, 8});
  arrowImageView_->setImage(ui::Image::named("live_arrow_icon"));
  container_->addSubview(arrowImageView_);
  goldBarImageView_ = std::make_shared<ui::ImageView>(ui::Rect{c - 33, (H - 12) / 2, 15, 12});
  goldBarImageView_->setImage(ui::Image::named("sponsor_goldbar_icon"));
  container_->addSubview(goldBarImageView_);

  std::weak_ptr<KWLSponsorsRankView> weak = weakAs<KWLSponsorsRankView>();
  const int pixels = static_cast<int>(a * 3);
  for (std::size_t i = 0; i < n; ++i) {
    // Slots are placed back from the right edge, which leaves the tail free for the gold bar and
    // the arrow. With c 190, a step of 43 and three sponsors they start at 24, 67 and 110; the
    // last ends at 148, ahead of the gold bar at 157.
    const double x = c - (e + 5) * double(n - i) - kTailWidth;
    auto slot = std::make_shared<ui::View>(ui::Rect{x, (H - a) / 2, e, a});
    container_->addSubview(slot);

    auto button = std::make_shared<KWLLivePatronButton>(ui::Rect{4, 0, a, a});
    button->setBackgroundColor(ui::Color::redColor());
    button->layer().setCornerRadius(a / 2);
    button->setClipsToBounds(true);
    button->setUser(userArray_[i]);
    const auto& user = userArray_[i];
    const auto url = user && user->avatarURL() ? KWLUtility::imageURL(*user->avatarURL(), 1, pixels, pixels)
                                               : std::nullopt;
    const auto placeholder = ui::Image::named("default_user_icon");
    if (url) {
      button->setImageWithURL(*url, ui::ControlStates::Normal, placeholder);
    } else {
      button->setImage(placeholder, ui::ControlStates::Normal);
    }
    // The button stores this action, so a strong pointer to itself would keep it alive after a
    // rebuild drops it.
    std::weak_ptr<KWLLivePatronButton> weakButton = button;
    button->addAction(ui::ControlEvent::TouchUpInside, [weak, weakButton](ui::Control&) {
      auto self = weak.lock();
      auto b = weakButton.lock();
      if (self && b) self->clickUserAction(*b);
    });
    slot->addSubview(button);
    patronButtons_.push_back(button);

    auto badge = std::make_shared<ui::ImageView>(ui::Rect{0, (a - 12) / 2, 8, 12});
    badge->setImage(kwl_imageForRank(long(i)));
    slot->addSubview(badge);
    badgeImageViews_.push_back(badge);
  }

  // Sits in the background, which was added before the slots, so the avatars lie above it and take
  // their own taps.
  bgButton_ = std::make_shared<ui::Button>(bgImageView_->bounds());
  bgButton_->setBackgroundColor(ui::Color::clearColor());
  bgButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->showRankingAction();
  });
  bgImageView_->addSubview(bgButton_);
}
