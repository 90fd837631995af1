#pragma once
// The bar at the top of a navigation controller: the top item's title or title view in the
// middle, its left items (or a back button) and right items at the edges, over a background
// (tint, image) with a shadow line. Looks come from NavigationBar::appearance(), copied when
// a bar is made. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

namespace ui {

class BarButtonItem;
class Button;
class Image;
class Label;
class NavigationItem;

// Default: a light bar with a black title. Black: a dark bar with a white title, over which
// the status bar shows light content; colours set explicitly still win.
enum class BarStyle : unsigned char { Default = 0, Black = 1 };

struct NavigationBarAppearance {
  BarStyle barStyle = BarStyle::Default;
  std::optional<Color> barTintColor;  // background
  Color tintColor = Color::rgb255(0, 122, 255);
  TextAttributes titleTextAttributes;  // font and colour of the title
  TextAttributes itemTextAttributes;   // font and colour of titled items
  std::shared_ptr<const Image> backIndicatorImage;
  // Where a title sliding left during a push may show beside the back indicator (opaque
  // parts). This toolkit's pushes do not slide titles, so it is kept for hosts, not drawn.
  std::shared_ptr<const Image> backIndicatorTransitionMaskImage;
  std::shared_ptr<const Image> backgroundImage;
  std::shared_ptr<const Image> shadowImage;  // an empty image hides the line
  // Moves the back button's title; a horizontal offset beyond the bar hides it.
  Point backButtonTitlePositionAdjustment;
  bool translucent = true;
};

class NavigationBar : public View {
 public:
  NavigationBar();

  static NavigationBarAppearance& appearance();
  static constexpr double kHeight = 44;

  // This bar's looks (a copy of the appearance at creation).
  NavigationBarAppearance& style() { return style_; }
  const NavigationBarAppearance& style() const { return style_; }
  void setStyle(NavigationBarAppearance style);
  bool isTranslucent() const { return style_.translucent; }
  void setTranslucent(bool t) { style_.translucent = t; }

  // What the bar shows: the top item and the one under it (for the back button).
  void showItems(NavigationItem* top, NavigationItem* previous, std::function<void()> backAction);
  // What is showing, for tests and hosts.
  Label* titleLabel() const { return titleLabel_.get(); }
  std::shared_ptr<View> titleView() const { return titleView_; }
  Button* backButton() const { return backButton_.get(); }
  const std::vector<std::shared_ptr<View>>& leftViews() const { return leftViews_; }
  const std::vector<std::shared_ptr<View>>& rightViews() const { return rightViews_; }

  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;

 private:
  std::shared_ptr<View> viewForItem(const std::shared_ptr<BarButtonItem>& item);
  void rebuild();

  NavigationBarAppearance style_;
  NavigationItem* top_ = nullptr;
  NavigationItem* previous_ = nullptr;
  std::function<void()> backAction_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<View> titleView_;
  std::shared_ptr<Button> backButton_;
  std::vector<std::shared_ptr<View>> leftViews_, rightViews_;
  std::vector<double> leftSpacers_, rightSpacers_;  // per view: space before it
};

}  // namespace ui
