#include "account/KWLStepView.h"

#include <string>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

ui::Color KWLStepView::activeColor() { return ui::Color::rgb255(244, 153, 153); }
ui::Color KWLStepView::inactiveColor() { return ui::Color::rgb255(174, 172, 172); }

std::shared_ptr<KWLStepView> KWLStepView::stepView() {
  return std::make_shared<KWLStepView>(ui::Rect{0, 0, ui::Screen::main().bounds().width(), 75});
}

KWLStepView::KWLStepView(const ui::Rect& frame) : ui::View(frame) {
  static const char* const captions[] = {"个人信息", "证件正面", "证件反面", "手持证件"};
  const double W = frame.width();
  const double column = W / 4;
  for (int i = 0; i < 4; ++i) {
    const double centre = column * (i + 0.5);
    auto marker = std::make_shared<ui::Button>(ui::Rect{centre - 12, 14, 24, 24});
    marker->layer().setCornerRadius(12);
    marker->setClipsToBounds(true);
    marker->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(12));
    marker->setTitleColor(ui::Color::whiteColor());
    addSubview(marker);
    stepButtons_[static_cast<std::size_t>(i)] = marker;
    auto label = std::make_shared<ui::Label>(ui::Rect{column * i, 44, column, 18});
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(KWLConfig::baseRegularFontWithSize(12));
    label->setText(KWLLocalizedString(captions[i]));
    addSubview(label);
    labels_[static_cast<std::size_t>(i)] = label;
    if (i < 3) {
      auto line = std::make_shared<ui::View>(ui::Rect{centre + 16, 25, column - 32, 2});
      addSubview(line);
      lines_[static_cast<std::size_t>(i)] = line;
    }
  }
  updateWithStep(4);
}

void KWLStepView::updateWithStep(long step) {
  for (int i = 1; i <= 4; ++i) {
    const ui::Color colour = step < i ? inactiveColor() : activeColor();
    auto& marker = stepButton(i);
    marker.setBackgroundColor(colour);
    marker.setImage(i < step ? ui::Image::named("authentication_hook") : nullptr);
    marker.setTitle(i == step ? std::to_string(i) : std::string());
    stepLabel(i).setTextColor(colour);
    if (i >= 2) lineView(i - 1).setBackgroundColor(colour);
  }
}
