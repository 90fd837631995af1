#pragma once
// One row of the live feeds: from one broadcast, the texts, picture addresses and badge
// colours that the live card, the full-width live row, the section header and the
// following feed show. Also the item of a label row (labels only) and of the "back to the
// hot list" row (nothing but the flag). A nil broadcast changes nothing. A language change
// renews the viewer line and the white location text. Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/cells/KWLLiveFeedRowViewModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"

class KWLTag;
namespace ui {
class TapGestureRecognizer;
}

class KWLLiveCardCellViewModel : public KWLLiveFeedRowViewModel {
 public:
  // The "back to the hot list" row; the creator sets showRecommendOrBackCell.
  KWLLiveCardCellViewModel();
  explicit KWLLiveCardCellViewModel(std::shared_ptr<KWLBroadcast> live);
  // A label row.
  explicit KWLLiveCardCellViewModel(std::vector<std::shared_ptr<KWLTag>> labels);
  ~KWLLiveCardCellViewModel() override;

  static std::shared_ptr<KWLLiveCardCellViewModel> initWithLive(std::shared_ptr<KWLBroadcast> live) {
    return std::make_shared<KWLLiveCardCellViewModel>(std::move(live));
  }
  static std::shared_ptr<KWLLiveCardCellViewModel> initWithArray(std::vector<std::shared_ptr<KWLTag>> labels) {
    return std::make_shared<KWLLiveCardCellViewModel>(std::move(labels));
  }

  // "%@人在线" with the comma-grouped viewer count (1234 gives "1,234人在线").
  static std::string viewerNumeberTextFromLive(const KWLBroadcast& live);

  void setLive(std::shared_ptr<KWLBroadcast> live);

  const std::string& livename() const { return livename_; }
  const std::string& viewerNumeberText() const { return viewerNumeberText_; }
  const std::string& liveTypeText() const { return liveTypeText_; }
  const std::optional<ui::AttributedString>& attributedViewerNumberText() const { return attributedViewerNumberText_; }
  const std::optional<ui::AttributedString>& attributedLiveTypeText() const { return attributedLiveTypeText_; }
  const std::optional<ui::AttributedString>& attributedUsername() const { return attributedUsername_; }
  const std::optional<ui::AttributedString>& attributedLocationText() const { return attributedLocationText_; }
  const std::optional<ui::AttributedString>& attributedUsernameForPrimary() const {
    return attributedUsernameForPrimary_;
  }
  const std::optional<std::string>& coverURL() const { return coverURL_; }
  const std::optional<std::string>& avatarURL() const { return avatarURL_; }
  const std::optional<std::string>& avatarURLForPrimary() const { return avatarURLForPrimary_; }
  const std::optional<std::string>& coverURLForPrimary() const { return coverURLForPrimary_; }
  const ui::Color& liveLabelBGColor() const { return liveLabelBGColor_; }
  const ui::Color& liveLabelTextColor() const { return liveLabelTextColor_; }
  const std::string& liveLabelText() const { return liveLabelText_; }

  const std::vector<std::shared_ptr<KWLTag>>& modelArray() const { return modelArray_; }
  long cellType() const { return cellType_; }
  void setCellType(long type) { cellType_ = type; }
  bool showRecommendOrBackCell() const { return showRecommendOrBackCell_; }
  void setShowRecommendOrBackCell(bool show) { showRecommendOrBackCell_ = show; }
  bool isMyFocusLiveCellViewModel() const { return isMyFocusLiveCellViewModel_; }
  void setIsMyFocusLiveCellViewModel(bool focus) { isMyFocusLiveCellViewModel_ = focus; }

  // The taps on the broadcaster's name and picture, shared by every cell that shows this
  // item (none on label and "back to hot" items); the screen subscribes once and marks it.
  const std::shared_ptr<ui::TapGestureRecognizer>& tapUsername() const { return tapUsername_; }
  const std::shared_ptr<ui::TapGestureRecognizer>& tapUserAvatar() const { return tapUserAvatar_; }
  bool tapGestureConfigured() const { return tapGestureConfigured_; }
  void setTapGestureConfigured(bool configured) { tapGestureConfigured_ = configured; }

  double coverWidth() const { return coverWidth_; }
  double coverHeight() const { return coverHeight_; }
  double avatarHeight() const { return avatarHeight_; }
  double avatarHeightForPrimary() const { return 30; }
  double coverImageHeight() const { return coverImageHeight_; }

 private:
  void derive(const KWLBroadcast& live);
  void changeLanguage();

  std::string livename_;
  std::string viewerNumeberText_;
  std::string liveTypeText_;
  std::optional<ui::AttributedString> attributedViewerNumberText_;
  std::optional<ui::AttributedString> attributedLiveTypeText_;
  std::optional<ui::AttributedString> attributedUsername_;
  std::optional<ui::AttributedString> attributedLocationText_;
  std::optional<ui::AttributedString> attributedUsernameForPrimary_;
  std::optional<std::string> coverURL_;
  std::optional<std::string> avatarURL_;
  std::optional<std::string> avatarURLForPrimary_;
  std::optional<std::string> coverURLForPrimary_;
  ui::Color liveLabelBGColor_;
  ui::Color liveLabelTextColor_;
  std::string liveLabelText_;
  std::vector<std::shared_ptr<KWLTag>> modelArray_;
  std::shared_ptr<ui::TapGestureRecognizer> tapUsername_;
  std::shared_ptr<ui::TapGestureRecognizer> tapUserAvatar_;
  bool tapGestureConfigured_ = false;
  long cellType_ = 0;
  bool showRecommendOrBackCell_ = false;
  bool isMyFocusLiveCellViewModel_ = false;
  double coverWidth_ = 0;
  double coverHeight_ = 0;
  double avatarHeight_ = 0;
  double coverImageHeight_ = 0;
  foundation::Observer languageObserver_;
};
