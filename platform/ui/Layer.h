#pragma once
// The drawing properties of a view's backing layer: corner radius, border, shadow, contents
// image and layer-level animations. Owned by its view. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewAnimation.h"

namespace ui {

class Image;
class View;

class Layer {
 public:
  explicit Layer(View& owner) : owner_(owner) {}
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  View& view() const { return owner_; }

  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double w);
  Color borderColor() const { return borderColor_; }
  void setBorderColor(Color c);
  // The same flag as the view's clipsToBounds.
  bool masksToBounds() const;
  void setMasksToBounds(bool masks);

  Color shadowColor() const { return shadowColor_; }
  void setShadowColor(Color c) { shadowColor_ = c; }
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double o) { shadowOpacity_ = o; }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size s) { shadowOffset_ = s; }
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double r) { shadowRadius_ = r; }

  // An image drawn over the background, stretched to the bounds.
  std::shared_ptr<const Image> contents() const { return contents_; }
  void setContents(std::shared_ptr<const Image> image);

  // Layer animations by key; adding under a key in use replaces (and cancels) the old one.
  void addAnimation(LayerAnimation animation, const std::string& key);
  void removeAnimation(const std::string& key);
  // Removes every animation of the view, block animations included; their completions run
  // with finished = false.
  void removeAllAnimations();
  std::vector<std::string> animationKeys() const;
  const LayerAnimation* animationForKey(const std::string& key) const;

 private:
  View& owner_;
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  Color borderColor_ = Color::blackColor();
  Color shadowColor_ = Color::blackColor();
  double shadowOpacity_ = 0;
  Size shadowOffset_{0, -3};
  double shadowRadius_ = 3;
  std::shared_ptr<const Image> contents_;
};

}  // namespace ui
