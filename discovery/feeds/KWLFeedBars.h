#pragma once
// The rule by which the feeds move the navigation bar and the tab bar with their list:
// scrolling down pushes both off screen as far as it went, scrolling up brings them back,
// the end of the list hides them, pulling past the top shows them; when a drag or a
// deceleration stops they settle fully shown or fully hidden (0.2 s). The bars of the
// screen's navigation and tab bar controllers; a screen without them moves nothing.
// Main thread only.
namespace ui {
class ScrollView;
class ViewController;
}  // namespace ui

class KWLFeedBars {
 public:
  explicit KWLFeedBars(ui::ViewController& screen) : screen_(screen) {}

  // A scroll event of the list (the bars follow only once the list has data).
  void scrolled(ui::ScrollView& list);
  // A drag ended or a deceleration ended.
  void stoppedScrolling(ui::ScrollView& list);
  // Both bars fully shown, animated.
  void show(ui::ScrollView* list);
  void animateNavBarTo(double y, ui::ScrollView* list);
  void animateTabBarTo(double y);
  // Where the tab bar rests when the screen has gone (the longer screen side − 49).
  void park();

 private:
  ui::ViewController& screen_;
  double previousScrollViewYOffset_ = 0;
};
