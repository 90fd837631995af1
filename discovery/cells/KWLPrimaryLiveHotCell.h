#pragma once
// The full-width live row of the list-style feeds: a square cover of the screen's width
// (the broadcaster's picture), and beneath it the broadcast's title and its badge ("LIVE",
// or "投票中" while a vote runs). The row is screen width + 49 high with a title, + 5
// without; the cell sits 5 pt below the row's top. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

class KWLLiveCardCellViewModel;
namespace ui {
class ImageView;
class Label;
class TableView;
struct IndexPath;
}  // namespace ui

class KWLPrimaryLiveHotCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KWLPrimaryLiveHotCell";
  explicit KWLPrimaryLiveHotCell(const std::string& reuseIdentifier = kReuseIdentifier);

  // A recycled row of this kind, else a new one.
  static std::shared_ptr<KWLPrimaryLiveHotCell> cellForTableView(ui::TableView& table);
  static double cellHeightWithViewModel(const KWLLiveCardCellViewModel& viewModel);

  const std::shared_ptr<KWLLiveCardCellViewModel>& viewModel() const { return viewModel_; }
  void setViewModel(std::shared_ptr<KWLLiveCardCellViewModel> viewModel);
  // Pops the row in once per view model (scale 0.5 back to 1 over 0.25 s).
  void startAppearAnimationIfNeeded();

  ui::ImageView& coverImageView() { return *coverImageView_; }
  ui::Label& titleLabel() { return *titleLabel_; }
  ui::Label& liveLabel() { return *liveLabel_; }

  void setFrame(const ui::Rect& frame) override;
  void layoutSubviews() override;
  void setHighlighted(bool highlighted, bool animated = false) override;
  void prepareForReuse() override;

 private:
  std::shared_ptr<KWLLiveCardCellViewModel> viewModel_;
  std::shared_ptr<ui::View> spaceView_;
  std::shared_ptr<ui::ImageView> coverImageView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::Label> liveLabel_;
};
