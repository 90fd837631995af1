#pragma once
// A self-contained table of the users of one paged server list, shown as friend rows. The
// owner describes the list as for the follower table ({"path", "parameters", "tip"}); the
// next page loads by itself when the list is scrolled to within 40 points of its end, one
// request at a time, and an optional pull-to-refresh reloads the first page. A refresh
// supersedes the loads before it, so a page that arrives after it is dropped. With no rows
// the empty view shows the list's tip, or "请检查网络连接" after a failed load. A tap opens
// the user's card, or the player for a user who is live. Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"

class KWLUser;
class KWLEmptyView;

class KWLUserTableView : public ui::TableView {
 public:
  static constexpr const char* kCellIdentifier = "PeopleTableViewCell";
  static constexpr double kPagingDistance = 40;

  KWLUserTableView(const ui::Rect& frame, ui::TableViewStyle style, bool refresh, const foundation::Value& dictionary);
  ~KWLUserTableView() override;
  static std::shared_ptr<KWLUserTableView> make(const ui::Rect& frame, bool refresh, const foundation::Value& dictionary);

  const std::vector<std::shared_ptr<KWLUser>>& peopleArray() const { return peopleArray_; }
  const std::optional<std::string>& nextURL() const { return nextURL_; }
  bool isLoading() const { return loading_ > 0; }
  KWLEmptyView& emptyView() { return *emptyView_; }
  // A view of the table's bounds showing the "bg-pattern" image, made on first use.
  const std::shared_ptr<ui::View>& defaultBackgroundView();

  void loadPeopleData(const std::optional<std::string>& nextURL);
  // Starts the next page when the list is scrolled near its end and nothing loads.
  void pageIfNearEnd();

 private:
  class Source;
  void setupOnce();
  void applyPage(const foundation::Value& reply, bool append);

  std::shared_ptr<const foundation::Value> dictionary_;
  bool refresh_ = false;
  int loading_ = 0;
  std::uint64_t generation_ = 0;
  std::vector<std::shared_ptr<KWLUser>> peopleArray_;
  std::optional<std::string> nextURL_;
  std::shared_ptr<KWLEmptyView> emptyView_;
  std::shared_ptr<ui::View> defaultBackgroundView_;
  std::shared_ptr<Source> source_;
};
