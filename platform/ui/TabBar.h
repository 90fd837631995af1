#pragma once
// The bar of a tab bar controller: one button per item, laid out evenly, over a background
// (tint, image) with a shadow line. Views added by the program sit above the item buttons.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class Button;
class Image;
class TabBarItem;

class TabBar : public View {
 public:
  TabBar();
  static constexpr double kHeight = 49;

  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t) { translucent_ = t; }
  std::optional<Color> barTintColor() const { return barTint_; }
  void setBarTintColor(std::optional<Color> c) { barTint_ = std::move(c); }
  std::shared_ptr<const Image> backgroundImage() const { return background_; }
  void setBackgroundImage(std::shared_ptr<const Image> i) { background_ = std::move(i); }
  std::shared_ptr<const Image> shadowImage() const { return shadow_; }
  void setShadowImage(std::shared_ptr<const Image> i) { shadow_ = std::move(i); }

  // Built by the controller.
  void setItems(std::vector<TabBarItem*> items, std::function<void(std::size_t)> onTap);
  void setSelectedIndex(std::size_t index);
  const std::vector<std::shared_ptr<Button>>& itemButtons() const { return buttons_; }

  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;

 private:
  void refreshButton(std::size_t i);
  bool translucent_ = true;
  std::optional<Color> barTint_;
  std::shared_ptr<const Image> background_, shadow_;
  std::vector<TabBarItem*> items_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::size_t selected_ = 0;
};

}  // namespace ui
