#include "discovery/cells/KWLLiveHotRecentCell.h"

#include "app/ui/KWLConfig.h"
#include "discovery/cells/KWLRecentBroadcastersStrip.h"

KWLLiveHotRecentCell::KWLLiveHotRecentCell(std::string reuseIdentifier) : ui::CollectionViewCell(std::move(reuseIdentifier)) {
  setBackgroundColor(ui::Color::whiteColor());
  contentView().setBackgroundColor(ui::Color::whiteColor());
  coverView_ = std::make_shared<ui::View>();
  coverView_->setBackgroundColor(ui::Color::clearColor());
  contentView().addSubview(coverView_);
  strip_ = std::make_unique<KWLRecentBroadcastersStrip>(*coverView_);
}

KWLLiveHotRecentCell::~KWLLiveHotRecentCell() = default;

void KWLLiveHotRecentCell::recentCellUsers(const std::vector<std::shared_ptr<KWLUser>>* users) {
  strip_->recentCellUsers(users);
  setNeedsLayout();
}

void KWLLiveHotRecentCell::setHighlighted(bool highlighted) {
  ui::CollectionViewCell::setHighlighted(highlighted);
  coverView_->setBackgroundColor(highlighted ? KWLConfig::defaultCellHighlightedColor() : ui::Color::clearColor());
}

void KWLLiveHotRecentCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  coverView_->setFrame(contentView().bounds());
  strip_->layout(coverView_->bounds().width(), coverView_->bounds().height());
}
