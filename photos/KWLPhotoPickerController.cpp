/*
 * Runs the photo picking screen: a header with the crop editor slides over a grid of photos, and
 * an album list rises from below to cover both. Albums come from the loader, the first one fills
 * the grid, and a photo chosen there is decoded on the reading queue and shown in the editor, from
 * which the next button hands a crop to the tab bar delegate. The header's vertical position is
 * the state shared by the strip gestures, the grid's scrolling and photo selection, and the grid's
 * top inset and the dark cover follow it. Views are built once on first use, after viewDidLoad has
 * set the frames they are measured from. Asynchronous callbacks hold the controller weakly and do
 * nothing to it once it is gone.
 */
#include "photos/KWLPhotoPickerController.h"

#include <chrono>
#include <cmath>
#include <numbers>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "photos/KWLPhotoAlbumTableView.h"
#include "photos/KWLPhotoEditView.h"
#include "photos/KWLPhotoLoader.h"
#include "photos/KWLPhotoPublishViewController.h"
#include "photos/KWLPhotoTabBar.h"
#include "photos/KWLPhotoTabBarControllerDelegate.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TopBarMessage.h"

namespace {
double screenW() { return ui::Screen::main().size().width; }
double screenH() { return ui::Screen::main().size().height; }
}  // namespace

KWLPhotoPickerController::KWLPhotoPickerController() = default;

KWLPhotoPickerController::~KWLPhotoPickerController() {
  // The list can outlive the controller, because the animation blocks in titleButtonAction hold it
  // strongly.
  if (photoAlbumTableView_) photoAlbumTableView_->detach();
}

// The order matters. The two normal frames come first because the grid and header are built from
// them; the grid is added before the header and the album list last, so that each lies over the
// one before. Loading comes at the end, since its callback uses the empty label, the title button
// and the grid.
void KWLPhotoPickerController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::blackColor());
  titleViewHeight_ = 52;
  tabBarHeight_ = 44;
  isPhotoCollectionDragging_ = false;
  const double W = screenW(), H = screenH();
  // On a screen 375 points wide the header is 375 by 427: a 52 point title bar and a square of
  // 375. The grid's own frame begins under the title bar, and its inset makes up the rest.
  headViewNormalFrame_ = {0, 0, W, W + 52};
  photoCollectionNormalFrame_ = {0, 52, W, H - 52};
  view()->addSubview(photoCollectionView().view());
  headView();
  view()->addSubview(headView_);
  titleView();
  headView_->addSubview(titleView_);
  emptyLabel_ = std::make_shared<ui::Label>(ui::Rect(0, headViewNormalFrame_.size.height + 20, W, 40));
  emptyLabel_->setText(KWLLocalizedString("没有找到照片"));
  emptyLabel_->setTextColor(ui::Color::rgb255(153, 153, 153));
  emptyLabel_->setTextAlignment(ui::TextAlignment::Center);
  emptyLabel_->setFont(ui::Font::systemFont(14));
  emptyLabel_->setHidden(true);
  view()->addSubview(emptyLabel_);
  photoAlbumTableView();
  view()->addSubview(photoAlbumTableView_);
  // No album is selected yet; with 0 here, loadPhotos(0) would take the first album for the
  // current one and return at once.
  selectedAlbumIndex_ = -1;
  loadAlbums();
}

// Runs at each appearance, so the tab bar that showShareView hid comes back when the user returns
// from the publish screen.
void KWLPhotoPickerController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  if (auto d = photoTabBarDelegate_.lock()) d->photoTabBarHide(false);
}

