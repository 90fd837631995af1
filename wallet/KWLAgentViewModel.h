#pragma once
// The list model of an agent's team ("getMyBroadcasters"): the Tai-note total, the current
// members ("团队成员") in the server's order and the former ones ("已解除的成员"), as
// sections of row models. Removing a member asks the server ("removeBroadcaster"); the
// row leaves the list only when the server agrees, and a refusal comes back as its text,
// so a removal is never shown as done when it was not. Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "wallet/KWLAgentCellViewModel.h"

class KWLUser;

class KWLAgentViewModel : public std::enable_shared_from_this<KWLAgentViewModel> {
 public:
  using Reloaded = std::function<void(bool ok)>;

  // Sends the one load; `reloaded` runs after it with its outcome.
  void load(Reloaded reloaded);
  std::optional<double> totalStationNotes() const { return total_; }
  long numberOfSections() const { return static_cast<long>(sections_.size()); }
  long numberOfagentCellViewModelsWithSection(long section) const;
  const std::shared_ptr<KWLAgentCellViewModel>& agentCellViewModelAtIndexPath(ui::IndexPath path) const;
  // The place shown from the fourth member on: index + 1.
  static std::string titleForRank(long index) { return std::to_string(index + 1); }
  const std::vector<std::string>& titleArray() const { return titles_; }
  bool showBlankView() const { return sections_.empty(); }
  // Asks the server to relieve the member of that row; `done` learns the outcome (the
  // server's error text on failure) after the row left the list or stayed.
  void deleteItemByIndexPath(ui::IndexPath path, std::function<void(bool ok, const std::string& error)> done);

 private:
  void rebuild();
  std::optional<double> total_;
  using Rows = std::vector<std::shared_ptr<KWLAgentCellViewModel>>;
  Rows team_, former_;
  std::vector<Rows*> sections_;
  std::vector<std::string> titles_;
};
