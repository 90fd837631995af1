#pragma once
// The list of the follower picker: the user's followed users page by page
// ("/api/v4/searchMyFollowedUsers"), a search on the server as the user types, the chosen
// users kept across the list and the search (in the order chosen), and the group's
// current members shown marked and not choosable. Only the reply to the newest request is
// shown: a reply for a page or search text that is no longer current is dropped, and every
// reply ends the loading, so paging never stops for good. Its rows (KWLFollowerSelectCell)
// also show the group members screen's list. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

class KWLUser;
namespace ui {
class Button;
class ImageView;
class Label;
}

// One row: the user, whether it is chosen (or, for a member, shown as chosen), whether it
// may be toggled.
struct KWLSelectUser {
  std::shared_ptr<KWLUser> user;
  bool bSelected = false;
  bool bSelectedEnable = true;
};

class KWLFollowerSelectCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "followerSelectedCell";
  explicit KWLFollowerSelectCell(int type = 0, const std::string& reuseIdentifier = kReuseIdentifier);

  void followerSelectCellWithSelectUser(const KWLSelectUser& row);
  static double followerSelectCellHeight(const std::shared_ptr<KWLUser>& user);
  // Flips the mark at once (the tap's feedback).
  void followerSelectSelected();
  void prepareForReuse() override;

  ui::Button& followButton() { return *followButton_; }
  ui::Button& loveNumberButton() { return *loveNumberButton_; }
  ui::Label& userNameLabel() { return *userNameLabel_; }
  ui::Label& bioLabel() { return *bioLabel_; }
  ui::ImageView& avatarImageView() { return *avatarImageView_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::View> avatarContainerView_;
  std::shared_ptr<ui::ImageView> avatarImageView_;
  std::shared_ptr<ui::Label> userNameLabel_;
  std::shared_ptr<ui::Button> loveNumberButton_;
  std::shared_ptr<ui::Label> bioLabel_;
  std::shared_ptr<ui::Button> followButton_;
  std::shared_ptr<ui::View> lineView_;
};

class KWLFollowerSelectTableDelegate {
 public:
  virtual ~KWLFollowerSelectTableDelegate() = default;
  virtual void followerSelectTableScroll() = 0;
  virtual void followerSelectTableSelectUser(const std::vector<std::shared_ptr<KWLSelectUser>>& selected) = 0;
};

class KWLFollowerSelectTableView : public ui::TableView,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
 public:
  static std::shared_ptr<KWLFollowerSelectTableView> create(const ui::Rect& frame);
  explicit KWLFollowerSelectTableView(const ui::Rect& frame);

  void loadPeopleData(const std::optional<std::string>& next);
  void loadSearchData(const std::optional<std::string>& next, const std::string& key);
  void searchFollowers(const std::string& text);
  std::vector<std::shared_ptr<KWLUser>> getSelectedUsers() const;
  bool isRemoverUser(const KWLUser& user) const;
  bool isSelectedUser(const KWLUser& user) const;

  void setRemoverArray(std::optional<std::vector<std::int64_t>> ids) { removerArray_ = std::move(ids); }
  void setFollowerSelectDelegate(std::weak_ptr<KWLFollowerSelectTableDelegate> d) { delegate_ = std::move(d); }

  const std::vector<std::shared_ptr<KWLSelectUser>>& peopleArray() const { return peopleArray_; }
  const std::vector<std::shared_ptr<KWLSelectUser>>& searchArray() const { return searchArray_; }
  const std::vector<std::shared_ptr<KWLSelectUser>>& selectedArray() const { return selectedArray_; }
  const std::vector<std::shared_ptr<KWLSelectUser>>& shownArray() const { return isSearch_ ? searchArray_ : peopleArray_; }
  bool isSearch() const { return isSearch_; }
  bool isLoading() const { return isLoading_; }
  ui::View& backView() { return *backView_; }

  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  void didSelectRow(ui::TableView& table, ui::IndexPath path) override;
  void didHighlightRow(ui::TableView& table, ui::IndexPath path) override;
  void didUnhighlightRow(ui::TableView& table, ui::IndexPath path) override;
  void scrollViewDidScroll(ui::ScrollView&) override;
  void scrollViewWillBeginDragging(ui::ScrollView&) override;
  void layoutSubviews() override;

 private:
  void removeUser(const foundation::Notification& n);
  std::shared_ptr<KWLSelectUser> rowFor(std::shared_ptr<KWLUser> user, bool member) const;

  std::vector<std::shared_ptr<KWLSelectUser>> peopleArray_;
  std::vector<std::shared_ptr<KWLSelectUser>> searchArray_;
  std::vector<std::shared_ptr<KWLSelectUser>> selectedArray_;
  std::optional<std::vector<std::int64_t>> removerArray_;
  bool isSearch_ = false;
  bool isLoading_ = false;
  std::string searchStr_;
  std::optional<std::string> nextURL_;
  std::optional<std::string> nextSearchURL_;
  // Each request's number; a reply to an older one is dropped.
  std::uint64_t generation_ = 0;
  std::shared_ptr<ui::View> backView_;
  std::shared_ptr<ui::ImageView> backImage_;
  std::shared_ptr<ui::Label> backLabel_;
  std::weak_ptr<KWLFollowerSelectTableDelegate> delegate_;
  foundation::Observer removeObserver_;
};
