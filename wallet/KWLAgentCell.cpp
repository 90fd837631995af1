/*
 * Builds the subviews of a table row once, then refills and positions them for whichever model the
 * row is given. setViewModel copies texts, images and the avatar's left edge into the views and
 * requests a layout; layoutContent turns that state into frames and returns the total height.
 * Display and measurement both go through layoutContent, so the two use the same arithmetic.
 * setViewModel has to come first, because layoutContent reads the labels and avatarLeft_, not the
 * model.
 */
#include "wallet/KWLAgentCell.h"

#include <cmath>

#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "wallet/KWLAgentCellViewModel.h"

namespace {

constexpr double kAvatarTop = 15, kAvatarSize = 32;
constexpr double kCurrentAvatarLeft = 44, kFormerAvatarLeft = 14;

std::shared_ptr<ui::Label> makeLabel(const ui::Font& font, const ui::Color& color) {
  auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 0, 0});
  label->setFont(font);
  label->setTextColor(color);
  label->setTextAlignment(ui::TextAlignment::Left);
  return label;
}

// Missing text clears the label, so a reused row does not keep the previous member's line and
// heightOf returns 0 for it.
void fill(ui::Label& label, const std::optional<ui::AttributedString>& text) {
  if (text && !text->empty()) {
    label.setAttributedText(*text);
  } else {
    label.setText("");
  }
}

// Rounds up so that a fractional height does not clip the text: 16.7 becomes 17.
double heightOf(const ui::Label& label, double width) {
  if (label.text().empty()) return 0;
  return std::ceil(label.sizeThatFits({width, 100000}).height);
}

}  // namespace

KWLAgentCell::KWLAgentCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  rankingButton_ = std::make_shared<ui::Button>(ui::Rect{14, 0, 19, 30});
  rankingButton_->setBackgroundColor(ui::Color::clearColor());
  rankingButton_->setUserInteractionEnabled(false);
  rankingButton_->titleLabel().setFont(KWLConfig::baseMediumFontWithSize(14));
  rankingButton_->setTitleColor(KWLConfig::fieldLabelColor(), ui::ControlStates::Normal);
  contentView().addSubview(rankingButton_);

  avatarImageView_ = std::make_shared<ui::ImageView>(ui::Rect{kCurrentAvatarLeft, kAvatarTop, kAvatarSize, kAvatarSize});
  avatarImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  // Half of the 32-point side, which makes the avatar a circle. The cover is a subview of the
  // avatar, so it is clipped to the same circle.
  avatarImageView_->layer().setCornerRadius(16);
  avatarImageView_->setClipsToBounds(true);
  contentView().addSubview(avatarImageView_);
  coverView_ = std::make_shared<ui::View>(ui::Rect{0, 0, kAvatarSize, kAvatarSize});
  coverView_->setBackgroundColor(ui::Color::rgb255(216, 216, 216, 0.8));
  coverView_->setHidden(true);
  avatarImageView_->addSubview(coverView_);

  usernameLabel_ = makeLabel(ui::Font::systemFont(14), KWLConfig::liveTitleColor());
  slugLabel_ = makeLabel(ui::Font::systemFont(10), KWLConfig::liveTitleColor());
  earningLabel_ = makeLabel(KWLConfig::baseMediumFontWithSize(10), KWLConfig::defaultTintColor());
  bioLabel_ = makeLabel(ui::Font::systemFont(10), KWLConfig::fieldLabelColor());
  bioLabel_->setNumberOfLines(2);
  bioLabel_->setLineBreakMode(ui::LineBreakMode::TruncatingTail);
  bioLabel_->setPreferredMaxLayoutWidth(ui::Screen::main().size().width - 100);
  for (const auto& label : {usernameLabel_, slugLabel_, earningLabel_, bioLabel_}) contentView().addSubview(label);
  lineView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 0, 0.5});
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  contentView().addSubview(lineView_);
}

