/*
 * Draws one recommended user and computes the row height that fits the bio. setUser stores the
 * user, fills the views and asks for a layout pass, in which layoutSubviews stretches the bio
 * label and moves the divider. The static cellHeightWithUser measures with the same bioHeight
 * before a cell exists, so the table's height and the cell's layout agree. A tap on the button
 * changes its look at once and then goes to the delegate; the user object itself is not changed
 * here.
 */
#include "discovery/search/KWLRecommendFocusTableViewCell.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {
double screenWidth() { return ui::Screen::main().bounds().width(); }
// Keeps the texts clear of the follow button. At a width of 375 this gives 203.5, so the name runs
// from 73.5 to 277 and the button starts at 292, 15 points further right.
double bioWidth() { return screenWidth() - 171.5; }
}  // namespace

KWLRecommendFocusTableViewCell::KWLRecommendFocusTableViewCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  auto& content = contentView();
  const double w = screenWidth();
  avatarImageView_ = std::make_shared<ui::ImageView>(ui::Rect{15, 11, 48, 48});
  avatarImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  avatarImageView_->layer().setCornerRadius(24);
  avatarImageView_->setClipsToBounds(true);
  content.addSubview(avatarImageView_);
  nameLabel_ = std::make_shared<ui::Label>(ui::Rect{73.5, 20, bioWidth(), 15});
  nameLabel_->setTextColor(ui::Color::rgb255(30, 30, 30));
  nameLabel_->setFont(KWLConfig::baseRegularFontWithSize(15));
  content.addSubview(nameLabel_);
  desLabel_ = std::make_shared<ui::Label>(ui::Rect{74, 42, bioWidth(), 16});
  desLabel_->setTextColor(ui::Color::rgb255(100, 100, 100));
  desLabel_->setFont(KWLConfig::baseRegularFontWithSize(12));
  desLabel_->setNumberOfLines(0);
  content.addSubview(desLabel_);
  focusBtn_ = std::make_shared<ui::Button>(ui::Rect{w - 83, 21, 68, 28});
  focusBtn_->layer().setBorderWidth(1);
  focusBtn_->layer().setCornerRadius(4);
  focusBtn_->setClipsToBounds(true);
  focusBtn_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(12));
  focusBtn_->setAccessibilityIdentifier("recommend.follow");
  focusBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { focusBtnClicked(); });
  content.addSubview(focusBtn_);
  lineView_ = std::make_shared<ui::View>(ui::Rect{0, 69.5, w, 0.5});
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  content.addSubview(lineView_);
  content.setBackgroundColor(KWLConfig::defaultWhiteColor());
  styleFocusButton(false);
}

void KWLRecommendFocusTableViewCell::setUser(std::shared_ptr<KWLUser> user) {
  if (!user) return;
  user_ = std::move(user);
  loadViewData();
  setNeedsLayout();
}

void KWLRecommendFocusTableViewCell::loadViewData() {
  avatarImageView_->setImageWithURL(user_->avatarURL().value_or(""), kwl_defaultAvatarPlaceholder());
  nameLabel_->setText(user_->userName().value_or(""));
  desLabel_->setText(user_->bio().value_or(""));
  styleFocusButton(user_->isFollowing().value_or(false));
}

// The button's selected flag doubles as the followed state on show, which focusBtnClicked reads
// back to find the opposite look.
void KWLRecommendFocusTableViewCell::styleFocusButton(bool followed) {
  const ui::Color color = followed ? KWLConfig::defaultGrayColor() : KWLConfig::defaultTintColor();
  focusBtn_->layer().setBorderColor(color);
  focusBtn_->setTitle(" " + KWLLocalizedString(followed ? "已关注" : "关注"));
  focusBtn_->setTitleColor(color);
  focusBtn_->setImage(ui::Image::named(followed ? "profile_following_btn_small" : "profile_follow_btn_small"));
  focusBtn_->setSelected(followed);
}

// Flips the look before any reply. The delegate has to refill the row from the user when the
// request fails, as setUser then restores the look that isFollowing gives.
void KWLRecommendFocusTableViewCell::focusBtnClicked() {
  styleFocusButton(!focusBtn_->isSelected());
  if (auto d = delegate_.lock(); d && user_) d->RecommendFocusDidTapWithUser(user_);
}

// The font, the unlimited line count and the width must stay those of desLabel_, or the measured
// height would not fit the text drawn. A missing bio counts as one line of 16.
double KWLRecommendFocusTableViewCell::bioHeight(const KWLUser& user) {
  if (!user.bio()) return 16;
  ui::Label measuring;
  measuring.setFont(KWLConfig::baseRegularFontWithSize(12));
  measuring.setNumberOfLines(0);
  measuring.setText(*user.bio());
  return measuring.sizeThatFits({bioWidth(), 1e6}).height;
}

// 58 is the 42 above the bio plus 16 below it. Without a bio the row is 16 + 58 = 74 high.
double KWLRecommendFocusTableViewCell::cellHeightWithUser(const KWLUser& user) {
  return user.bio() ? bioHeight(user) + 58 : 74;
}

void KWLRecommendFocusTableViewCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  if (!user_) return;
  const double h = bioHeight(*user_);
  desLabel_->setFrame({74, 42, bioWidth(), h});
  // The divider takes the last half point of the row: for a bio of 16 it lies at 73.5 and ends at
  // 74, the value cellHeightWithUser returns.
  lineView_->setFrame({0, h + 58 - 0.5, screenWidth(), 0.5});
}

void KWLRecommendFocusTableViewCell::setHighlighted(bool highlighted, bool animated) {
  ui::TableViewCell::setHighlighted(highlighted, animated);
  contentView().setBackgroundColor(highlighted ? KWLConfig::defaultCellHighlightedColor() : KWLConfig::defaultWhiteColor());
}
