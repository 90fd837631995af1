#pragma once
// The shared still-image filter context: a Gaussian blur over real pixels. Made once per
// process (UIImage+KWLAddition's kwl_sharedCoreImageContext) and used by the live filter
// and the QR codes. Any thread (it keeps no state).
#include <memory>

namespace ui {
class Image;
}

class KWLCoreImageContext {
 public:
  // A Gaussian blur of `image` with a radius of `radiusPixels` pixels (sigma = radius / 2),
  // computed on premultiplied colours so that transparent edges do not darken. A radius
  // below 1 gives a copy of the pixels. Null for a null image.
  std::shared_ptr<const ui::Image> gaussianBlur(const std::shared_ptr<const ui::Image>& image, int radiusPixels) const;
};