void KWLAgentCell::setViewModel(std::shared_ptr<KWLAgentCellViewModel> viewModel) {
  if (!viewModel) return;
  viewModel_ = std::move(viewModel);
  const auto& m = *viewModel_;
  rankingButton_->setImage(m.rankingImage(), ui::ControlStates::Normal);
  rankingButton_->setTitle(m.rankingTitle(), ui::ControlStates::Normal);
  avatarImageView_->setImageWithURL(m.avatarURL().value_or(""), ui::Image::named("default_user_icon"));
  coverView_->setHidden(!m.isShowCoverView());
  // The cover flag switches the avatar position and the text set together. Both branches write the
  // name, bio and slug labels, so nothing carries over when a row changes from one kind of member
  // to the other.
  if (m.isShowCoverView()) {
    avatarLeft_ = kFormerAvatarLeft;
    fill(*usernameLabel_, m.attributedUsernamelifted());
    fill(*bioLabel_, m.attributedBiolifted());
    fill(*slugLabel_, m.attributedSluglifted());
  } else {
    avatarLeft_ = kCurrentAvatarLeft;
    // The styled name wins; otherwise the plain name is shown in the label's own font and colour.
    if (m.attributedUsername() && !m.attributedUsername()->empty()) {
      usernameLabel_->setAttributedText(*m.attributedUsername());
    } else {
      usernameLabel_->setText(m.username().value_or(""));
    }
    fill(*bioLabel_, m.attributedBio());
    fill(*slugLabel_, m.attributedSlug());
  }
  fill(*earningLabel_, m.attributedEarning());
  // The new texts and avatarLeft_ can move every label even when the row's size stays the same, so
  // a layout must be requested here.
  setNeedsLayout();
}

// Stacks the labels downwards from the avatar's top. With line heights of 17, 12, 12 and 24 the
// result is 15 + 17 + 3 + 12 + 5 + 12 + 4 + 24 + 12 = 104. The gaps are added even after an empty
// line.
double KWLAgentCell::layoutContent(double width) {
  avatarImageView_->setFrame({avatarLeft_, kAvatarTop, kAvatarSize, kAvatarSize});
  rankingButton_->setFrame({14, kAvatarTop + kAvatarSize / 2 - 15, 19, 30});
  // A current member's text starts at 44 + 32 + 8 = 84, a former member's at 14 + 32 + 8 = 54. At
  // width 375 that leaves 276 or 306 for the text.
  const double left = avatarLeft_ + kAvatarSize + 8;
  const double textWidth = std::max(0.0, width - 15 - left);
  const double bioWidth = std::min(textWidth, bioLabel_->preferredMaxLayoutWidth());
  double y = kAvatarTop;
  const double nameH = heightOf(*usernameLabel_, textWidth);
  usernameLabel_->setFrame({left, y, textWidth, nameH});
  y += nameH + 3;
  const double slugH = heightOf(*slugLabel_, textWidth);
  slugLabel_->setFrame({left, y, textWidth, slugH});
  y += slugH + 5;
  const double earningH = heightOf(*earningLabel_, textWidth);
  earningLabel_->setFrame({left, y, textWidth, earningH});
  y += earningH + 4;
  const double bioH = heightOf(*bioLabel_, bioWidth);
  bioLabel_->setFrame({left, y, textWidth, bioH});
  y += bioH + 12;
  lineView_->setFrame({left, 0, std::max(0.0, width - left), 0.5});
  return y;
}

void KWLAgentCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  layoutContent(contentView().bounds().width());
}

// Shows the separator again in case a caller hid it through lineView(); the texts and images stay
// until setViewModel replaces them.
void KWLAgentCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  lineView_->setHidden(false);
}

double KWLAgentCell::cellHeightWithViewModel(const std::shared_ptr<KWLAgentCellViewModel>& viewModel) {
  if (!viewModel) return 0;
  // A height within about 0.00000012 of zero counts as not yet measured. Once stored, the height
  // is reused, so the earning line and cover flag must be set on the model before the first call.
  if (std::fabs(viewModel->cellHeight()) < 1.0 / (1 << 23)) {
    // Made once for the whole process and never released.
    static auto* measuring =
        new std::shared_ptr<KWLAgentCell>(std::make_shared<KWLAgentCell>(ui::TableViewCellStyle::Default, ""));
    (*measuring)->setViewModel(viewModel);
    viewModel->setCellHeight((*measuring)->layoutContent(ui::Screen::main().size().width));
  }
  return viewModel->cellHeight();
}
