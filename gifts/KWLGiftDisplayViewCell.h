#pragma once
// One gift of the gift panel's grid: picture, price ("×<bars>"), name, the custom-gift mark,
// the selection background and count badge from a count of 1, and the limit mark from the
// gift's n_max on. Main queue only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/CollectionViewCell.h"

class KWLGiftPackage;
namespace ui {
class CollectionView;
struct IndexPath;
class ImageView;
class Label;
}  // namespace ui

class KWLGiftDisplayViewCell : public ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseID = "KWLGiftDisplayViewCell";

  explicit KWLGiftDisplayViewCell(std::string reuseIdentifier = kReuseID);
  // Dequeues a cell of `reuseID` (registering the class on first use).
  static std::shared_ptr<KWLGiftDisplayViewCell> cellForCollectionView(ui::CollectionView& collectionView,
                                                                       ui::IndexPath indexPath,
                                                                       const std::string& reuseID);

  void setGiftPackage(std::shared_ptr<KWLGiftPackage> package);
  const std::shared_ptr<KWLGiftPackage>& giftPackage() const { return giftPackage_; }
  void setGiftCount(std::int64_t count);
  std::int64_t giftCount() const { return giftCount_; }

  ui::ImageView& iconImgView() { return *iconImgView_; }
  ui::Label& numLabel() { return *numLabel_; }
  ui::Label& giftNameLabel() { return *giftNameLabel_; }
  ui::ImageView& bgImageView() { return *bgImageView_; }
  ui::ImageView& maxSelectedImageView() { return *maxSelectedImageView_; }
  ui::ImageView& customGiftLogo() { return *customGiftLogo_; }
  ui::Label& numCountLabel() { return *numCountLabel_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<KWLGiftPackage> giftPackage_;
  std::int64_t giftCount_ = 0;
  std::shared_ptr<ui::ImageView> iconImgView_;
  std::shared_ptr<ui::Label> numLabel_;
  std::shared_ptr<ui::Label> giftNameLabel_;
  std::shared_ptr<ui::ImageView> bgImageView_;
  std::shared_ptr<ui::ImageView> maxSelectedImageView_;
  std::shared_ptr<ui::ImageView> customGiftLogo_;
  std::shared_ptr<ui::Label> numCountLabel_;
};
