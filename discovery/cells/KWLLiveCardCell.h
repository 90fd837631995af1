#pragma once
// The square live card of the card-style feeds: the broadcaster's picture, and along the
// bottom a half-dark band with the broadcast's thumbnail, an accent bar in the variant's
// colour, the viewer line and the place (or "LIVE"). The band is 44 pt high on screens
// wider than 320 pt, else 39. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/CollectionViewCell.h"

class KWLLiveCardCellViewModel;
class KWLPaddingLabel;
namespace ui {
class ImageView;
class Label;
class TapGestureRecognizer;
}  // namespace ui

class KWLLiveCardCell : public ui::CollectionViewCell {
 public:
  explicit KWLLiveCardCell(std::string reuseIdentifier = "liveCellID");

  // The accent bar's colour of the running variant.
  static ui::Color accentColor();

  void setViewModel(std::shared_ptr<KWLLiveCardCellViewModel> viewModel);
  const std::shared_ptr<KWLLiveCardCellViewModel>& viewModel() const { return viewModel_; }
  void hideViewerNumberLabel(bool hide);
  // The item's taps on the broadcaster's name and picture: each replaces the one held
  // before. The card draws neither name nor picture view, so they stay unattached and a tap
  // anywhere selects the item.
  void addTapUsernameGesture(std::shared_ptr<ui::TapGestureRecognizer> tap);
  void addTapUserAvatarGesture(std::shared_ptr<ui::TapGestureRecognizer> tap);
  const std::shared_ptr<ui::TapGestureRecognizer>& tapUsername() const { return tapUsername_; }
  const std::shared_ptr<ui::TapGestureRecognizer>& tapUserAvatar() const { return tapUserAvatar_; }
  // The item's pop-in, once per item.
  void startAppearAnimationIfNeeded();

  ui::ImageView& coverImageView() { return *cover_; }
  ui::ImageView& previewImageView() { return *preview_; }
  ui::Label& viewerNumberLabel() { return *viewers_; }
  KWLPaddingLabel& liveTypeLabel() { return *type_; }
  ui::View& separator() { return *separator_; }
  double bandHeight() const { return band_; }

  void setHighlighted(bool highlighted) override;
  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<KWLLiveCardCellViewModel> viewModel_;
  std::shared_ptr<ui::ImageView> cover_;
  std::shared_ptr<ui::View> coverMask_;
  std::shared_ptr<ui::View> bandBackground_;
  std::shared_ptr<ui::ImageView> preview_;
  std::shared_ptr<ui::View> separator_;
  std::shared_ptr<ui::Label> viewers_;
  std::shared_ptr<KWLPaddingLabel> type_;
  std::shared_ptr<ui::TapGestureRecognizer> tapUsername_;
  std::shared_ptr<ui::TapGestureRecognizer> tapUserAvatar_;
  double band_ = 44;
};
