#pragma once
// The round avatar of a conversation row: one picture for a person, and for a group two to
// four small round member pictures packed into the circle, each with a round bite taken
// out where its neighbour overlaps it (KWLChatHeadView). Main queue.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {
class Image;
class ImageView;
}

class KWLChatHeadView : public ui::View {
 public:
  // The side of the bite: 0 left, 1 right, 2 top, 3 bottom, 4 upper left, 5 lower left,
  // 6 none (a full circle); any other value draws nothing.
  int direction() const { return direction_; }
  void setDirection(int d) {
    direction_ = d;
    setNeedsDisplay();
  }
  // Loads the picture at twice the head's size; until it comes the head draws nothing.
  void setImageURL(const std::string& url);
  const std::shared_ptr<const ui::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const ui::Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
  }
  void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

 private:
  int direction_ = 3;
  std::shared_ptr<const ui::Image> image_;
  std::shared_ptr<ui::ImageView> loader_;
};

class KWLGroupHeadView : public ui::View {
 public:
  using ui::View::View;
  // Lays out and loads the avatar: no URL shows the placeholder image, one URL one round
  // picture, two or more up to four heads.
  void setHeadImage(const std::vector<std::string>& urls, const std::string& placeholder);

  // Made on first use.
  ui::ImageView& imageView();
  KWLChatHeadView& head(int index);
  bool hasHead(int index) const { return index >= 0 && index < 4 && heads_[static_cast<std::size_t>(index)] != nullptr; }

 private:
  std::shared_ptr<ui::ImageView> imageView_;
  std::array<std::shared_ptr<KWLChatHeadView>, 4> heads_{};
};
