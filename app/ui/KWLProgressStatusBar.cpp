#include "app/ui/KWLProgressStatusBar.h"

#include <memory>

#include "app/core/NSTimer+KWLBlockSupport.h"
#include "app/ui/KWLConfig.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/StatusBarNotice.h"

namespace {
std::optional<KWLStatusBarNoticeStyle>& style() {
  static std::optional<KWLStatusBarNoticeStyle> s;
  return s;
}
std::shared_ptr<foundation::Timer>& dismissal() {
  static std::shared_ptr<foundation::Timer> t;
  return t;
}

void cancelDismissal() {
  if (dismissal()) dismissal()->invalidate();
  dismissal().reset();
}

// Steps shared by every notice: the system status bar hides, and the first notice of the
// process sets the style.
void prepare() {
  auto& app = ui::Application::shared();
  if (!app.isStatusBarHidden()) app.setStatusBarHidden(true, ui::StatusBarAnimation::Fade);
  if (!style()) {
    KWLStatusBarNoticeStyle s;
    s.progressBarColor = KWLConfig::defaultTintColor();
    s.progressBarPosition = KWLStatusBarNoticeStyle::ProgressBarPosition::Top;
    s.progressBarHeight = 2;
    s.font = ui::Font::systemFont(10);
    s.textColor = ui::Color::whiteColor();
    s.barColor = ui::Color::clearColor();
    s.animatesAppearance = false;
    s.showsWhileStatusBarHidden = true;
    style() = s;
  }
  cancelDismissal();
}

void dismissAfter(double seconds) {
  cancelDismissal();
  dismissal() = kwl_scheduledTimerInCommonModesWithTimeInterval(
      seconds,
      [] {
        dismissal().reset();
        ui::StatusBarNotice::shared().dismiss();
        ui::Application::shared().setStatusBarHidden(false, ui::StatusBarAnimation::Fade);
      },
      false);
}
}  // namespace

void KWLProgressStatusBar::showProgress(double progress, const std::string& text, const std::string& finishedText,
                                        bool hidesWhenFinished, double delay) {
  prepare();
  auto& notice = ui::StatusBarNotice::shared();
  notice.showWithText(text, progress);
  if (progress >= 1.0 && hidesWhenFinished) {
    notice.showWithText(finishedText, progress);
    dismissAfter(delay);
  }
}

void KWLProgressStatusBar::showStatetext(const std::string& text, bool hidesWhenFinished, double delay) {
  prepare();
  ui::StatusBarNotice::shared().showWithText(text, 0.0);
  if (hidesWhenFinished) dismissAfter(delay);
}

void KWLProgressStatusBar::showStatetext(const std::string& text, double delay) {
  prepare();
  ui::StatusBarNotice::shared().showWithText(text);
  dismissAfter(delay);
}

std::optional<KWLStatusBarNoticeStyle> KWLProgressStatusBar::appliedStyle() { return style(); }
bool KWLProgressStatusBar::isDismissalPending() { return dismissal() && dismissal()->isValid(); }