ui::View& KWLPhotoPickerController::titleView() {
  if (titleView_) return *titleView_;
  const double W = screenW();
  titleView_ = std::make_shared<ui::View>(ui::Rect(0, 0, W, 52));
  titleView_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.9));
  // The buttons belong to a view this controller owns, so strong captures in their actions would
  // form a cycle.
  std::weak_ptr<KWLPhotoPickerController> weak = std::static_pointer_cast<KWLPhotoPickerController>(shared_from_this());

  closeButton_ = std::make_shared<ui::Button>(ui::Rect(0, 0, 52, 52));
  closeButton_->setImage(ui::Image::named("photo_close_normal"), ui::ControlStates::Normal);
  closeButton_->setImage(ui::Image::named("photo_close_selected"), ui::ControlStates::Selected);
  closeButton_->setTitleColor(ui::Color::whiteColor());
  closeButton_->setAccessibilityIdentifier("photo.close");
  closeButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->closeButtonAction();
  });
  titleView_->addSubview(closeButton_);

  titleButton_ = std::make_shared<KWLPtotoTitleButton>(ui::Rect((W - 200) / 2, 10, 200, 32));
  titleButton_->setSelected(false);
  // Stays hidden until loadPhotos has an album to name, so an empty library offers no album list.
  titleButton_->setHidden(true);
  titleButton_->setImage(ui::Image::named("photo_album_raise"));
  titleButton_->setTitle(KWLLocalizedString("相机胶卷"));
  titleButton_->setTitleColor(ui::Color::whiteColor());
  titleButton_->setTitleEdgeInsets({0, 4, 0, 0});
  titleButton_->setBackgroundColor(ui::Color::clearColor());
  titleButton_->titleLabel().setFont(KWLConfig::baseFontWithSize(17, KWLConfig::fontWeight("Medium")));
  titleButton_->setAccessibilityIdentifier("photo.albums");
  titleButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->titleButtonAction();
  });
  titleView_->addSubview(titleButton_);

  okButton_ = std::make_shared<ui::Button>(ui::Rect(W - 66, 10, 80, 32));
  okButton_->setTitle(nextButtonTitle_);
  okButton_->titleLabel().setFont(KWLConfig::baseFontWithSize(16, KWLConfig::fontWeight("Medium")));
  okButton_->titleLabel().setTextAlignment(ui::TextAlignment::Right);
  okButton_->setTitleColor(KWLConfig::defaultTintColor());
  okButton_->setAccessibilityIdentifier("photo.next");
  okButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->okButtonAction();
  });
  titleView_->addSubview(okButton_);
  return *titleView_;
}

ui::View& KWLPhotoPickerController::headView() {
  if (headView_) return *headView_;
  const double W = screenW();
  headView_ = std::make_shared<ui::View>(headViewNormalFrame_);
  headView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleBottomMargin);
  headView_->setBackgroundColor(ui::Color::rgb255(26, 29, 33));
  // The editor fills the square below the title bar except for its last 4 points: 371 high at a
  // width of 375.
  editView_ = std::make_shared<KWLPhotoEditView>(ui::Rect(0, 52, W, (W + 52) - 4 - 52));
  headView_->addSubview(editView_);
  photoScrollCoverView_ = std::make_shared<ui::View>(ui::Rect(0, 0, W, W + 52));
  photoScrollCoverView_->setHidden(true);
  // The cover only darkens the header; with interaction off, touches go through it to the editor.
  photoScrollCoverView_->setUserInteractionEnabled(false);
  headView_->addSubview(photoScrollCoverView_);
  // A clear strip over the bottom 52 points of the header takes the drag and the tap. That part is
  // still on screen when the header is collapsed, so it can always be pulled open again.
  dragStrip_ = std::make_shared<ui::View>(ui::Rect(0, (W + 52) - 52, W, 52));
  dragStrip_->setBackgroundColor(ui::Color::clearColor());
  dragStrip_->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin);
  dragStrip_->setAccessibilityIdentifier("photo.strip");
  std::weak_ptr<KWLPhotoPickerController> weak = std::static_pointer_cast<KWLPhotoPickerController>(shared_from_this());
  pan_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
    auto s = weak.lock();
    if (!s) return;
    auto& pan = static_cast<ui::PanGestureRecognizer&>(g);
    s->panGestureAction(pan.state(), pan.translationInView(s->view().get()).y);
  });
  tap_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto s = weak.lock()) s->tapGestureAction();
  });
  // The tap waits until the pan has failed, so one touch cannot both drag the header and toggle
  // it.
  tap_->requireToFail(pan_);
  dragStrip_->addGestureRecognizer(pan_);
  dragStrip_->addGestureRecognizer(tap_);
  headView_->addSubview(dragStrip_);
  return *headView_;
}

