#pragma once
// Shows an image under a content mode, or cycles animation images (duration, repeat count;
// 0 repeats forever) on foundation::Clock. An animated image (GIF) plays by itself. Images
// from a URL go through the shared image downloader: the placeholder shows until the image
// arrives, a failure keeps it, and a reply for a URL this view no longer wants is ignored.
// A large still may come with reduced copies of itself: each frame then draws the one whose
// size is nearest the size drawn, so that drawing costs what the view shows, not what the
// image holds. A still that arrives from a URL keeps a copy of itself at the pixels it is
// shown at (made once off the main thread and shared by every view showing the same
// picture at that size): until the copy is there a frame draws the picture with the
// cheap filter, whose cost follows the pixels drawn, not the picture's. Once the copy is
// there the view keeps it alone; a view whose size is known when it loads a URL gets the
// picture at that size straight away; shown larger later, it loads the picture again at
// the new size. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/View.h"

namespace ui {

class Image;
class Cancellable;

class ImageView : public View {
 public:
  ImageView();
  explicit ImageView(const Rect& frame);
  explicit ImageView(std::shared_ptr<const Image> image);
  ~ImageView() override;

  std::shared_ptr<const Image> image() const { return image_; }
  void setImage(std::shared_ptr<const Image> image);
  // The image with copies of it at other pixel sizes (the same picture, stretched to each;
  // made by the caller, off the main thread when making them costs). Each frame draws,
  // filtered bilinearly, the one (the image included) nearest in scale to the pixels it
  // covers. setImage forgets them.
  void setImage(std::shared_ptr<const Image> image, std::vector<std::shared_ptr<const Image>> drawingCopies);
  const std::vector<std::shared_ptr<const Image>>& drawingCopies() const { return drawingCopies_; }
  // What a frame that draws the image over `drawnPixels` draws from: the image, or the
  // copy nearest that size.
  std::shared_ptr<const Image> imageForDrawing(Size drawnPixels) const;
  std::shared_ptr<const Image> highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<const Image> image) { highlightedImage_ = std::move(image); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; }

  const std::vector<std::shared_ptr<const Image>>& animationImages() const { return animationImages_; }
  void setAnimationImages(std::vector<std::shared_ptr<const Image>> images);
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double s) { animationDuration_ = s; }
  int animationRepeatCount() const { return repeatCount_; }
  void setAnimationRepeatCount(int n) { repeatCount_ = n; }
  void startAnimating();
  void stopAnimating();
  // Also false once the repeat count ran out.
  bool isAnimating() const;
  // What is drawn now (a frame while animating, else the image).
  std::shared_ptr<const Image> displayedImage() const;

  // URL loading. The completion gets the image or the error; it does not run when a newer
  // URL replaced this one.
  using ImageCompletion = std::function<void(foundation::Result<std::shared_ptr<const Image>>)>;
  void setImageWithURL(const std::string& url, std::shared_ptr<const Image> placeholder = nullptr,
                       ImageCompletion completion = {});
  const std::string& imageURL() const { return url_; }
  void cancelImageLoad();
  // An image its caller loaded from `url` (a button's): drawn as one loaded here is. Setting
  // the image it shows already (perhaps as its copy at the size shown) changes nothing.
  void setImageFromURL(std::shared_ptr<const Image> image, const std::string& url);

  // Calls `done` on the main queue (at once when it exists) with a copy of `image` stretched
  // to the pixel size, its size in points the image's, or null when it cannot be made: made
  // once off the main thread and shared by every caller while any holds it.
  static void copyAtPixelSize(const std::shared_ptr<const Image>& image, int pixelWidth, int pixelHeight,
                              std::function<void(std::shared_ptr<const Image>)> done);

  // How many copies at a shown size were asked for, process-wide (each made once however
  // many views show the same picture at the same size); for tests.
  static std::uint64_t shownSizeCopiesMade();

  Size intrinsicContentSize() const override;
  Size sizeThatFits(Size size) const override;
  void draw(GraphicsContext& context, const Rect& rect) override;

 protected:
  void boundsSizeDidChange(Size oldSize) override;

 private:
  std::shared_ptr<const Image> image_;
  std::vector<std::shared_ptr<const Image>> drawingCopies_;
  std::shared_ptr<const Image> highlightedImage_;
  bool highlighted_ = false;
  std::vector<std::shared_ptr<const Image>> animationImages_;
  double animationDuration_ = 0;
  int repeatCount_ = 0;
  bool animating_ = false;
  foundation::TimePoint animationStart_;
  std::string url_;
  std::shared_ptr<Cancellable> load_;
  // The image came from a URL: it keeps a copy at the size shown (see above).
  bool copiesAtShownSize_ = false;
  Size copyAsked_;  // the pixel size of the copy asked for and not arrived yet
  Size pixelsLoaded_;  // the size the URL's picture was last loaded for
  Size loadPixels_;    // the size the load in flight asked for (0 x 0: the whole picture)
  ImageCompletion completion_;  // the load's in flight
  std::shared_ptr<Cancellable> reload_;
  std::weak_ptr<const Image> given_;  // what setImageFromURL was given

  // The pixels the view fills at `scale` when its content mode scales the image; 0 x 0 else.
  Size pixelsShown(double scale) const;
  void askForShownSizeCopy(const std::shared_ptr<const Image>& image, int pixelWidth, int pixelHeight);
  void reloadAtSize(Size pixels);
  void startLoad(Size pixels);
  // Shows a copy or a new load of the URL's picture in place of the one shown.
  void replaceShownImage(std::shared_ptr<const Image> image);
};

}  // namespace ui
