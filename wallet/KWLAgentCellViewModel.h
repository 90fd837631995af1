#pragma once
// The texts and images of one row of an agent's team, computed once from the member: the
// avatar's image-service address (mode 1, 120 by 120), the name and bio lines (the plain
// name with a styled bio when the member has a bio, else the styled name line alone), the
// station-number line with its icon, and grey forms of the three for former members. The
// list model adds the earning line, the medal or place and the grey cover; the row caches
// its measured height here. Main queue only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"

class KWLUser;
namespace ui {
class Image;
}

class KWLAgentCellViewModel {
 public:
  explicit KWLAgentCellViewModel(std::shared_ptr<KWLUser> user);

  const std::shared_ptr<KWLUser>& user() const { return user_; }
  const std::optional<std::string>& avatarURL() const { return avatarURL_; }
  // Set only when the member has a bio.
  const std::optional<std::string>& username() const { return username_; }
  // Set only when the member has no bio.
  const std::optional<ui::AttributedString>& attributedUsername() const { return attributedUsername_; }
  const std::optional<ui::AttributedString>& attributedBio() const { return attributedBio_; }
  const std::optional<ui::AttributedString>& attributedSlug() const { return attributedSlug_; }
  const std::optional<ui::AttributedString>& attributedUsernamelifted() const { return attributedUsernamelifted_; }
  const std::optional<ui::AttributedString>& attributedBiolifted() const { return attributedBiolifted_; }
  const std::optional<ui::AttributedString>& attributedSluglifted() const { return attributedSluglifted_; }

  const std::optional<ui::AttributedString>& attributedEarning() const { return attributedEarning_; }
  void setAttributedEarning(ui::AttributedString text) { attributedEarning_ = std::move(text); }
  const std::shared_ptr<const ui::Image>& rankingImage() const { return rankingImage_; }
  void setRankingImage(std::shared_ptr<const ui::Image> image) { rankingImage_ = std::move(image); }
  const std::optional<std::string>& rankingTitle() const { return rankingTitle_; }
  void setRankingTitle(std::optional<std::string> title) { rankingTitle_ = std::move(title); }
  bool isShowCoverView() const { return isShowCoverView_; }
  void setIsShowCoverView(bool show) { isShowCoverView_ = show; }
  // 0 until a row measured it.
  double cellHeight() const { return cellHeight_; }
  void setCellHeight(double height) { cellHeight_ = height; }

 private:
  void bindModel();

  std::shared_ptr<KWLUser> user_;
  std::optional<std::string> avatarURL_, username_;
  std::optional<ui::AttributedString> attributedUsername_, attributedBio_, attributedSlug_;
  std::optional<ui::AttributedString> attributedUsernamelifted_, attributedBiolifted_, attributedSluglifted_;
  std::optional<ui::AttributedString> attributedEarning_;
  std::shared_ptr<const ui::Image> rankingImage_;
  std::optional<std::string> rankingTitle_;
  bool isShowCoverView_ = false;
  double cellHeight_ = 0;
};
