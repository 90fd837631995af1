/*
 * Shows a view model in a row whose frames are all computed by hand. setViewModel fills the labels
 * and asks for layout, and layoutSubviews then picks the live or share arrangement from the style
 * fixed at construction. Row heights come from the same labels: a static cell of the matching
 * class is filled with the model, measured by fittingHeight and emptied again. The sums in
 * fittingHeight must therefore follow the vertical steps of the two layout methods, or rows would
 * clip or gap.
 */
#include "discovery/cells/KWLHomePageLiveCell.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/ui/KWLConfig.h"
#include "discovery/cells/KWLHomePageLiveCellViewModel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

// Widths come from the screen and not from the content view, so a measuring cell that is in no
// table wraps its title at the same width as a shown row.
double screenWidth() { return ui::Screen::main().bounds().width(); }
// One device pixel in points: 0.5 at scale 2.
double pixel() { return 1.0 / ui::Screen::main().scale(); }

constexpr double kMargin = 10;
constexpr double kNameTop = 10;
constexpr double kNameHeight = 18;
constexpr double kTimeWidth = 80;
constexpr double kPeopleHeight = 16;
// Live row: the cover on the left, the texts from kLiveTextX.
constexpr double kLiveCoverWidth = 112;
// The cover's 112 plus a gap of 10; another 10 stays free at the right edge, which makes up the
// 132.
constexpr double kLiveTextX = 122;  // the detail's width is W - 132
constexpr double kLiveMinHeight = 100;
// Share row: the name line across the top, then the cover beside the detail.
constexpr double kShareCoverWidth = 115;
// Margin 10, cover 115 and gap 10; with the right margin of 10 that makes 145.
constexpr double kShareTextX = 135;  // the detail's width is W - 145
constexpr double kShareDetailTop = 36;
constexpr double kShareMinCover = 80;

// The height is left unbounded so that only the width and the label's own line limit shape the
// result. Rounding up keeps a fractional text height from being cut off.
double measuredHeight(const ui::Label& label, double width) {
  return std::ceil(label.sizeThatFits({width, std::numeric_limits<double>::max()}).height);
}

}  // namespace

KWLHomePageLiveCell::KWLHomePageLiveCell(std::string reuseIdentifier) : KWLHomePageLiveCell(std::move(reuseIdentifier), Style::live) {}

KWLHomePageLiveCell::KWLHomePageLiveCell(std::string reuseIdentifier, Style style)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)), style_(style) {
  coverImageView_ = std::make_shared<ui::ImageView>();
  coverImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  coverImageView_->setClipsToBounds(true);
  usernameLabl_ = std::make_shared<ui::Label>();
  usernameLabl_->setFont(KWLConfig::baseRegularFontWithSize(14));
  usernameLabl_->setTextColor(ui::Color::rgb255(74, 74, 74));
  typeInfoLabel_ = std::make_shared<ui::Label>();
  typeInfoLabel_->setFont(KWLConfig::baseRegularFontWithSize(11));
  timeLabel_ = std::make_shared<ui::Label>();
  timeLabel_->setFont(KWLConfig::baseRegularFontWithSize(11));
  timeLabel_->setTextColor(ui::Color::rgb255(164, 164, 164));
  timeLabel_->setTextAlignment(ui::TextAlignment::Right);
  detailLabel_ = std::make_shared<ui::Label>();
  detailLabel_->setFont(KWLConfig::baseRegularFontWithSize(13));
  detailLabel_->setTextColor(ui::Color::rgb255(74, 74, 74));
  detailLabel_->setNumberOfLines(2);
  // Must equal the title width used in the layout methods and in fittingHeight.
  detailLabel_->setPreferredMaxLayoutWidth(screenWidth() - (style_ == Style::share ? 145 : 132));
  peopleImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("live_people_gray_icon"));
  peopleImageView_->setContentMode(ui::ContentMode::Center);
  peopleLabel_ = std::make_shared<ui::Label>();
  peopleLabel_->setFont(KWLConfig::baseRegularFontWithSize(11));
  peopleLabel_->setTextColor(ui::Color::rgb255(164, 164, 164));
  separator_ = std::make_shared<ui::View>();
  separator_->setBackgroundColor(ui::Color::rgb255(216, 216, 216));
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{coverImageView_, usernameLabl_, typeInfoLabel_, timeLabel_,
                                                                detailLabel_, peopleImageView_, peopleLabel_, separator_}) {
    contentView().addSubview(v);
  }
  if (style_ == Style::share) setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