KWLPhotoCollectionViewController& KWLPhotoPickerController::photoCollectionView() {
  if (photoCollectionView_) return *photoCollectionView_;
  photoCollectionView_ = std::make_shared<KWLPhotoCollectionViewController>(std::make_shared<KWLPhotoCollectionFlowLayout>());
  auto self = std::static_pointer_cast<KWLPhotoPickerController>(shared_from_this());
  photoCollectionView_->setPhotoCollectionSelectDelegate(std::static_pointer_cast<KWLPhotoCollectionSelectDelegate>(self));
  photoCollectionView_->setPhotoCollectionDraggingDelegate(std::static_pointer_cast<KWLPhotoCollectionDraggingDelegate>(self));
  photoCollectionView_->setDefaultSelected(true);
  photoCollectionView_->view()->setFrame(photoCollectionNormalFrame_);
  // The grid's frame already starts 52 points down, so the inset is the header height less 52: 375
  // for a header of 427, which puts the first row at the header's lower edge.
  setGridInsetTop(headViewNormalFrame_.size.height - 52);
  // The grid starts at its top, right under the open header.
  photoCollectionView_->collectionView().setContentOffset({0, -(headViewNormalFrame_.size.height - 52)});
  return *photoCollectionView_;
}

// Uses the grid member directly, so the grid must exist before this is called. The 44 points at
// the bottom equal the tab bar height set in viewDidLoad and let the last row scroll clear of it.
void KWLPhotoPickerController::setGridInsetTop(double top) {
  photoCollectionInsetTop_ = top;
  auto& grid = photoCollectionView_->collectionView();
  grid.setContentInset({top, 0, 44, 0});
  grid.setScrollIndicatorInsets({top, 0, 44, 0});
}

KWLPhotoAlbumTableView& KWLPhotoPickerController::photoAlbumTableView() {
  if (photoAlbumTableView_) return *photoAlbumTableView_;
  const double W = screenW(), H = screenH();
  // Waits just below the screen at y = H with a height of H - 52, so raising it by its own height
  // brings its top to 52, right under the title bar.
  photoAlbumTableView_ = std::make_shared<KWLPhotoAlbumTableView>(ui::Rect(0, H, W, H - 52), ui::TableViewStyle::Plain);
  photoAlbumTableView_->commonSetUp();
  photoAlbumTableView_->setHidden(true);
  std::weak_ptr<KWLPhotoPickerController> weak = std::static_pointer_cast<KWLPhotoPickerController>(shared_from_this());
  photoAlbumTableView_->setPhotoAlbumSelected([weak](long row) {
    auto s = weak.lock();
    if (!s) return;
    // For the album already shown, loadPhotos returns without reloading, and the tap merely closes
    // the list.
    s->loadPhotos(row);
    s->titleButtonAction();
  });
  return *photoAlbumTableView_;
}

void KWLPhotoPickerController::loadAlbums() {
  photoLoader_ = std::make_shared<KWLPhotoLoader>();
  std::weak_ptr<KWLPhotoPickerController> weak = std::static_pointer_cast<KWLPhotoPickerController>(shared_from_this());
  photoLoader_->loadAlbums([weak](const std::vector<std::shared_ptr<KWLPhotoAlbumModel>>& albums,
                                  std::optional<foundation::Error> error) {
    auto s = weak.lock();
    if (!s) return;
    // An empty library says so in the grid; the picker stays usable (close, camera).
    s->emptyLabel_->setHidden(!albums.empty());
    if (error || albums.empty()) return;
    s->albumArray_ = albums;
    s->loadPhotos(0);
  });
}

// Ignores an index out of range and the album already selected. The title and the grid are reached
// through weak references, so nothing here prolongs their life.
void KWLPhotoPickerController::loadPhotos(long index) {
  if (index < 0 || index >= static_cast<long>(albumArray_.size()) || index == selectedAlbumIndex_) return;
  selectedAlbumIndex_ = index;
  titleButton_->setHidden(false);
  auto album = albumArray_[static_cast<std::size_t>(index)];
  std::weak_ptr<KWLPtotoTitleButton> button = titleButton_;
  foundation::mainQueue().async([button, name = album->photoAlbumName] {
    if (auto b = button.lock()) b->setTitle(name);
  });
  std::weak_ptr<KWLPhotoCollectionViewController> grid = photoCollectionView_;
  photoLoader_->loadPhotos(*album, [grid](const std::vector<std::shared_ptr<KWLPhotoAsset>>& photos,
                                          std::optional<foundation::Error>) {
    if (auto g = grid.lock()) g->reloadPhotos(photos);
  });
}

