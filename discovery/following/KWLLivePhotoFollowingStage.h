#pragma once
// A grid screen over the lives-and-photos following model, which no screen of the app
// uses: the banner strip, the followed users' live cards (with an end card when there
// are photos or lives), then the popular photos under a section title, a pull-to-refresh,
// and the blank view pointing to the rank boards while there are neither lives nor photos.
// Main queue only.
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"

class KWLLivePhotoFollowingViewModel;
class KWLLiveFollowingBannerView;
class KWLLiveFollowingBlankView;

class KWLLivePhotoFollowingStage : public KWLBaseViewController,
                                   public ui::CollectionViewDataSource,
                                   public ui::CollectionViewDelegateFlowLayout {
 public:
  explicit KWLLivePhotoFollowingStage(std::shared_ptr<KWLLivePhotoFollowingViewModel> viewModel);
  ~KWLLivePhotoFollowingStage() override;

  void viewDidLoad() override;
  ui::CollectionView& collectionView() { return *collectionView_; }
  const std::shared_ptr<KWLLivePhotoFollowingViewModel>& viewModel() const { return viewModel_; }
  KWLLiveFollowingBlankView& blankView() { return *blankView_; }

  long numberOfSections(ui::CollectionView&) override;
  long numberOfItems(ui::CollectionView&, long section) override;
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view, ui::IndexPath path) override;
  std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElement(ui::CollectionView& view,
                                                                          const std::string& kind,
                                                                          ui::IndexPath path) override;
  std::optional<ui::Size> sizeForItem(ui::CollectionView&, ui::CollectionViewLayout&, ui::IndexPath path) override;
  std::optional<ui::EdgeInsets> insetForSection(ui::CollectionView&, ui::CollectionViewLayout&, long section) override;
  std::optional<double> minimumLineSpacingForSection(ui::CollectionView&, ui::CollectionViewLayout&,
                                                     long section) override;
  std::optional<double> minimumInteritemSpacingForSection(ui::CollectionView&, ui::CollectionViewLayout&,
                                                          long section) override;
  std::optional<ui::Size> referenceSizeForHeader(ui::CollectionView&, ui::CollectionViewLayout&, long section) override;

 private:
  std::shared_ptr<KWLLivePhotoFollowingViewModel> viewModel_;
  std::shared_ptr<ui::CollectionView> collectionView_;
  std::shared_ptr<KWLLiveFollowingBannerView> bannerView_;
  std::shared_ptr<KWLLiveFollowingBlankView> blankView_;
  std::vector<rx::DisposablePtr> subscriptions_;
};
