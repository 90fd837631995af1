/*
 * Builds the row's subviews once in the constructor, then fills and places them for each model.
 * setModel writes texts, images and hidden flags and asks for a layout; layoutSubviews works from
 * right to left, starting from the measured width of the value, and reads those flags again to
 * find where the medal goes. prepareForReuse clears what an earlier row left, so a recycled cell
 * has to be given a model before it is shown again.
 */
#include "profile/tab/KWLProfileCell.h"

#include "profile/tab/KWLRankSlider.h"

#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/ui/KWLConfig.h"
#include "models/profile/KWLProfileModel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace {
constexpr double kAvatar = 30;
bool filled(const std::string& url) { return !kwl_trim(url).empty(); }
}  // namespace

KWLProfileCell::KWLProfileCell() : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, kReuseIdentifier) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  contentView().setBackgroundColor(ui::Color::whiteColor());
  titleLabel_ = std::make_shared<ui::Label>();
  titleLabel_->setTextColor(KWLConfig::liveTitleColor());
  titleLabel_->setFont(ui::Font::systemFont(14));
  numberLabel_ = std::make_shared<ui::Label>();
  numberLabel_->setTextAlignment(ui::TextAlignment::Right);
  numberLabel_->setTextColor(KWLConfig::fieldLabelColor());
  numberLabel_->setFont(KWLConfig::baseLightFontWithSize(14));
  redPointView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
  redPointView_->setBackgroundColor(ui::Color::rgb255(255, 59, 48));
  redPointView_->layer().setCornerRadius(5);
  redPointView_->setClipsToBounds(true);
  redPointView_->setHidden(true);
  accessory_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 9, 12});
  accessory_->setImage(ui::Image::named("icon-arrow"));
  accessory_->setContentMode(ui::ContentMode::Center);
  stepLabel_ = std::make_shared<ui::Label>();
  stepLabel_->setTextAlignment(ui::TextAlignment::Right);
  stepLabel_->setTextColor(KWLConfig::fieldLabelColor());
  stepLabel_->setFont(KWLConfig::baseLightFontWithSize(14));
  contentView().addSubview(titleLabel_);
  contentView().addSubview(numberLabel_);
  contentView().addSubview(redPointView_);
  contentView().addSubview(accessory_);
  contentView().addSubview(stepLabel_);
  for (int i = 0; i < 3; ++i) {
    // Index 0 is the rightmost slot and is added first, so where neighbours overlap the left one
    // lies on top. The container carries the border and the shadow and is left unclipped, because
    // clipping would cut the shadow off; the image inside clips itself to its round corners.
    auto container = containers_[i] = std::make_shared<ui::View>(ui::Rect{0, 0, kAvatar, kAvatar});
    container->layer().setCornerRadius(15);
    container->layer().setBorderColor(ui::Color::whiteColor());
    container->layer().setBorderWidth(1);
    container->layer().setShadowColor(ui::Color::rgb255(100, 100, 100));
    container->layer().setShadowOpacity(0.3);
    container->layer().setShadowOffset({0, 1});
    container->setHidden(true);
    auto avatar = avatars_[i] = std::make_shared<ui::ImageView>(ui::Rect{0, 0, kAvatar, kAvatar});
    avatar->setContentMode(ui::ContentMode::ScaleAspectFit);
    avatar->layer().setCornerRadius(i == 2 ? 13 : 15);
    avatar->setClipsToBounds(true);
    container->addSubview(avatar);
    contentView().addSubview(container);
  }
  medalImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 12, 18});
  medalImageView_->setImage(ui::Image::named("profile_badge_icon"));
  medalImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
  medalImageView_->setHidden(true);
  contentView().addSubview(medalImageView_);
  lineView_ = std::make_shared<ui::View>();
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  addSubview(lineView_);
  setAccessibilityIdentifier(kReuseIdentifier);
}

std::shared_ptr<KWLProfileCell> KWLProfileCell::cellWithTableView(ui::TableView& table) {
  // The key must be the identifier the constructor registers the cell under, or no recycled cell
  // would be found. An empty pool or a cell of another type makes the cast null, and a new cell is
  // built.
  auto cell = std::dynamic_pointer_cast<KWLProfileCell>(table.dequeueReusableCell(kReuseIdentifier));
  return cell ? cell : std::make_shared<KWLProfileCell>();
}

