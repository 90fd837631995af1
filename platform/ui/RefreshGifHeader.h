#pragma once
// A refresh header that shows image lists: one per state, played over a duration
// (0.1 s per frame unless given). While the user pulls in the idle state it shows the
// frame at the pull fraction. The image view's repeat count (0: forever) is settable.
// Main thread only.
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/RefreshHeader.h"

namespace ui {

class Image;
class ImageView;

class RefreshGifHeader : public RefreshHeader {
 public:
  RefreshGifHeader();
  ~RefreshGifHeader() override;

  using Images = std::vector<std::shared_ptr<const Image>>;
  // duration < 0: 0.1 s per frame.
  void setImages(Images images, RefreshState state, double duration = -1);
  const Images& imagesForState(RefreshState state) const;
  ImageView& gifView() { return *gif_; }

  void setState(RefreshState state) override;
  void scrollViewContentOffsetDidChange() override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<ImageView> gif_;
  std::map<RefreshState, Images> images_;
  std::map<RefreshState, double> durations_;
};

}  // namespace ui
