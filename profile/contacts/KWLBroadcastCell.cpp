/*
 * Shows a broadcast's cover, title and viewer count in a reusable table row.
 * setupCellWithBroadcast() fills the views and measures the texts, storing the title's height and
 * the count's width for layoutSubviews() to use. prepareForReuse() clears the cover and title
 * before the cell serves another row.
 */
#include "profile/contacts/KWLBroadcastCell.h"

#include <cmath>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLMedia.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

KWLBroadcastCell::KWLBroadcastCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, reuseIdentifier) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  auto& content = contentView();
  coverImageView_ = std::make_shared<ui::ImageView>(ui::Rect{10, 13, 32, 49});
  coverImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  coverImageView_->layer().setCornerRadius(4);
  coverImageView_->setClipsToBounds(true);
  content.addSubview(coverImageView_);
  liveNameLabel_ = std::make_shared<ui::Label>();
  liveNameLabel_->setFont(KWLConfig::baseBoldFontWithSize(14));
  liveNameLabel_->setTextColor(KWLConfig::liveTitleColor());
  liveNameLabel_->setNumberOfLines(2);
  content.addSubview(liveNameLabel_);
  viewersLabel_ = std::make_shared<ui::Label>();
  viewersLabel_->setFont(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")));
  viewersLabel_->setTextColor(KWLConfig::fieldLabelColor());
  viewersLabel_->setTextAlignment(ui::TextAlignment::Right);
  content.addSubview(viewersLabel_);
  lineView_ = std::make_shared<ui::View>();
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  content.addSubview(lineView_);
}

void KWLBroadcastCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const auto b = contentView().bounds();
  // For a content width of 375 the title spans x 52 to 287. The viewer count keeps its right edge
  // at 365 and grows to the left with viewersWidth_.
  liveNameLabel_->setFrame({52, 11, std::max(0.0, b.width() - 88 - 52), titleHeight_});
  viewersLabel_->setFrame({b.width() - 10 - viewersWidth_, 12, viewersWidth_, 12});
  lineView_->setFrame({50, 0, std::max(0.0, b.width() - 60), 0.5});
}

void KWLBroadcastCell::setupCellWithBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  // A null broadcast leaves the cell as it is.
  if (!broadcast) return;
  const std::string cover = broadcast->coverMedia() ? broadcast->coverMedia()->imageURL().value_or("") : "";
  coverImageView_->setImageWithURL(KWLUtility::imageURL(cover, 1, 96, 150, "jpg").value_or(""),
                                   ui::Image::named("tv-noise-small"));
  ui::TextAttributes bold;
  bold.font = KWLConfig::baseBoldFontWithSize(14);
  liveNameLabel_->setAttributedText(ui::AttributedString(broadcast->broadcastName().value_or(""), bold));
  // A missing count is treated as 0, and 0 hides the label instead of showing a zero.
  const std::int64_t watched = broadcast->watched().value_or(0);
  viewersLabel_->setHidden(watched == 0);
  if (watched != 0) {
    std::string format = KWLUtility::KWLLocalizedString("%@人看过");
    const auto at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, std::to_string(watched));
    viewersLabel_->setText(format);
    // Rounding up and adding 2 leaves slack against cutting off the text: a measured 48.3 becomes
    // 51.
    viewersWidth_ = std::ceil(viewersLabel_->sizeThatFits({1e6, 12}).width) + 2;
  }
  // Measured at the cell's width less 142, 2 points narrower than layoutSubviews() draws it when
  // the content view is as wide as the cell, so wrapping is not underestimated. A height of 33.4
  // becomes 36, and the next line caps the result at 42.
  titleHeight_ = std::ceil(liveNameLabel_->sizeThatFits({std::max(0.0, bounds().width() - 142), 40}).height) + 2;
  titleHeight_ = std::min(titleHeight_, 42.0);
  setNeedsLayout();
}

void KWLBroadcastCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  // Keeps the previous row's cover from showing on the next one. The viewer label needs no reset
  // here, as setup decides its visibility for each broadcast.
  coverImageView_->setImage(nullptr);
  liveNameLabel_->setAttributedText(std::nullopt);
  liveNameLabel_->setText("");
  // Undoes any hiding of the divider during the cell's previous use.
  lineView_->setHidden(false);
}
