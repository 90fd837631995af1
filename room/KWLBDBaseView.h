#pragma once
// The panel view of the room detail sheet, shared by the broadcaster's and the viewer's
// variants: the horizontal strip of online viewers (round avatars; a tap shows that user;
// scrolling to its end asks for the next page) and the broadcast's details, which each
// variant lays out in its own way. Main queue only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/View.h"

class KWLBroadcast;
class KWLUser;

class KWLBDBaseView : public ui::View,
                      public ui::CollectionViewDataSource,
                      public ui::CollectionViewDelegate {
 public:
  // A null list changes nothing; clear empties the strip before appending.
  void addViewers(const std::vector<std::shared_ptr<KWLUser>>* viewers, bool clear);
  void reloadViewersData();
  void needLoadNextURLAction(std::function<void()> action) { loadNextURLAction_ = std::move(action); }
  void didSelectUserResponse(std::function<void(std::shared_ptr<KWLUser>)> r) { selectedUserResponse_ = std::move(r); }
  virtual void updateInfoWithBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) { broadcast_ = broadcast; }
  // The strip's cell button for item `index` was touched.
  void userTouched(long index);

  const std::vector<std::shared_ptr<KWLUser>>& usersArray() const { return usersArray_; }
  const std::shared_ptr<KWLBroadcast>& broadcast() const { return broadcast_; }
  ui::CollectionView& viewerCollectionView() { return *viewerCollectionView_; }

  long numberOfItems(ui::CollectionView&, long section) override;
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView&, ui::IndexPath path) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;

 protected:
  // Builds the strip; `avatarPixels` is the thumbnail side for screens up to 400 points and
  // over 400.
  void setupViewerStrip(int smallPixels, int largePixels);

  std::shared_ptr<KWLBroadcast> broadcast_;
  std::shared_ptr<ui::CollectionView> viewerCollectionView_;
  std::function<void(std::shared_ptr<KWLUser>)> selectedUserResponse_;

 private:
  std::vector<std::shared_ptr<KWLUser>> usersArray_;
  std::function<void()> loadNextURLAction_;
  int smallPixels_ = 56, largePixels_ = 84;
};
