#include "app/ui/UINavigationBar+FixFrameAfterHideStatusBar.h"

#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"

void kwl_hook_layoutSubviews(ui::NavigationBar& bar) {
  bar.layoutIfNeeded();
  ui::Rect frame = bar.frame();
  if (frame.y() != 0 || !ui::Application::shared().isStatusBarHidden()) return;
  frame.origin.y = ui::Screen::kStatusBarHeight;
  bar.setFrame(frame);
  bar.layer().removeAllAnimations();
}