// Null only lets go of the model and leaves the views as they were; the measuring code uses this
// to drop a borrowed model.
void KWLHomePageLiveCell::setViewModel(std::shared_ptr<KWLHomePageLiveCellViewModel> viewModel) {
  viewModel_ = std::move(viewModel);
  if (!viewModel_) return;
  usernameLabl_->setText(viewModel_->username);
  typeInfoLabel_->setAttributedText(viewModel_->attributedLiveInfoText);
  timeLabel_->setText(viewModel_->time);
  detailLabel_->setText(viewModel_->broadcastDetail);
  peopleLabel_->setText(viewModel_->watchingNumberString);
  // A reused row shows the placeholder until its own cover arrives.
  coverImageView_->setImageWithURL(viewModel_->coverURL.value_or(""), ui::Image::named("livecell_avatar_placeholer"));
  setNeedsLayout();
  // Live rows are laid out at once; share rows wait for the next layout pass.
  if (style_ == Style::live) layoutIfNeeded();
}

// The base class goes first, as the frames below are derived from the content view's bounds. In a
// row 100 high at scale 2 the separator sits at y 99.5, just where the cover ends.
void KWLHomePageLiveCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  if (style_ == Style::share) layoutShare();
  else layoutLive();
  const ui::Rect content = contentView().bounds();
  separator_->setFrame({0, content.height() - pixel(), content.width(), pixel()});
}

void KWLHomePageLiveCell::layoutLive() {
  const double W = screenWidth();
  const ui::Rect content = contentView().bounds();
  coverImageView_->setFrame({0, 0, kLiveCoverWidth, std::max(0.0, content.height() - pixel())});
  const double detailWidth = W - 132;
  const double detailRight = kLiveTextX + detailWidth;
  const ui::Rect time{detailRight - kTimeWidth, kNameTop, kTimeWidth, kNameHeight};
  timeLabel_->setFrame(time);
  // Without a view model the row is laid out as if it had an information line.
  const bool hasInfo = !viewModel_ || !viewModel_->attributedLiveInfoText.empty();
  if (!hasInfo) {
    // Without an information line the name may run to the detail's right edge.
    usernameLabl_->setFrame({kLiveTextX, kNameTop, detailRight - kLiveTextX, kNameHeight});
    typeInfoLabel_->setFrame({detailRight, kNameTop, 0, kNameHeight});
  } else {
    // The name gets at most half the title width so that the information line keeps some room. On
    // a screen 375 wide that is 121.5, so the line starts at 249.5 at the latest and must end by
    // 277, 8 before the time at 285, which leaves it 27.5. Below a width of 320 a full-length name
    // would make the rest negative, hence the clamp to 0.
    const double nameWidth = std::min(usernameLabl_->intrinsicContentSize().width, detailWidth / 2);
    usernameLabl_->setFrame({kLiveTextX, kNameTop, nameWidth, kNameHeight});
    const double infoX = kLiveTextX + nameWidth + 6;
    double infoWidth = typeInfoLabel_->intrinsicContentSize().width;
    if (infoX + infoWidth > time.minX() - 8) infoWidth = std::max(0.0, time.minX() - 8 - infoX);
    typeInfoLabel_->setFrame({infoX, kNameTop, infoWidth, kNameHeight});
  }
  const double detailHeight = measuredHeight(*detailLabel_, detailWidth);
  detailLabel_->setFrame({kLiveTextX, kNameTop + kNameHeight + 6, detailWidth, detailHeight});
  // Reads the frame just set, so the viewer count moves down with a two-line title.
  const double peopleY = detailLabel_->frame().maxY() + 6;
  peopleImageView_->setFrame({kLiveTextX, peopleY, 14, kPeopleHeight});
  peopleLabel_->setFrame({kLiveTextX + 18, peopleY, detailWidth - 18, kPeopleHeight});
}

