/*
 * Extends the user row with a place column: a button takes its image and title from the row model,
 * while the base class fills and lays out the rest. Row heights are measured with one shared cell,
 * so no cell on screen is touched.
 */
#include "discovery/ranks/KWLRankCell.h"

#include "app/ui/KWLConfig.h"
#include "discovery/ranks/KWLRankCellViewModel.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
constexpr double kAvatarLeading = 44;
}

KWLRankCell::KWLRankCell(const std::string& reuseIdentifier) : KWLSearchFriendCell(reuseIdentifier, kAvatarLeading) {
  rankingButton_ = std::make_shared<ui::Button>();
  rankingButton_->setUserInteractionEnabled(false);
  rankingButton_->setBackgroundColor(ui::Color::clearColor());
  rankingButton_->titleLabel().setFont(KWLConfig::baseFontWithSize(14, KWLConfig::fontWeight("Medium")));
  rankingButton_->titleLabel().setTextAlignment(ui::TextAlignment::Center);
  rankingButton_->setTitleColor(KWLConfig::fieldLabelColor());
  contentView().addSubview(rankingButton_);
}

KWLRankCell& KWLRankCell::fakeCell() {
  // Created on first use and never deleted, so no destructor runs for it at exit.
  static auto* measuring = new KWLRankCell("");
  return *measuring;
}

double KWLRankCell::cellHeightWithViewModel(KWLRankCellViewModel& viewModel) { return measure(fakeCell(), viewModel); }

void KWLRankCell::setRankViewModel(std::shared_ptr<KWLRankCellViewModel> viewModel) {
  if (!viewModel) return;
  // Image and title are both written on each fill, empty ones too; a reused cell would otherwise
  // keep the medal or number of its former row.
  rankingButton_->setImage(viewModel->rankingImage());
  rankingButton_->setTitle(viewModel->rankingTitle());
  setViewModel(std::move(viewModel));
}

double KWLRankCell::place(double width) {
  // The base layout must run first, because the button is centred on the avatar frame it sets. The
  // button spans x 8 to 36, which leaves 8 points before the avatar column at 44.
  const double height = KWLSearchFriendCell::place(width);
  const double avatarMidY = avatar().frame().midY();
  rankingButton_->setFrame({8, avatarMidY - 15, 28, 30});
  return height;
}
