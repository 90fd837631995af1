/*
 * Creates three fixed places, each a container with an avatar button and a medal, and reuses them
 * for every list. updateWithUserArray() stores the list and fills or hides the places, and a tap
 * passes the user held by the tapped button to the block. The view needs its height before an
 * update, because the requested image size is derived from it.
 */
#include "profile/card/KWLTopThreeView.h"

#include <cmath>

#include "app/core/KWLUtility.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

KWLTopThreeView::KWLTopThreeView(Block block) : myBlock_(std::move(block)) {
  for (int i = 0; i < 3; ++i) {
    containers_[i] = std::make_shared<ui::View>();
    containers_[i]->setBackgroundColor(ui::Color::clearColor());
    addSubview(containers_[i]);
    auto button = buttons_[i] = std::make_shared<KWLTopThreeButton>();
    button->setImage(ui::Image::named("default_user_icon"));
    button->setAccessibilityIdentifier("profilecard.sponsor." + std::to_string(i));
    // A raw pointer, since a shared_ptr held by the button's own callback would keep the button
    // alive forever. The user is read at tap time, so the block gets the one set last.
    KWLTopThreeButton* raw = button.get();
    button->addAction(ui::ControlEvent::TouchUpInside, [this, raw](ui::Control&) {
      if (myBlock_) myBlock_(raw->user());
    });
    containers_[i]->addSubview(button);
    // Added after the button to be drawn over the avatar, with interaction off so that a tap on
    // the medal does not stop there.
    medals_[i] = std::make_shared<ui::ImageView>();
    medals_[i]->setImage(kwl_imageForRank(i));
    medals_[i]->setUserInteractionEnabled(false);
    containers_[i]->addSubview(medals_[i]);
  }
}

void KWLTopThreeView::layoutSubviews() {
  ui::View::layoutSubviews();
  const double h = bounds().height();
  for (int i = 0; i < 3; ++i) {
    // With h = 35 the places start at x = 0, 52 and 104 and are 42 wide, which leaves 10 between
    // them. The medal then sits at y = 13, its bottom level with the avatar's.
    containers_[i]->setFrame({i * (h + 17), 0, h + 7, h});
    buttons_[i]->setFrame({7, 0, h, h});
    buttons_[i]->layer().setCornerRadius(h / 2);
    buttons_[i]->setClipsToBounds(true);
    medals_[i]->setFrame({0, h - 22, 14, 22});
  }
}

void KWLTopThreeView::updateWithUserArray(const std::vector<std::shared_ptr<KWLUser>>& users) {
  userArray_ = users;
  const std::size_t shown = std::min<std::size_t>(users.size(), 3);
  // A height of 35 asks for images of 105 x 105; before the first layout the side could be 0.
  const int side = static_cast<int>(std::floor(bounds().height() * 3));
  for (std::size_t i = 0; i < 3; ++i) {
    containers_[i]->setHidden(i >= shown);
    if (i >= shown) continue;
    buttons_[i]->setUser(users[i]);
    // A null entry or a user without an avatar URL still takes up its place, with the default icon
    // as placeholder.
    const auto avatar = users[i] && users[i]->avatarURL() ? KWLUtility::imageURL(*users[i]->avatarURL(), 1, side, side)
                                                          : std::nullopt;
    buttons_[i]->setImageWithURL(avatar.value_or(""), ui::ControlStates::Normal, ui::Image::named("default_user_icon"));
    medals_[i]->setImage(kwl_imageForRank(static_cast<long>(i)));
  }
}
