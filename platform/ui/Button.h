#pragma once
// A button of the custom type: per-state title, attributed title, title colour, image and
// background image (a state without its own value uses Normal's); content, title and image
// edge insets; image left of the title, the pair centred in the content rectangle.
// contentRectForBounds, titleRectForContentRect, imageRectForContentRect and
// setHighlighted may be overridden. Main thread only.
#include <map>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"

namespace ui {

class Image;
class ImageView;
class Label;
class Cancellable;

enum class ContentHorizontalAlignment : unsigned char { Center = 0, Left, Right, Fill };
enum class ContentVerticalAlignment : unsigned char { Center = 0, Top, Bottom, Fill };

class Button : public Control {
 public:
  Button();
  explicit Button(const Rect& frame);
  ~Button() override;

  void setTitle(std::optional<std::string> title, ControlState state = ControlStates::Normal);
  void setAttributedTitle(std::optional<AttributedString> title, ControlState state = ControlStates::Normal);
  void setTitleColor(std::optional<Color> color, ControlState state = ControlStates::Normal);
  void setImage(std::shared_ptr<const Image> image, ControlState state = ControlStates::Normal);
  void setBackgroundImage(std::shared_ptr<const Image> image, ControlState state = ControlStates::Normal);

  // The value for a state, falling back to Normal.
  std::optional<std::string> titleForState(ControlState state) const;
  std::optional<AttributedString> attributedTitleForState(ControlState state) const;
  Color titleColorForState(ControlState state) const;
  std::shared_ptr<const Image> imageForState(ControlState state) const;
  std::shared_ptr<const Image> backgroundImageForState(ControlState state) const;

  // What shows in the current state.
  std::string currentTitle() const { return titleForState(state()).value_or(""); }
  std::shared_ptr<const Image> currentImage() const { return imageForState(state()); }
  std::shared_ptr<const Image> currentBackgroundImage() const { return backgroundImageForState(state()); }
  Color currentTitleColor() const { return titleColorForState(state()); }

  Label& titleLabel();
  ImageView& imageView();

  EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(EdgeInsets i);
  EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(EdgeInsets i);
  EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(EdgeInsets i);
  ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ContentHorizontalAlignment a);
  ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ContentVerticalAlignment a);
  bool adjustsImageWhenHighlighted() const { return adjustsWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool a) { adjustsWhenHighlighted_ = a; }
  bool adjustsImageWhenDisabled() const { return adjustsWhenDisabled_; }
  void setAdjustsImageWhenDisabled(bool a) { adjustsWhenDisabled_ = a; }

  virtual Rect backgroundRectForBounds(const Rect& bounds) const { return bounds; }
  virtual Rect contentRectForBounds(const Rect& bounds) const { return bounds.inset(contentInsets_); }
  virtual Rect titleRectForContentRect(const Rect& contentRect) const;
  virtual Rect imageRectForContentRect(const Rect& contentRect) const;

  // URL images per state, through the shared downloader (the placeholder shows meanwhile; a
  // late reply for an older URL is ignored).
  void setImageWithURL(const std::string& url, ControlState state, std::shared_ptr<const Image> placeholder = nullptr);
  void setBackgroundImageWithURL(const std::string& url, ControlState state,
                                 std::shared_ptr<const Image> placeholder = nullptr);
  std::string imageURL(ControlState state) const;
  std::string backgroundImageURL(ControlState state) const;

  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;
  void draw(GraphicsContext& context, const Rect& rect) override;

 protected:
  void stateDidChange() override;

 private:
  struct PerState;
  const PerState* stateEntry(ControlState state) const;
  PerState& entry(ControlState state);
  Size titleSize() const;
  void refresh();
  void loadURL(const std::string& url, ControlState state, bool background, std::shared_ptr<const Image> placeholder);

  std::map<ControlState, PerState> states_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  EdgeInsets contentInsets_, titleInsets_, imageInsets_;
  ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
  ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
  bool adjustsWhenHighlighted_ = true;
  bool adjustsWhenDisabled_ = true;
  // The background from a URL at the pixels it fills (see draw), and the copy asked for.
  std::shared_ptr<const Image> backgroundCopy_;
  std::weak_ptr<const Image> backgroundCopySource_, backgroundCopyAskedFor_;
  Size backgroundCopyAsked_;
};

}  // namespace ui
