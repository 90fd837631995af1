/*
 * Builds one button per label in two columns inside a container view that fills the cell.
 * updateWithArray stores the labels and the action and rebuilds the buttons; a tap goes through
 * labelButtonAction, which hands the button's own label to the stored action. cellHeightWithArray
 * repeats the grid arithmetic without needing a cell, so its 44 and 49 must change together with
 * the button frames.
 */
#include "discovery/labels/KWLLiveTagCell.h"

#include "app/ui/KWLConfig.h"
#include "models/discovery/KWLTag.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

KWLLiveTagCell::KWLLiveTagCell(std::string reuseIdentifier) : ui::CollectionViewCell(std::move(reuseIdentifier)) {
  setClipsToBounds(true);
  containerView_ = std::make_shared<ui::View>();
  containerView_->setUserInteractionEnabled(true);
  containerView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  contentView().addSubview(containerView_);
}

void KWLLiveTagCell::updateWithArray(std::vector<std::shared_ptr<KWLTag>> labels, Action action) {
  modelArray_ = std::move(labels);
  action_ = std::move(action);
  for (auto& button : buttons_) button->removeFromSuperview();
  buttons_.clear();
  // 15 is three gaps of 5: left edge, between the columns, right edge. A 375-wide screen gives
  // buttons 180 wide at x 5 and 190.
  const double width = (ui::Screen::main().bounds().width() - 15) / 2;
  for (std::size_t i = 0; i < modelArray_.size(); ++i) {
    const double x = (width + 5) * static_cast<double>(i % 2) + 5;
    // Integer division gives the row: labels 0 and 1 sit at y 0, labels 2 and 3 at 49 (44 plus a
    // gap of 5).
    const double y = static_cast<double>(i / 2) * 49;
    auto button = std::make_shared<KWLLiveTagButton>(ui::Rect{x, y, width, 44});
    button->setModel(modelArray_[i]);
    button->setBackgroundColor(ui::Color::whiteColor());
    button->setTitle(modelArray_[i] ? modelArray_[i]->name().value_or("") : std::string());
    button->setTitleColor(ui::Color::rgb255(100, 100, 100));
    button->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(16));
    button->layer().setBorderColor(ui::Color::rgb255(220, 220, 220));
    button->layer().setBorderWidth(0.5);
    // The button holds this closure, so capturing the button strongly would be a cycle that keeps
    // it alive.
    std::weak_ptr<KWLLiveTagButton> weak = button;
    button->addAction(ui::ControlEvent::TouchUpInside, [this, weak](ui::Control&) {
      if (auto b = weak.lock()) labelButtonAction(*b);
    });
    containerView_->addSubview(button);
    buttons_.push_back(std::move(button));
  }
}

void KWLLiveTagCell::labelButtonAction(const KWLLiveTagButton& button) {
  if (action_) action_(button.model());
}

double KWLLiveTagCell::cellHeightWithArray(const std::vector<std::shared_ptr<KWLTag>>& labels) {
  if (labels.empty()) return 0.0001;
  // Three labels give (3 - 1) / 2 = 1 further row: 49 + 44 = 93. The empty case must return first,
  // because the unsigned size() - 1 would wrap around.
  return static_cast<double>((labels.size() - 1) / 2) * 49 + 44;
}

void KWLLiveTagCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  containerView_->setFrame(contentView().bounds());
}
