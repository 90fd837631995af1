/*
 * Lists photo albums in a table that serves as its own data source and delegate once commonSetUp
 * has run. The table asks for a row, the cell is tagged with the row number and filled from the
 * album array, and its cover arrives through a callback that checks the tag. Selecting a row
 * passes its index to the stored block. Replacing the album array only stores it; the rows on
 * screen change when the table asks for them again.
 */
#include "photos/KWLPhotoAlbumTableView.h"

#include "app/ui/KWLConfig.h"
#include "photos/KWLPhotoLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
// Registration and dequeuing must use the same identifier, as the cast in cellForRow relies on the
// class registered under it.
constexpr const char* kCellIdentifier = "photoAlbumCell";
}

KWLPhotoAlbumCell::KWLPhotoAlbumCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  albumImageView_ = std::make_shared<ui::ImageView>();
  albumImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  albumImageView_->setClipsToBounds(true);
  const auto font = KWLConfig::baseFontWithSize(14, KWLConfig::fontWeight("Regular"));
  albumNameLabel_ = std::make_shared<ui::Label>();
  albumNameLabel_->setFont(font);
  albumNameLabel_->setTextColor(ui::Color::rgb255(64, 64, 64));
  albumCountLabel_ = std::make_shared<ui::Label>();
  albumCountLabel_->setFont(font);
  albumCountLabel_->setTextColor(ui::Color::rgb255(104, 104, 104));
  albumCountLabel_->setTextAlignment(ui::TextAlignment::Right);
  divider_ = std::make_shared<ui::View>();
  divider_->setBackgroundColor(KWLConfig::divideLineColor());
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{albumImageView_, albumNameLabel_, albumCountLabel_, divider_}) {
    contentView().addSubview(v);
  }
}

// At a width of 375 the name spans 64 to 295 and the count 303 to 363, leaving 8 points between
// them and 12 at the right. The last half point of height belongs to the divider, which starts
// after the cover.
void KWLPhotoAlbumCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const ui::Rect b = contentView().bounds();
  albumImageView_->setFrame({0, 0, 54, b.size.height - 0.5});
  albumNameLabel_->setFrame({64, (b.size.height - 40) / 2, b.size.width - 80 - 64, 40});
  albumCountLabel_->setFrame({b.size.width - 12 - 60, (b.size.height - 40) / 2, 60, 40});
  divider_->setFrame({54, b.size.height - 0.5, b.size.width - 54, 0.5});
}

// The tag must already hold the row, because it goes out with the thumbnail request. A null album
// leaves the cell as it is.
void KWLPhotoAlbumCell::photoAlbumInfo(const std::shared_ptr<KWLPhotoAlbumModel>& album) {
  if (!album) return;
  if (album->photoAsset) {
    auto self = std::static_pointer_cast<KWLPhotoAlbumCell>(shared_from_this());
    // Weak, so that an outstanding thumbnail request does not keep the cell alive.
    std::weak_ptr<KWLPhotoAlbumCell> weak = self;
    album->photoAsset->photoAssetThumbnailSize({54, 54}, tag(), [weak](std::shared_ptr<const ui::Image> image, long tag) {
      auto cell = weak.lock();
      // If the cell has been given to another row meanwhile, the tags differ and the late image is
      // dropped.
      if (cell && image && cell->tag() == tag) cell->albumImageView().setImage(image);
    });
  }
  albumNameLabel_->setText(album->photoAlbumName);
  albumCountLabel_->setText(std::to_string(album->photoAlbumNum));
}

KWLPhotoAlbumTableView::KWLPhotoAlbumTableView(const ui::Rect& frame, ui::TableViewStyle style) : ui::TableView(frame, style) {
  // The cells draw their own divider, so the table's separators would double it.
  setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  registerCell(kCellIdentifier, [](const std::string& id) { return std::make_shared<KWLPhotoAlbumCell>(id); });
}

// Separate from the constructor because shared_from_this works only once a shared_ptr owns the
// table.
void KWLPhotoAlbumTableView::commonSetUp() {
  auto self = std::static_pointer_cast<KWLPhotoAlbumTableView>(shared_from_this());
  setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
  setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
}

void KWLPhotoAlbumTableView::detach() {
  setDataSource({});
  setDelegate({});
}

long KWLPhotoAlbumTableView::numberOfRows(ui::TableView&, long) { return static_cast<long>(albumArray_.size()); }

std::shared_ptr<ui::TableViewCell> KWLPhotoAlbumTableView::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = std::static_pointer_cast<KWLPhotoAlbumCell>(table.dequeueReusableCell(kCellIdentifier, path));
  // Has to come before photoAlbumInfo, which reads the tag.
  cell->setTag(path.row);
  // A row outside the array still gets a cell, only without new content.
  if (path.row >= 0 && path.row < static_cast<long>(albumArray_.size())) {
    cell->photoAlbumInfo(albumArray_[static_cast<std::size_t>(path.row)]);
  }
  return cell;
}

void KWLPhotoAlbumTableView::didHighlightRow(ui::TableView& table, ui::IndexPath path) {
  // This is the table's own lookup of an existing cell, not the data source method above; the
  // result may be null, and then there is nothing to colour.
  if (auto cell = table.cellForRow(path)) cell->contentView().setBackgroundColor(KWLConfig::defaultCellHighlightedColor());
}

void KWLPhotoAlbumTableView::didUnhighlightRow(ui::TableView& table, ui::IndexPath path) {
  if (auto cell = table.cellForRow(path)) cell->contentView().setBackgroundColor(ui::Color::whiteColor());
}

void KWLPhotoAlbumTableView::didSelectRow(ui::TableView&, ui::IndexPath path) {
  // The row doubles as the index into the album array; the section is not passed on.
  if (photoAlbumSelected_) photoAlbumSelected_(path.row);
}
