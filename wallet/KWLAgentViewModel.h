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

class KWLUser;

// The texts of one team row.
struct KWLAgentCellViewModel {
  std::shared_ptr<KWLUser> user;
  std::string name;
  std::string earning;      // "主播台券 N"
  std::string stationLine;  // "台号 …", empty without a slug
  std::string bio;
  bool former = false;
};

class KWLAgentViewModel : public std::enable_shared_from_this<KWLAgentViewModel> {
 public:
  using Reloaded = std::function<void(bool ok)>;

  // Sends the one load; `reloaded` runs after it with its outcome.
  void load(Reloaded reloaded);
  std::optional<double> totalStationNotes() const { return total_; }
  long numberOfSections() const { return static_cast<long>(sections_.size()); }
  long numberOfagentCellViewModelsWithSection(long section) const;
  const KWLAgentCellViewModel& agentCellViewModelAtIndexPath(ui::IndexPath path) const;
  const std::vector<std::string>& titleArray() const { return titles_; }
  bool showBlankView() const { return sections_.empty(); }
  // Asks the server to relieve the member of that row; `done` learns the outcome (the
  // server's error text on failure) after the row left the list or stayed.
  void deleteItemByIndexPath(ui::IndexPath path, std::function<void(bool ok, const std::string& error)> done);

 private:
  void rebuild();
  std::optional<double> total_;
  std::vector<KWLAgentCellViewModel> team_, former_;
  std::vector<std::vector<KWLAgentCellViewModel>*> sections_;
  std::vector<std::string> titles_;
};
