#pragma once
// A horizontal list of a broadcast's sponsors on a stretched dark background, with a
// "sponsors" button at its right end. Selecting a sponsor, or the button, is reported to
// the delegate (asked only when set). Main queue only.
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/ui/CollectionView.h"

class KWLBroadcastSponsorViewController;
class KWLDynamicCollectionView;
class KWLUser;

namespace ui {
class Button;
class ImageView;
}  // namespace ui

class KWLBroadcastSponsorViewControllerDelegate {
 public:
  virtual ~KWLBroadcastSponsorViewControllerDelegate() = default;
  virtual void broadcastSponsorViewControllerShowSponsors(KWLBroadcastSponsorViewController&) {}
  virtual void broadcastSponsorViewControllerDidSelectUser(KWLBroadcastSponsorViewController&,
                                                           const std::shared_ptr<KWLUser>&) {}
};

class KWLBroadcastSponsorViewController : public KWLBaseViewController,
                                          public ui::CollectionViewDataSource,
                                          public ui::CollectionViewDelegate {
 public:
  static constexpr double kButtonWidth = 60;

  explicit KWLBroadcastSponsorViewController(std::vector<std::shared_ptr<KWLUser>> users);
  ~KWLBroadcastSponsorViewController() override;

  void updateUsers(std::vector<std::shared_ptr<KWLUser>> users);
  const std::vector<std::shared_ptr<KWLUser>>& users() const { return users_; }
  void setDelegate(std::weak_ptr<KWLBroadcastSponsorViewControllerDelegate> d) { delegate_ = std::move(d); }

  const std::shared_ptr<KWLDynamicCollectionView>& collectionView() const { return collectionView_; }
  const std::shared_ptr<ui::Button>& showSponsorsButton() const { return showSponsorsButton_; }
  const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  long numberOfItems(ui::CollectionView&, long section) override;
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView&, ui::IndexPath path) override;
  void didSelectItem(ui::CollectionView&, ui::IndexPath path) override;

 private:
  std::vector<std::shared_ptr<KWLUser>> users_;
  std::weak_ptr<KWLBroadcastSponsorViewControllerDelegate> delegate_;
  std::shared_ptr<ui::ImageView> backgroundImageView_;
  std::shared_ptr<KWLDynamicCollectionView> collectionView_;
  std::shared_ptr<ui::Button> showSponsorsButton_;
};
