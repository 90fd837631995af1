/*
 * Draws one live row as a square cover with a title band beneath it. setViewModel copies the
 * texts, colours and cover into the subviews and requests layout, and layoutSubviews derives the
 * frames from the content view's width. cellHeightWithViewModel adds the gap that setFrame takes
 * off again and the band that layoutSubviews gives the title, so a change to either constant
 * touches both sides.
 */
#include "discovery/cells/KWLPrimaryLiveHotCell.h"

#include "app/ui/KWLConfig.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

namespace {
constexpr double kGap = 5;         // between rows
constexpr double kTitleBand = 44;  // under the cover, when there is a title
}  // namespace

KWLPrimaryLiveHotCell::KWLPrimaryLiveHotCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  setBackgroundColor(ui::Color::clearColor());
  contentView().setBackgroundColor(ui::Color::whiteColor());
  spaceView_ = std::make_shared<ui::View>();
  spaceView_->setBackgroundColor(ui::Color::whiteColor());
  spaceView_->layer().setShadowOffset({0, 1});
  spaceView_->layer().setShadowColor(ui::Color::rgba(0, 0, 0, 0.9));
  coverImageView_ = std::make_shared<ui::ImageView>();
  // Filling lets a picture that isn't square spill over the edges, so the view has to clip it.
  coverImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  coverImageView_->setClipsToBounds(true);
  coverImageView_->setImage(ui::Image::named("photo_cell_cover_placeholder"));
  titleLabel_ = std::make_shared<ui::Label>();
  titleLabel_->setFont(KWLConfig::baseRegularFontWithSize(15));
  titleLabel_->setTextColor(ui::Color::rgb255(74, 74, 74));
  liveLabel_ = std::make_shared<ui::Label>();
  liveLabel_->setFont(KWLConfig::baseMediumFontWithSize(11));
  liveLabel_->setTextAlignment(ui::TextAlignment::Center);
  liveLabel_->setClipsToBounds(true);
  liveLabel_->layer().setCornerRadius(3);
  contentView().addSubview(spaceView_);
  contentView().addSubview(coverImageView_);
  contentView().addSubview(titleLabel_);
  contentView().addSubview(liveLabel_);
}

std::shared_ptr<KWLPrimaryLiveHotCell> KWLPrimaryLiveHotCell::cellForTableView(ui::TableView& table) {
  // The cast gives null for a missing cell and for one of another class, so either case ends in a
  // new cell.
  auto cell = std::dynamic_pointer_cast<KWLPrimaryLiveHotCell>(table.dequeueReusableCell(kReuseIdentifier));
  return cell ? cell : std::make_shared<KWLPrimaryLiveHotCell>();
}

double KWLPrimaryLiveHotCell::cellHeightWithViewModel(const KWLLiveCardCellViewModel& viewModel) {
  const double width = ui::Screen::main().bounds().width();
  // On a screen 375 wide a titled row is 375 + 44 + 5 = 424 high and an untitled one 380.
  return viewModel.livename().empty() ? width + kGap : width + kTitleBand + kGap;
}

void KWLPrimaryLiveHotCell::setViewModel(std::shared_ptr<KWLLiveCardCellViewModel> viewModel) {
  // A null view model leaves the row showing its previous broadcast.
  if (!viewModel) return;
  viewModel_ = std::move(viewModel);
  // The view forgets the URL it loaded for the previous row, so a late picture of that row
  // never lands here.
  coverImageView_->setImageWithURL(viewModel_->coverURLForPrimary().value_or(""),
                                   ui::Image::named("photo_cell_cover_placeholder"));
  titleLabel_->setText(viewModel_->livename());
  liveLabel_->setBackgroundColor(viewModel_->liveLabelBGColor());
  liveLabel_->setTextColor(viewModel_->liveLabelTextColor());
  liveLabel_->setText(viewModel_->liveLabelText());
  setNeedsLayout();
}

void KWLPrimaryLiveHotCell::startAppearAnimationIfNeeded() { kwl_startAppearAnimationIfNeeded(*this, viewModel_); }

void KWLPrimaryLiveHotCell::setFrame(const ui::Rect& frame) {
  // The row's top 5 pt stay empty: the gap between rows.
  ui::Rect lowered = frame;
  lowered.origin.y += kGap;
  lowered.size.height = std::max(0.0, frame.height() - kGap);
  ui::TableViewCell::setFrame(lowered);
}

void KWLPrimaryLiveHotCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const ui::Rect bounds = contentView().bounds();
  // At width 375 the badge sits at x 319, y 388, with 13 pt above and below it in the 44 pt band.
  // The title is 375 - 76 = 299 wide and ends at 311, 8 pt before the badge.
  const double side = bounds.width();
  spaceView_->setFrame(bounds);
  coverImageView_->setFrame({0, 0, side, side});
  liveLabel_->setFrame({side - 12 - 44, side + 13, 44, 18});
  titleLabel_->setFrame({12, side, std::max(0.0, side - 12 - 44 - 20), kTitleBand});
  titleLabel_->setHidden(titleLabel_->text().empty());
}

void KWLPrimaryLiveHotCell::setHighlighted(bool highlighted, bool animated) {
  ui::TableViewCell::setHighlighted(highlighted, animated);
  contentView().setBackgroundColor(highlighted ? KWLConfig::defaultCellHighlightedColor() : ui::Color::whiteColor());
}

void KWLPrimaryLiveHotCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  // A recycled row could otherwise start out with the highlight colour, or with the scale of an
  // appear animation that was cut short.
  setHighlighted(false);
  setTransform(ui::AffineTransform::identity());
}
