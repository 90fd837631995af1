#pragma once
// The album tab of the picker: a header (title bar with close, album title and next
// buttons; the square crop editor; a 52-point strip to drag or tap) over the photo grid of
// the current album, and the album list sliding up from the title. The header collapses
// upwards by the screen width, leaving the dimmed strip. A chosen photo is read, and the
// crop cut, on the photo reading queue: the crop area shows a spinner in the photo's place
// meanwhile, and the main thread never waits on a decoding. Main thread.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "photos/KWLPhotoCollectionViewController.h"
#include "platform/ui/GestureRecognizer.h"

class KWLPhotoAlbumModel;
class KWLPhotoAlbumTableView;
class KWLPhotoEditView;
class KWLPhotoLoader;
class KWLPhotoTabBarControllerDelegate;
class KWLPtotoTitleButton;

namespace ui {
class Button;
class Label;
class PanGestureRecognizer;
class TapGestureRecognizer;
}  // namespace ui

class KWLPhotoPickerController : public KWLBaseViewController,
                                 public KWLPhotoCollectionSelectDelegate,
                                 public KWLPhotoCollectionDraggingDelegate {
 public:
  KWLPhotoPickerController();
  ~KWLPhotoPickerController() override;

  void setPhotoTabBarDelegate(std::weak_ptr<KWLPhotoTabBarControllerDelegate> d) { photoTabBarDelegate_ = std::move(d); }
  const std::string& nextButtonTitle() const { return nextButtonTitle_; }
  void setNextButtonTitle(std::string title) { nextButtonTitle_ = std::move(title); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Views and state, for the window host and tests.
  ui::View& headView();
  ui::View& titleView();
  ui::View& dragStrip() { return *dragStrip_; }
  ui::View& photoScrollCoverView() { return *photoScrollCoverView_; }
  ui::Button& closeButton() { return *closeButton_; }
  ui::Button& okButton() { return *okButton_; }
  KWLPtotoTitleButton& titleButton() { return *titleButton_; }
  KWLPhotoEditView& editView() { return *editView_; }
  KWLPhotoCollectionViewController& photoCollectionView();
  KWLPhotoAlbumTableView& photoAlbumTableView();
  const std::vector<std::shared_ptr<KWLPhotoAlbumModel>>& albumArray() const { return albumArray_; }
  long selectedAlbumIndex() const { return selectedAlbumIndex_; }
  double photoCollectionInsetTop() const { return photoCollectionInsetTop_; }
  ui::PanGestureRecognizer& panGesture() { return *pan_; }
  ui::Label& emptyLabel() { return *emptyLabel_; }
  // A crop is being cut for "next": the button waits for it.
  bool isCropping() const { return cropping_; }

  void loadAlbums();
  void loadPhotos(long index);
  void titleButtonAction();
  void closeButtonAction();
  void okButtonAction();
  void panGestureAction(ui::GestureState state, double translationY);
  void tapGestureAction();
  void headViewDraging(double y, bool animation);
  void headViewDraging(double y);
  void showShareView();

  void photoCollectionSelectedPhoto(const std::shared_ptr<KWLPhotoAsset>& photo, ui::Rect frame) override;
  void photoCollectionBeginDragging(ui::Point offset) override;
  void photoCollectionDragging(ui::Point offset) override;
  void photoCollectionEndDragging() override;

 private:
  void setGridInsetTop(double top);

  std::weak_ptr<KWLPhotoTabBarControllerDelegate> photoTabBarDelegate_;
  std::string nextButtonTitle_;
  double titleViewHeight_ = 52;
  double tabBarHeight_ = 44;
  ui::Rect headViewNormalFrame_;
  ui::Rect photoCollectionNormalFrame_;
  double photoCollectionInsetTop_ = 0;
  double gestureOriginY_ = 0;
  bool isPhotoCollectionDragging_ = false;
  long selectedAlbumIndex_ = -1;
  std::vector<std::shared_ptr<KWLPhotoAlbumModel>> albumArray_;
  std::shared_ptr<KWLPhotoLoader> photoLoader_;
  std::shared_ptr<ui::View> headView_;
  std::shared_ptr<ui::View> titleView_;
  std::shared_ptr<ui::View> dragStrip_;
  std::shared_ptr<ui::Button> closeButton_;
  std::shared_ptr<ui::Button> okButton_;
  std::shared_ptr<KWLPtotoTitleButton> titleButton_;
  std::shared_ptr<KWLPhotoEditView> editView_;
  std::shared_ptr<ui::View> photoScrollCoverView_;
  std::shared_ptr<KWLPhotoCollectionViewController> photoCollectionView_;
  std::shared_ptr<KWLPhotoAlbumTableView> photoAlbumTableView_;
  std::shared_ptr<ui::PanGestureRecognizer> pan_;
  std::shared_ptr<ui::TapGestureRecognizer> tap_;
  std::shared_ptr<ui::Label> emptyLabel_;
  // The latest photo chosen: a read finished for an earlier one is dropped (and one not yet
  // begun is skipped).
  std::shared_ptr<std::atomic<long>> selection_ = std::make_shared<std::atomic<long>>(0);
  bool cropping_ = false;
};