// Reads the chosen photo in three steps: the main queue takes a number and the view sizes, the
// reading queue decodes, and the main queue shows the result. The number is compared before
// decoding and again before showing, so only the latest choice reaches the editor.
void KWLPhotoPickerController::photoCollectionSelectedPhoto(const std::shared_ptr<KWLPhotoAsset>& photo, ui::Rect) {
  std::weak_ptr<KWLPhotoPickerController> weak = std::static_pointer_cast<KWLPhotoPickerController>(shared_from_this());
  // The counter is shared with the queued work, which can check it without the controller. If
  // photos 5, 6 and 7 are tapped quickly, 5 and 6, if still waiting, find 7 and return without
  // decoding.
  const long chosen = ++*selection_;
  editView().showLoading();
  // Read at the size the crop area shows, with the copies it draws from, off the main
  // thread; the crop is cut from the source itself.
  const ui::Size area = editView().imageScrollView().bounds().size;
  // The view's measures are taken here because the worker must not touch views.
  const double fitScale = editView().imageScrollView().scale(), screenScale = photo->screenScale();
  KWLPhotoAsset::readingQueue().async([weak, photo, chosen, selection = selection_, area, fitScale, screenScale] {
    if (selection->load() != chosen) return;  // another photo was chosen meanwhile
    const auto started = std::chrono::steady_clock::now();
    auto picture = photo->originalPicture();
    std::vector<std::shared_ptr<const ui::Image>> copies;
    // The copies used for drawing are prepared on the worker too, so that work does not hold up
    // the main thread.
    if (picture.ok()) copies = KWLPhotoScrollView::drawingCopiesFor(*picture->image, area, fitScale, screenScale);
    if (picture.ok()) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      foundation::logInfo("photos.picker", "opened a " + std::to_string(picture->sourceWidth) + "x" +
                                               std::to_string(picture->sourceHeight) + " photo at " +
                                               std::to_string(picture->image->pixelWidth()) + "x" +
                                               std::to_string(picture->image->pixelHeight()) + " in " +
                                               std::to_string(ms.count()) + " ms");
    }
    foundation::mainQueue().async([weak, photo, picture, copies = std::move(copies), chosen]() mutable {
      auto s = weak.lock();
      // A newer choice may have been made while this one was decoding; showing it now would
      // replace the loading state of the newer photo with the wrong picture.
      if (!s || s->selection_->load() != chosen) return;
      if (!picture.ok()) {
        // Nothing of an earlier photo may stay to be handed on in place of this one.
        foundation::logWarning("photos.picker", "a photo could not be read: " + picture.error().describe());
        s->editView().clearPhoto();
        ui::TopBarMessage::show(*s->view(), KWLLocalizedString("这张照片无法打开"));
        return;
      }
      // The image comes first and its crop source second, with the size in source pixels. The
      // editor holds a reduced picture, and the source size is what relates a crop to the full
      // file.
      s->editView().displayImage(picture->image, std::move(copies));
      s->editView().imageScrollView().setCropSource(
          [photo](const ui::Rect& rect) { return photo->cropFromSource(rect); },
          {static_cast<double>(picture->sourceWidth), static_cast<double>(picture->sourceHeight)});
    });
  });
  // A collapsed header is opened so that the chosen photo can be seen; in any other position it
  // stays where it is.
  if (headView_->frame().origin.y == -(headViewNormalFrame_.size.height - 52)) headViewDraging(0, true);
}

// Accepts positions from 52 minus the header height up to 0, which is -375 to 0 for a header of
// 427. A value outside is ignored, not clamped, so the header keeps its last accepted position.
void KWLPhotoPickerController::headViewDraging(double y, bool animation) {
  if (y > 0 || y < 52 - headViewNormalFrame_.size.height) return;
  if (animation) {
    std::weak_ptr<KWLPhotoPickerController> weak = std::static_pointer_cast<KWLPhotoPickerController>(shared_from_this());
    ui::View::animate(0.5, [weak, y] {
      if (auto s = weak.lock()) s->headViewDraging(y);
    });
  } else {
    headViewDraging(y);
  }
}

// Moves the header and brings the cover and the grid inset into line with it. For a header of 427
// and y = -150, the cover's alpha is 150 / 375 * 0.5 = 0.2, the lower edge is at 277 and the inset
// becomes 225.
void KWLPhotoPickerController::headViewDraging(double y) {
  ui::Rect frame = headView_->frame();
  frame.origin.y = y;
  headView_->setFrame(frame);
  const double W = std::trunc(headViewNormalFrame_.size.height - 52);
  photoScrollCoverView_->setBackgroundColor(ui::Color::rgba(0, 0, 0, W > 0 ? std::trunc(-y) / W * 0.5 : 0));
  const double b = y + frame.size.height;
  if (b >= 52) setGridInsetTop(b - 52);
  // The cover's hidden flag changes only at the two ends: shown at half black when collapsed,
  // hidden when fully open. The comparisons are exact, so callers pass the end positions as
  // computed from the normal frame.
  if (b == 52) {
    photoScrollCoverView_->setHidden(false);
    photoScrollCoverView_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.5));
  } else if (b == headViewNormalFrame_.size.height) {
    photoScrollCoverView_->setHidden(true);
    photoScrollCoverView_->setBackgroundColor(ui::Color::clearColor());
  }
}

