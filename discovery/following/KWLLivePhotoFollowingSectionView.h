#pragma once
// A section title of the lives-and-photos grid: small grey text on the feed's background;
// the owner sets the text. Main queue only.
#include <memory>

#include "platform/ui/CollectionReusableView.h"

namespace ui {
class Label;
}

class KWLLivePhotoFollowingSectionView : public ui::CollectionReusableView {
 public:
  static constexpr const char* kIdentifier = "KWLLivePhotoFollowingSectionView";
  explicit KWLLivePhotoFollowingSectionView(std::string reuseIdentifier = kIdentifier);
  ui::Label& titleLabel() { return *titleLabel_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Label> titleLabel_;
};
