#pragma once
// A tab's item: title, images for the normal and selected states, title colours and font per
// state, title offset, image insets and a badge. Changes reach the bar at once. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace ui {

class Image;

class TabBarItem {
 public:
  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t), changed(); }
  std::shared_ptr<const Image> image() const { return image_; }
  void setImage(std::shared_ptr<const Image> i) { image_ = std::move(i), changed(); }
  std::shared_ptr<const Image> selectedImage() const { return selectedImage_; }
  void setSelectedImage(std::shared_ptr<const Image> i) { selectedImage_ = std::move(i), changed(); }
  std::optional<Color> titleColor(bool selected) const { return selected ? selectedColor_ : normalColor_; }
  void setTitleColor(std::optional<Color> c, bool selected) {
    (selected ? selectedColor_ : normalColor_) = std::move(c);
    changed();
  }
  std::optional<Font> titleFont() const { return font_; }
  void setTitleFont(std::optional<Font> f) { font_ = std::move(f), changed(); }
  Point titlePositionAdjustment() const { return titleOffset_; }
  void setTitlePositionAdjustment(Point p) { titleOffset_ = p, changed(); }
  EdgeInsets imageInsets() const { return imageInsets_; }
  void setImageInsets(EdgeInsets i) { imageInsets_ = i, changed(); }
  const std::string& badgeValue() const { return badge_; }
  void setBadgeValue(std::string b) { badge_ = std::move(b), changed(); }
  long tag() const { return tag_; }
  void setTag(long t) { tag_ = t; }

  void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

 private:
  void changed() {
    if (onChange_) onChange_();
  }
  std::string title_;
  std::shared_ptr<const Image> image_, selectedImage_;
  std::optional<Color> normalColor_, selectedColor_;
  std::optional<Font> font_;
  Point titleOffset_;
  EdgeInsets imageInsets_;
  std::string badge_;
  long tag_ = 0;
  std::function<void()> onChange_;
};

}  // namespace ui