// The separator is not touched by setModel, so a hide done for the previous row is undone only
// here. The red point and the step label keep their hidden state, which setModel decides for every
// non-null model.
void KWLProfileCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  titleLabel_->setText("");
  numberLabel_->setAttributedText(std::nullopt);
  stepLabel_->setText("");
  numberLabel_->setHidden(false);
  lineView_->setHidden(false);
  accessory_->setHidden(false);
  for (auto& c : containers_) c->setHidden(true);
  medalImageView_->setHidden(true);
  if (slider_) slider_->setHidden(true);
}

void KWLProfileCell::setModel(std::shared_ptr<KWLProfileModel> model) {
  model_ = std::move(model);
  // A null model is stored but changes nothing on screen; the row keeps the texts and flags it
  // had.
  if (!model_) return;
  accessory_->setHidden(model_->accessoryHide());
  redPointView_->setHidden(!(model_->showNewFollower() || model_->showRedMark()));
  stepLabel_->setHidden(!model_->showProgressLabel());
  stepLabel_->setText(model_->bindProgressText());
  titleLabel_->setText(model_->titleLabelText());
  numberLabel_->setAttributedText(model_->numberLabelText());

  const std::string urls[3] = {model_->firstAvatarURLString(), model_->secondAvatarURLString(),
                               model_->thirdAvatarURLString()};
  // The count follows the last filled URL, so a blank one before it still takes a slot. With two
  // sponsors shown is 2: slot 0 at the right gets urls[1], slot 1 gets urls[0], and slot 2 stays
  // hidden.
  int shown = filled(urls[2]) ? 3 : filled(urls[1]) ? 2 : filled(urls[0]) ? 1 : 0;
  const auto placeholder = ui::Image::named("default_user_icon");
  for (int i = 0; i < 3; ++i) {
    containers_[i]->setHidden(i >= shown);
    if (i >= shown) continue;
    // The rightmost avatar shows the last sponsor shown, so the top sponsor sits leftmost.
    const auto sized = KWLUtility::imageURL(urls[shown - 1 - i], 1, 90, 90);
    avatars_[i]->setImageWithURL(sized.value_or(""), placeholder);
  }
  medalImageView_->setHidden(shown == 0);
  // The new value's width and the new hidden flags move nearly everything, so the old frames no
  // longer fit.
  setNeedsLayout();
}

void KWLProfileCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const ui::Rect b = contentView().bounds();
  const double w = b.width(), h = b.height();
  const double valueRight = w - (model_ && model_->accessoryHide() ? 6 : 20);
  // The value takes its natural width but never reaches left of x 20, where the title starts. In a
  // row 320 wide with an arrow, valueRight is 300; a value 40 wide then starts at 260 and leaves
  // the title 240. A very long value shrinks the title to 0 rather than to a negative width.
  const double valueWidth = std::min(numberLabel_->intrinsicContentSize().width, std::max(0.0, valueRight - 20));
  const double valueLeft = valueRight - valueWidth;
  numberLabel_->setFrame({valueLeft, 0, valueWidth, h});
  titleLabel_->setFrame({20, 0, std::max(0.0, valueLeft - 20), h});
  accessory_->setFrame({w - 6 - 9, (h - 12) / 2, 9, 12});
  redPointView_->setFrame({valueLeft - 2 - 10, (h - 10) / 2, 10, 10});
  const double stepWidth = stepLabel_->intrinsicContentSize().width;
  // The label ends 5 left of the red point, whose own place is 12 to 2 left of the value. That
  // room is kept even while the point is hidden.
  stepLabel_->setFrame({valueLeft - 12 - 5 - stepWidth, 0, stepWidth, h});
  double right = valueLeft - 15;
  int leftmost = -1;
  for (int i = 0; i < 3; ++i) {
    containers_[i]->setFrame({right - kAvatar, (h - kAvatar) / 2, kAvatar, kAvatar});
    // Each slot starts 25 left of the one before, so neighbours overlap by 5. With valueLeft at
    // 260 the slots begin at 215, 190 and 165. Hidden slots get frames too; the last visible index
    // is the leftmost avatar.
    right = right - kAvatar + 5;
    if (!containers_[i]->isHidden()) leftmost = i;
  }
  if (leftmost >= 0) {
    const ui::Rect f = containers_[leftmost]->frame();
    medalImageView_->setFrame({f.x() + 5 - 12, f.maxY() - 18, 12, 18});
  }
  lineView_->setFrame({20, bounds().height() - 0.5, bounds().width() - 20, 0.5});
}
