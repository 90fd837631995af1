#pragma once
// The base of the card-style feed screens: a grid of live cards (two to a row, the card
// metrics' spacing and insets) filling the screen under the navigation bar, with pull to refresh calling fetchLivesRefresh(true). On its own it
// shows an empty grid; a subclass supplies the items and the fetching. Main thread only.
#include <memory>

#include "app/ui/KWLBaseViewController.h"
#include "discovery/feeds/KWLScrollToTopProtocol.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"

class KWLLiveCardStyleViewController : public KWLBaseViewController,
                                       public KWLScrollToTopProtocol,
                                       public ui::CollectionViewDataSource,
                                       public ui::CollectionViewDelegateFlowLayout {
 public:
  ~KWLLiveCardStyleViewController() override;

  void viewDidLoad() override;
  // Does nothing here; subclasses fetch.
  virtual void fetchLivesRefresh(bool refresh);
  // Scrolls the grid to its top, animated.
  void scrollToTop() override;
  // Passed to the grid's scrolls-to-top flag (kept until the grid exists).
  void setScrollToTopEnabled(bool enabled) override;

  ui::CollectionView& collectionView() { return *collectionView_; }
  ui::CollectionViewFlowLayout& flowLayout() { return *layout_; }
  // A view of the screen's bounds showing "bg-pattern"; made on first use. Not installed
  // as the grid's background view: the grid puts cells made after its refresh header below
  // that view.
  const std::shared_ptr<ui::View>& backgroundView();

  long numberOfItems(ui::CollectionView&, long) override { return 0; }
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view, ui::IndexPath path) override;

 protected:
  std::shared_ptr<ui::CollectionView> collectionView_;
  std::shared_ptr<ui::CollectionViewFlowLayout> layout_;

 private:
  std::shared_ptr<ui::View> backgroundView_;
  bool scrollsToTop_ = true;
};