void KWLPhotoPickerController::panGestureAction(ui::GestureState state, double translationY) {
  const double collapsed = 52 - headViewNormalFrame_.size.height;
  switch (state) {
    case ui::GestureState::Began:
      // Translations are measured from the start of the gesture, so the starting position is kept
      // and each change is added to it, not to the current position.
      gestureOriginY_ = headView_->frame().origin.y;
      // Shown at the start because headViewDraging changes only the color between the ends; a drag
      // from the open position would otherwise not darken.
      photoScrollCoverView_->setHidden(false);
      break;
    case ui::GestureState::Changed:
      headViewDraging(gestureOriginY_ + translationY, false);
      break;
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled:
    case ui::GestureState::Failed: {
      const double y = headView_->frame().origin.y, o = gestureOriginY_;
      double target = 0;
      // A move of 20 points decides. From -375, a release at -360 has moved 15 and falls back to
      // collapsed, while one at -350 has moved 25 and opens. In the other direction, from 0, a
      // release at -25 collapses and one at -15 returns to 0.
      if (y > o) {
        target = y - o < 20 ? collapsed : 0;
      } else if (y < o) {
        target = o - y >= 20 ? collapsed : 0;
      }
      headViewDraging(target, true);
      break;
    }
    default:
      break;
  }
}

void KWLPhotoPickerController::tapGestureAction() {
  // Only a fully open header collapses; from any other position a tap opens it.
  headViewDraging(headView_->frame().origin.y == 0 ? 52 - headViewNormalFrame_.size.height : 0, true);
}

// Marks a scroll made by the user's finger. Offset changes made in code arrive without it and so
// do not move the header.
void KWLPhotoPickerController::photoCollectionBeginDragging(ui::Point) { isPhotoCollectionDragging_ = true; }

void KWLPhotoPickerController::photoCollectionDragging(ui::Point offset) {
  if (!isPhotoCollectionDragging_) return;
  const ui::Rect f = headView_->frame();
  // A fully open header does not follow the grid; it is collapsed by the strip or a tap.
  if (f.origin.y + f.size.height == headViewNormalFrame_.size.height) return;
  // Puts the header's lower edge at 52 - offset.y, where the grid's content begins. With a header
  // of 427, an offset of -200 gives y = -175, a lower edge of 252 and an inset of 200. Positive
  // offsets fall below the range and are ignored, so the header stays collapsed while the user
  // scrolls down the photos.
  headViewDraging(52 - f.size.height - offset.y, false);
}

void KWLPhotoPickerController::photoCollectionEndDragging() {
  if (!isPhotoCollectionDragging_) return;
  isPhotoCollectionDragging_ = false;
  const ui::Rect f = headView_->frame();
  const double bottom = f.origin.y + f.size.height;
  // At either end there is nothing to settle. A header left part way is always opened, with none
  // of the 20 point rule used for the strip.
  if (!(bottom > 52 && bottom < headViewNormalFrame_.size.height)) return;
  std::weak_ptr<KWLPhotoPickerController> weak = std::static_pointer_cast<KWLPhotoPickerController>(shared_from_this());
  const double top = headViewNormalFrame_.size.height - 52;
  ui::View::animate(
      0.5,
      [weak, top] {
        auto s = weak.lock();
        if (!s) return;
        s->headView_->setFrame(s->headViewNormalFrame_);
        s->photoScrollCoverView_->setBackgroundColor(ui::Color::clearColor());
        s->photoScrollCoverView_->setHidden(true);
        s->photoCollectionView_->collectionView().setContentOffset({0, -top});
      },
      [weak, top](bool) {
        // The inset is set once the animation is over, when the header and the grid's offset have
        // reached the positions it belongs to.
        if (auto s = weak.lock()) s->setGridInsetTop(top);
      });
}

