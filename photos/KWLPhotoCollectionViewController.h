/*
 * Ties together the grid's measurements, its packing layout, its cell and the controller that
 * feeds them. The controller is both data source and delegate of its own collection view, and
 * turns those callbacks into two narrower interfaces, one for the chosen photo and one for
 * scrolling. Owners set the delegates and the default-selection flag first and then pass in an
 * album with reloadPhotos, which loads the view if necessary.
 */
#pragma once
// The photo grid of the album screen: the photos of one album as square cells, four to a
// row, exactly 2 points apart, on black; the chosen photo and the scrolling go to the
// album screen through two delegates. Main thread.
#include <memory>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/ViewController.h"

class KWLPhotoAsset;

namespace ui {
class ImageView;
}

// Single source of the grid's measurements. Both the controller's cell size and the layout's
// packing read them, so a change to the columns or spacing here reaches both.
class KWLPhotoUIMark {
 public:
  static long photoColum() { return 4; }
  static double photoSpacing() { return 2.0; }
  static double photoWidth();
  // Follows the width, which keeps the cells square.
  static double photoHeight() { return photoWidth(); }
};

class KWLPhotoCollectionSelectDelegate {
 public:
  virtual ~KWLPhotoCollectionSelectDelegate() = default;
  // For a tap, frame is the cell's rectangle in the coordinates of the grid's superview. For the
  // automatic choice of the first photo it is empty, so a receiver that animates from it must
  // handle that case.
  virtual void photoCollectionSelectedPhoto(const std::shared_ptr<KWLPhotoAsset>& photo, ui::Rect frame) = 0;
};

class KWLPhotoCollectionDraggingDelegate {
 public:
  virtual ~KWLPhotoCollectionDraggingDelegate() = default;
  // Offsets are the scroll view's raw content offsets, not distances moved since the drag began.
  virtual void photoCollectionBeginDragging(ui::Point offset) = 0;
  virtual void photoCollectionDragging(ui::Point offset) = 0;
  virtual void photoCollectionEndDragging() = 0;
};

// A flow layout that keeps the photos of a row 2 points apart from the left edge instead
// of spreading the spare width over the gaps.
class KWLPhotoCollectionFlowLayout : public ui::CollectionViewFlowLayout {
 public:
  // The rectangle query and the single-item query must give an item the same x, so a change to the
  // packing has to be made in both.
  std::vector<ui::CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const ui::Rect& rect) const override;
  std::optional<ui::CollectionViewLayoutAttributes> layoutAttributesForItem(ui::IndexPath path) const override;
};

class KWLPhotoCollectionViewCell : public ui::CollectionViewCell {
 public:
  explicit KWLPhotoCollectionViewCell(std::string reuseIdentifier = {});
  ui::ImageView& imageView() { return *imageView_; }
  ui::View& highlightedView();
  ui::View& borderView();
  bool bShowSlecteBorder() const { return bShowSlecteBorder_; }
  // Only stores the flag; the border itself changes at the next setSelected. The controller sets
  // it again each time a cell is dequeued, so a reused cell doesn't keep an old value.
  void setBShowSlecteBorder(bool on) { bShowSlecteBorder_ = on; }

  void layoutSubviews() override;
  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;

 private:
  std::shared_ptr<ui::ImageView> imageView_;
  // Weak because the content view owns both overlays; they stay empty until first needed.
  std::weak_ptr<ui::View> highlightedView_;
  std::weak_ptr<ui::View> borderView_;
  bool bShowSlecteBorder_ = false;
};

class KWLPhotoCollectionViewController : public ui::ViewController,
                                         public ui::CollectionViewDataSource,
                                         public ui::CollectionViewDelegateFlowLayout {
 public:
  explicit KWLPhotoCollectionViewController(std::shared_ptr<KWLPhotoCollectionFlowLayout> layout);
  ~KWLPhotoCollectionViewController() override;

  // Loads the view on demand, so calling it can trigger viewDidLoad.
  ui::CollectionView& collectionView();
  void reloadPhotos(std::vector<std::shared_ptr<KWLPhotoAsset>> photos);

  const std::vector<std::shared_ptr<KWLPhotoAsset>>& allPhotos() const { return allPhotos_; }
  // The value is -1 until a photo is chosen, by a tap or by the default selection.
  long selectedRow() const { return selectedRow_; }
  bool defaultSelected() const { return defaultSelected_; }
  // Set this before reloadPhotos, which reads it to decide whether to report the first photo.
  // Cells pick it up when they are dequeued.
  void setDefaultSelected(bool on) { defaultSelected_ = on; }
  void setPhotoCollectionSelectDelegate(std::weak_ptr<KWLPhotoCollectionSelectDelegate> d) { selectDelegate_ = std::move(d); }
  void setPhotoCollectionDraggingDelegate(std::weak_ptr<KWLPhotoCollectionDraggingDelegate> d) {
    draggingDelegate_ = std::move(d);
  }

  void loadView() override;
  void viewDidLoad() override;

  long numberOfItems(ui::CollectionView&, long section) override;
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView&, ui::IndexPath path) override;
  void didSelectItem(ui::CollectionView&, ui::IndexPath path) override;
  std::optional<ui::Size> sizeForItem(ui::CollectionView&, ui::CollectionViewLayout&, ui::IndexPath) override;
  std::optional<ui::EdgeInsets> insetForSection(ui::CollectionView&, ui::CollectionViewLayout&, long) override;
  std::optional<double> minimumLineSpacingForSection(ui::CollectionView&, ui::CollectionViewLayout&, long) override;
  std::optional<double> minimumInteritemSpacingForSection(ui::CollectionView&, ui::CollectionViewLayout&, long) override;
  void scrollViewWillBeginDragging(ui::ScrollView&) override;
  void scrollViewDidScroll(ui::ScrollView&) override;
  void scrollViewDidEndDragging(ui::ScrollView&, bool decelerate) override;

 private:
  std::shared_ptr<KWLPhotoCollectionFlowLayout> layout_;
  std::shared_ptr<ui::CollectionView> collectionView_;
  std::vector<std::shared_ptr<KWLPhotoAsset>> allPhotos_;
  // These stay zero until viewDidLoad fills them from KWLPhotoUIMark.
  double cellWidth_ = 0, cellHeight_ = 0, cellInteritem_ = 0, cellLineSpace_ = 0;
  long selectedRow_ = -1;
  bool defaultSelected_ = false;
  // Both delegates are weak, so the grid doesn't keep the album screen alive, and events after its
  // release are dropped.
  std::weak_ptr<KWLPhotoCollectionSelectDelegate> selectDelegate_;
  std::weak_ptr<KWLPhotoCollectionDraggingDelegate> draggingDelegate_;
};
