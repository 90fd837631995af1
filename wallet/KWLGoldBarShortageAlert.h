#pragma once
// The alert of a balance that does not cover a gift: "金条不足，请前往购置金条" with "取消"
// and "购置金条"; the second opens the gold-bar purchase over `presenter`. Main queue only.
#include <memory>

namespace ui {
class AlertView;
class ViewController;
}  // namespace ui

std::shared_ptr<ui::AlertView> kwl_showGoldBarShortageAlert(std::weak_ptr<ui::ViewController> presenter);