void KWLHomePageLiveCell::layoutShare() {
  const double W = screenWidth();
  const ui::Rect content = contentView().bounds();
  const ui::Rect time{W - kMargin - kTimeWidth, kNameTop, kTimeWidth, kNameHeight};
  timeLabel_->setFrame(time);
  // Here the name line spans the whole row, so the cap is half of the width between the margins:
  // 177.5 at 375, leaving the information line up to 83.5.
  const double nameWidth = std::min(usernameLabl_->intrinsicContentSize().width, (W - 2 * kMargin) / 2);
  usernameLabl_->setFrame({kMargin, kNameTop, nameWidth, kNameHeight});
  const double infoX = kMargin + nameWidth + 6;
  const double infoWidth = std::max(0.0, std::min(typeInfoLabel_->intrinsicContentSize().width, time.minX() - 8 - infoX));
  typeInfoLabel_->setFrame({infoX, kNameTop, infoWidth, kNameHeight});
  const double detailWidth = W - 145;
  detailLabel_->setFrame({kShareTextX, kShareDetailTop, detailWidth, measuredHeight(*detailLabel_, detailWidth)});
  // The cover fills the row from the name line down to the separator; the clamp covers a row not
  // yet given its height.
  coverImageView_->setFrame(
      {kMargin, kShareDetailTop, kShareCoverWidth, std::max(0.0, content.height() - pixel() - kShareDetailTop)});
  const double peopleY = detailLabel_->frame().maxY() + 6;
  peopleImageView_->setFrame({kShareTextX, peopleY, 14, kPeopleHeight});
  peopleLabel_->setFrame({kShareTextX + 18, peopleY, detailWidth - 18, kPeopleHeight});
}

// Needs the title already set. A live row takes 66 plus the title height, at least 100: a title of
// 32 gives 100, one of 40 gives 106. A share row takes 68 plus the title height, at least 126, so
// its cover decides up to a title height of 58.
double KWLHomePageLiveCell::fittingHeight() const {
  const double W = screenWidth();
  if (style_ == Style::share) {
    const double detail = measuredHeight(*detailLabel_, W - 145);
    return std::max(kShareDetailTop + kShareMinCover + kMargin, kShareDetailTop + detail + 6 + kPeopleHeight + kMargin);
  }
  const double detail = measuredHeight(*detailLabel_, W - 132);
  return std::max(kLiveMinHeight, kNameTop + kNameHeight + 6 + detail + 6 + kPeopleHeight + kMargin);
}

// A height within about 0.0000001 of zero counts as unmeasured. The height is kept without its
// style, so a model should be measured through only one of the two cell classes.
double KWLHomePageLiveCell::cellHeightWithViewModel(KWLHomePageLiveCellViewModel& viewModel) {
  if (std::abs(viewModel.cellHeight) < 1.0 / (1 << 23)) {
    static const auto fakeCell = std::make_shared<KWLHomePageLiveCell>();
    // The empty deleter lends the caller's model without owning it. The cell outlives this call,
    // so the pointer must be cleared below before the model can go away.
    fakeCell->setViewModel(std::shared_ptr<KWLHomePageLiveCellViewModel>(&viewModel, [](auto*) {}));
    viewModel.cellHeight = fakeCell->fittingHeight();
    fakeCell->setViewModel(nullptr);
  }
  return viewModel.cellHeight;
}

KWLHomePageLiveShareCell::KWLHomePageLiveShareCell(std::string reuseIdentifier)
    : KWLHomePageLiveCell(std::move(reuseIdentifier), Style::share) {}

// Static, so it hides the base version and does not override it: the caller picks the style by
// naming the class. Its own measuring cell has the share style.
double KWLHomePageLiveShareCell::cellHeightWithViewModel(KWLHomePageLiveCellViewModel& viewModel) {
  if (std::abs(viewModel.cellHeight) < 1.0 / (1 << 23)) {
    static const auto fakeCell = std::make_shared<KWLHomePageLiveShareCell>();
    fakeCell->setViewModel(std::shared_ptr<KWLHomePageLiveCellViewModel>(&viewModel, [](auto*) {}));
    viewModel.cellHeight = fakeCell->fittingHeight();
    fakeCell->setViewModel(nullptr);
  }
  return viewModel.cellHeight;
}
