/*
 * Lays out a title above a row of captioned icon buttons and hands each tap to the share block
 * with the button's type. Subclasses fill the row through addItem, and the order of those calls is
 * the order from left to right. Types are kept as functions and asked anew at each tap or lookup,
 * so the same button can report another network later.
 */
#include "sharing/KWLSharePanel.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace {
constexpr double kIcon = 50;
constexpr double kItemWidth = 70;
}  // namespace

KWLSharePanel::KWLSharePanel() {
  setBackgroundColor(ui::Color::rgb255(255, 255, 255, 0.96));
  titleLabel_ = std::make_shared<ui::Label>();
  titleLabel_->setText(KWLUtility::KWLLocalizedString("分享到"));
  titleLabel_->setFont(KWLConfig::baseRegularFontWithSize(14));
  titleLabel_->setTextColor(KWLConfig::liveTitleColor());
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  addSubview(titleLabel_);
}

KWLSharePanel::Item KWLSharePanel::addItem(const std::string& imageName, const std::string& text,
                                           std::function<KWLShareType()> type) {
  Item item;
  item.button = std::make_shared<ui::Button>();
  item.button->setImage(ui::Image::named(imageName));
  item.label = std::make_shared<ui::Label>();
  item.label->setText(KWLUtility::KWLLocalizedString(text));
  item.label->setFont(KWLConfig::baseRegularFontWithSize(12));
  item.label->setTextColor(KWLConfig::liveTitleColor());
  item.label->setTextAlignment(ui::TextAlignment::Center);
  item.type = std::move(type);
  // The action keeps an index because push_back may move the items in memory. The index stays
  // right as long as items are only appended.
  const std::size_t index = items_.size();
  item.button->addAction(ui::ControlEvent::TouchUpInside, [this, index](ui::Control&) { tapped(index); });
  addSubview(item.button);
  addSubview(item.label);
  items_.push_back(item);
  setNeedsLayout();
  return item;
}

void KWLSharePanel::tapped(std::size_t index) {
  if (index >= items_.size() || !shareBlock_) return;
  const KWLShareType type = items_[index].type();
  auto block = shareBlock_;  // the block may replace itself
  block(type);
}

std::vector<KWLShareType> KWLSharePanel::shareTypes() const {
  std::vector<KWLShareType> types;
  for (const auto& item : items_) types.push_back(item.type());
  return types;
}

ui::Button* KWLSharePanel::buttonForType(KWLShareType type) const {
  // If two buttons report the same type at the moment, the leftmost one is returned.
  for (const auto& item : items_) {
    if (item.type() == type) return item.button.get();
  }
  return nullptr;
}

ui::Label* KWLSharePanel::labelForType(KWLShareType type) const {
  for (const auto& item : items_) {
    if (item.type() == type) return item.label.get();
  }
  return nullptr;
}

void KWLSharePanel::layoutSubviews() {
  const auto b = bounds();
  const bool compact = b.height() < 120;  // landscape: 90 points
  titleLabel_->setHidden(compact);
  titleLabel_->setFrame({0, 10, b.width(), 20});
  const double icon = compact ? 44 : kIcon;
  // In the compact form the row ends at 8 + 44 + 6 + 18 = 76 points, within the 90 available.
  // Otherwise the icons start at 40, below the title, which ends at 30.
  const double top = compact ? 8 : 40;
  const double n = static_cast<double>(items_.size());
  // Equal gaps go between the items and at both ends. Four items in 375 points give (375 - 280) /
  // 5 = 19, so they start at 19, 108, 197 and 286. A row wider than the panel gets a gap of 0,
  // which keeps the items from overlapping.
  const double gap = n > 0 ? std::max(0.0, (b.width() - n * kItemWidth) / (n + 1)) : 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const double x = gap + static_cast<double>(i) * (kItemWidth + gap);
    items_[i].button->setFrame({x + (kItemWidth - icon) / 2, top, icon, icon});
    items_[i].label->setFrame({x, top + icon + 6, kItemWidth, 18});
  }
}