// The button's selected flag records whether the album list is open. It is flipped first, so the
// test below reads the new state: selected means the list is now to be raised.
void KWLPhotoPickerController::titleButtonAction() {
  titleButton_->setSelected(!titleButton_->isSelected());
  auto list = photoAlbumTableView_;
  std::weak_ptr<KWLPhotoPickerController> weak = std::static_pointer_cast<KWLPhotoPickerController>(shared_from_this());
  if (titleButton_->isSelected()) {
    if (auto d = photoTabBarDelegate_.lock()) d->photoTabBarHide(true);
    // The list is filled the first time it opens with albums at hand; while it is still empty,
    // each opening tries again.
    if (list->albumArray().empty()) {
      list->setAlbumArray(albumArray_);
      list->reloadData();
    }
    list->setHidden(false);
    // The block holds the list itself but the controller weakly, and stops before moving anything
    // if the controller is gone.
    ui::View::animate(0.3, [weak, list] {
      auto s = weak.lock();
      if (!s) return;
      s->titleButton_->imageView().setTransform(ui::AffineTransform::rotation(std::numbers::pi));
      s->okButton_->setHidden(true);
      s->closeButton_->setHidden(true);
      ui::Rect f = list->frame();
      // The slide is relative to the current frame, so openings and closings must alternate: up
      // from H to 52, and back down by the same height.
      f.origin.y -= f.size.height;
      list->setFrame(f);
    });
  } else {
    ui::View::animate(
        0.3,
        [weak, list] {
          auto s = weak.lock();
          if (!s) return;
          s->closeButton_->setHidden(false);
          s->okButton_->setHidden(false);
          // A turn of minus two pi is the same transform as none, so the arrow ends upright again.
          s->titleButton_->imageView().setTransform(ui::AffineTransform::rotation(-2 * std::numbers::pi));
          ui::Rect f = list->frame();
          f.origin.y += f.size.height;
          list->setFrame(f);
        },
        [weak, list](bool) {
          // Hiding waits for the end of the slide, since a hidden list could not be seen leaving.
          // The tab bar also returns only now, whereas on opening it goes before the slide begins.
          list->setHidden(true);
          auto s = weak.lock();
          if (!s) return;
          if (auto d = s->photoTabBarDelegate_.lock()) d->photoTabBarHide(false);
        });
  }
}

void KWLPhotoPickerController::closeButtonAction() {
  if (auto d = photoTabBarDelegate_.lock()) d->photoTabBarClose();
}

void KWLPhotoPickerController::okButtonAction() {
  auto d = photoTabBarDelegate_.lock();
  // Nothing is cropped unless the delegate can take a photo, and a second press during a crop is
  // ignored, so one crop is delivered at a time.
  if (!d || !d->respondsToUsePhoto() || cropping_) return;
  cropping_ = true;
  okButton_->setEnabled(false);
  std::weak_ptr<KWLPhotoPickerController> weak = std::static_pointer_cast<KWLPhotoPickerController>(shared_from_this());
  // The crop runs on the queue that also decodes photos, so it waits behind a read in progress.
  // The flag and the button are restored before the delegate gets the image, and they are restored
  // for a null image too, which is passed on as it is.
  editView_->captureInBackground(KWLPhotoAsset::readingQueue(), [weak](std::shared_ptr<const ui::Image> image) {
    auto s = weak.lock();
    if (!s) return;
    s->cropping_ = false;
    s->okButton_->setEnabled(true);
    if (auto d = s->photoTabBarDelegate_.lock()) d->usePhoto(std::move(image));
  });
}

// Crops as okButtonAction does but opens the publish screen itself. A null image ends it before
// the tab bar is hidden, leaving the picker as it was.
void KWLPhotoPickerController::showShareView() {
  std::weak_ptr<KWLPhotoPickerController> weak = std::static_pointer_cast<KWLPhotoPickerController>(shared_from_this());
  editView_->captureInBackground(KWLPhotoAsset::readingQueue(), [weak](std::shared_ptr<const ui::Image> image) {
    auto s = weak.lock();
    if (!s || !image) return;
    if (auto d = s->photoTabBarDelegate_.lock()) d->photoTabBarHide(true);
    auto publish = std::make_shared<KWLPhotoPublishViewController>();
    publish->setUploadImage(image);
    publish->view()->setFrame(s->view()->bounds());
    if (auto nav = s->navigationController()) nav->pushViewController(publish, true);
  });
}
