#pragma once
// A self-contained paged table of users shown as profile-card rows. Its owner describes the
// list: "path" (the first page's server path), "parameters" (sent with every page) and
// "tip" (the empty-state text); later pages come from each reply's meta.next_url. It offers
// an optional pull-to-refresh header and a load-more footer; in blacklist mode the follow
// buttons are hidden and a row is swiped to unblock its user. A tap opens the user's
// profile card, or the player for a user who is live.
//
// Each load carries a generation: a refresh supersedes the loads before it, so a page that
// arrives after a newer refresh is dropped rather than appended to fresh rows. An unblock
// removes its row only once the server accepted it; a refusal keeps the row and goes to the
// error block. Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"

class KWLUser;
class KWLEmptyView;

namespace net {
class HttpError;
}

class KWLFollowerTableView : public ui::TableView {
 public:
  using ErrorBlock = std::function<void(const std::string& message)>;
  static constexpr const char* kCellIdentifier = "PeopleTableViewCell";

  KWLFollowerTableView(const ui::Rect& frame, ui::TableViewStyle style, bool refresh,
                       const foundation::Value& dictionary, ErrorBlock errorBlock);
  KWLFollowerTableView(const ui::Rect& frame, ui::TableViewStyle style);
  ~KWLFollowerTableView() override;

  // Builds the header, footer and observers; call once after making the table in a shared_ptr.
  static std::shared_ptr<KWLFollowerTableView> make(const ui::Rect& frame, bool refresh,
                                                    const foundation::Value& dictionary, ErrorBlock errorBlock);

  // The list description: {"path", "parameters", "tip"}.
  const foundation::Value& dictionary() const { return *dictionary_; }
  void setDictionary(const foundation::Value& dictionary);
  const std::vector<std::shared_ptr<KWLUser>>& peopleArray() const { return peopleArray_; }
  const std::optional<std::string>& nextURL() const { return nextURL_; }
  bool isLoading() const { return loading_ > 0; }
  bool isBlockView() const { return isBlockView_; }
  void setIsBlockView(bool block) { isBlockView_ = block; }
  bool isAutorotate() const { return isAutorotate_; }
  KWLEmptyView& emptyView() { return *emptyView_; }
  // A view of the table's bounds showing the "bg-pattern" image, made on first use.
  const std::shared_ptr<ui::View>& defaultBackgroundView();

  // nullopt: the first page, replacing the rows; a URL: that page, appended.
  void loadPeopleData(const std::optional<std::string>& nextURL);
  void clearData();
  // Unblocks the user of the row; the row leaves when the server accepted.
  void unblockUser(std::int64_t userID);

 private:
  class Source;
  void setupOnce();
  void applyPage(const foundation::Value& reply, bool append);
  void selectUser(const std::shared_ptr<KWLUser>& user);

  std::shared_ptr<const foundation::Value> dictionary_;
  ErrorBlock errorBlock_;
  bool refresh_ = false;
  bool isBlockView_ = false;
  bool isAutorotate_ = false;
  int loading_ = 0;
  std::uint64_t generation_ = 0;
  std::vector<std::shared_ptr<KWLUser>> peopleArray_;
  std::optional<std::string> nextURL_;
  std::shared_ptr<KWLEmptyView> emptyView_;
  std::shared_ptr<ui::View> defaultBackgroundView_;
  std::shared_ptr<Source> source_;
  foundation::Observer rotateObserver_;
};
