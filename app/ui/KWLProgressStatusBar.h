#pragma once
// Upload progress and short state texts in the status-bar area: the system status bar hides
// and a status-bar notice takes its place, with a 2-point progress bar in the tint colour.
// A dismissal shows the system status bar again with a fade; a later call replaces a
// pending dismissal. Main thread only.
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

// The looks the app gives the status-bar notice, set once per process before the first notice.
struct KWLStatusBarNoticeStyle {
  enum class ProgressBarPosition { Top, Bottom };
  ui::Color progressBarColor;
  ProgressBarPosition progressBarPosition = ProgressBarPosition::Top;
  double progressBarHeight = 2;
  ui::Font font;
  ui::Color textColor;
  ui::Color barColor;
  bool animatesAppearance = false;
  bool showsWhileStatusBarHidden = true;
};

class KWLProgressStatusBar {
 public:
  // The text with the progress bar at `progress` (0...1); at 1 or more with
  // `hidesWhenFinished`, the finished text replaces it and the notice goes after `delay` s.
  static void showProgress(double progress, const std::string& text, const std::string& finishedText,
                           bool hidesWhenFinished, double delay);
  // The text with an empty progress bar; with `hidesWhenFinished` it goes after `delay` s.
  static void showStatetext(const std::string& text, bool hidesWhenFinished, double delay);
  // The text without progress, gone after `dismissAfter` seconds.
  static void showStatetext(const std::string& text, double dismissAfter);

  // The style applied by the first notice of the process (nullopt before it).
  static std::optional<KWLStatusBarNoticeStyle> appliedStyle();
  // Whether a dismissal is pending.
  static bool isDismissalPending();
};
