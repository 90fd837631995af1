#pragma once
// The album list that the album screen slides up over its grid: one 54-point row per
// album with its cover, name and number of photos; a tap reports the row. Main thread.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

class KWLPhotoAlbumModel;

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class KWLPhotoAlbumCell : public ui::TableViewCell {
 public:
  explicit KWLPhotoAlbumCell(std::string reuseIdentifier);
  void photoAlbumInfo(const std::shared_ptr<KWLPhotoAlbumModel>& album);
  ui::ImageView& albumImageView() { return *albumImageView_; }
  ui::Label& albumNameLabel() { return *albumNameLabel_; }
  ui::Label& albumCountLabel() { return *albumCountLabel_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::ImageView> albumImageView_;
  std::shared_ptr<ui::Label> albumNameLabel_;
  std::shared_ptr<ui::Label> albumCountLabel_;
  std::shared_ptr<ui::View> divider_;
};

class KWLPhotoAlbumTableView : public ui::TableView, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  KWLPhotoAlbumTableView(const ui::Rect& frame, ui::TableViewStyle style);
  // Makes the list its own data source and delegate (after construction).
  void commonSetUp();
  void detach();

  const std::vector<std::shared_ptr<KWLPhotoAlbumModel>>& albumArray() const { return albumArray_; }
  void setAlbumArray(std::vector<std::shared_ptr<KWLPhotoAlbumModel>> albums) { albumArray_ = std::move(albums); }
  void setPhotoAlbumSelected(std::function<void(long row)> block) { photoAlbumSelected_ = std::move(block); }

  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 54.0; }
  bool shouldHighlightRow(ui::TableView&, ui::IndexPath) override { return true; }
  void didHighlightRow(ui::TableView&, ui::IndexPath path) override;
  void didUnhighlightRow(ui::TableView&, ui::IndexPath path) override;
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;

 private:
  std::vector<std::shared_ptr<KWLPhotoAlbumModel>> albumArray_;
  std::function<void(long)> photoAlbumSelected_;
};
