/*
 * Places label buttons by index arithmetic and gives each button its own label, so a tap hands
 * that label to the stored action. A refill removes the previous buttons before new ones are
 * built. The height calculation repeats the 5 and 49 point steps of the layout, so the two must
 * change together.
 */
#include "discovery/labels/KWLLiveLabelCell.h"

#include "app/ui/KWLConfig.h"
#include "models/discovery/KWLTag.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

KWLLiveLabelCell::KWLLiveLabelCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  contentView().setBackgroundColor(KWLConfig::defaultBackgroudColor());
}

void KWLLiveLabelCell::updateWithArray(std::vector<std::shared_ptr<KWLTag>> labels, Action action) {
  modelArray_ = std::move(labels);
  action_ = std::move(action);
  for (auto& button : buttons_) button->removeFromSuperview();
  buttons_.clear();
  // Three 5-point gaps come off before halving: a 375-point screen gives columns 180 wide, at x 5
  // and 190.
  const double width = (ui::Screen::main().bounds().width() - 15) / 2;
  for (std::size_t i = 0; i < modelArray_.size(); ++i) {
    const double x = 5 + static_cast<double>(i % 2) * (width + 5);
    const double y = 5 + static_cast<double>(i / 2) * 49;
    auto button = std::make_shared<KWLLiveLabelButton>(ui::Rect{x, y, width, 44});
    button->setModel(modelArray_[i]);
    button->setBackgroundColor(ui::Color::whiteColor());
    button->setTitle(modelArray_[i] ? modelArray_[i]->name().value_or("") : std::string());
    button->setTitleColor(ui::Color::rgb255(100, 100, 100));
    button->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(16));
    button->layer().setBorderColor(ui::Color::rgb255(220, 220, 220));
    button->layer().setBorderWidth(0.5);
    // The button keeps this closure, so a strong pointer to the button in it would form a cycle.
    std::weak_ptr<KWLLiveLabelButton> weak = button;
    button->addAction(ui::ControlEvent::TouchUpInside, [this, weak](ui::Control&) {
      auto b = weak.lock();
      if (b && action_) action_(b->model());
    });
    contentView().addSubview(button);
    buttons_.push_back(std::move(button));
  }
}

double KWLLiveLabelCell::cellHeightWithArray(const std::vector<std::shared_ptr<KWLTag>>& labels) {
  if (labels.empty()) return 0.0001;
  // Rounds an odd count up: three labels give (3 + 1) / 2 = 2 rows and a height of 103.
  const auto rows = static_cast<double>((labels.size() + 1) / 2);
  return 5 + rows * 49;
}
