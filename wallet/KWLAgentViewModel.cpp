/*
 * Turns one server reply into two lists of row models and publishes the non-empty ones as table
 * sections. The section list holds pointers to the two member vectors, so erasing a row from a
 * vector shows through it without a rebuild. Callbacks hold the model weakly and drop replies that
 * arrive after its end, which requires the model to be owned by a shared_ptr.
 */
#include "wallet/KWLAgentViewModel.h"

#include "app/core/KWLUser+KWLAdditions.h"
#include "app/core/KWLUtility.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/wallet/KWLAgencyRelation.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"

namespace {

// One row model per user; current members get their medal (the first three) or place.
std::vector<std::shared_ptr<KWLAgentCellViewModel>> rowsOf(const foundation::Value* list, bool former) {
  std::vector<std::shared_ptr<KWLAgentCellViewModel>> rows;
  // A missing or non-array list counts as empty, and its section is then left out.
  if (!list || !list->is_array()) return rows;
  for (const auto& user : KWLBaseModel::objectArrayWithKeyValuesArray<KWLUser>(*list)) {
    if (!user) continue;
    auto row = std::make_shared<KWLAgentCellViewModel>(user);
    row->setAttributedEarning(former ? attribuedContributionlefited(*user) : attribuedContribution(*user));
    row->setIsShowCoverView(former);
    if (!former) {
      // The place is the number of rows built so far, so a skipped null entry uses none up. Rows 0
      // to 2 get an image; the fourth row has index 3 and the title "4".
      const long index = static_cast<long>(rows.size());
      if (index < 3) {
        row->setRankingImage(kwl_imageForRank(index));
      } else {
        row->setRankingTitle(KWLAgentViewModel::titleForRank(index));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

void KWLAgentViewModel::load(Reloaded reloaded) {
  std::weak_ptr<KWLAgentViewModel> weak = weak_from_this();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/getMyBroadcasters", nullptr,
      [weak, reloaded](const foundation::Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        self->total_ = foundation::numberAt(reply, "data.total_station_notes");
        self->team_ = rowsOf(foundation::findPath(reply, "data.accepted_broadcasters"), false);
        self->former_ = rowsOf(foundation::findPath(reply, "data.relieved_broadcasters"), true);
        // Must follow both assignments, because it decides by emptiness which sections exist.
        self->rebuild();
        if (reloaded) reloaded(true);
      },
      [weak, reloaded](const net::HttpError&) {
        if (weak.lock() && reloaded) reloaded(false);
      });
}

// Sections and titles are filled in step, so one index serves both. With no current members the
// former ones become section 0.
void KWLAgentViewModel::rebuild() {
  sections_.clear();
  titles_.clear();
  if (!team_.empty()) {
    sections_.push_back(&team_);
    titles_.push_back(KWLLocalizedString("团队成员"));
  }
  if (!former_.empty()) {
    sections_.push_back(&former_);
    titles_.push_back(KWLLocalizedString("已解除的成员"));
  }
}

long KWLAgentViewModel::numberOfagentCellViewModelsWithSection(long section) const {
  return section >= 0 && section < numberOfSections() ? static_cast<long>(sections_[std::size_t(section)]->size()) : 0;
}

const std::shared_ptr<KWLAgentCellViewModel>& KWLAgentViewModel::agentCellViewModelAtIndexPath(ui::IndexPath path) const {
  // Both lookups are checked and throw std::out_of_range on a bad path. The returned reference
  // lasts only until the list next changes.
  return sections_.at(std::size_t(path.section))->at(std::size_t(path.row));
}

void KWLAgentViewModel::deleteItemByIndexPath(ui::IndexPath path, std::function<void(bool, const std::string&)> done) {
  // Compares the section's pointer with the current members' list, since section 0 can also hold
  // the former ones. Any other path returns without a request and without calling done.
  if (path.section < 0 || path.section >= numberOfSections() || sections_[std::size_t(path.section)] != &team_ ||
      path.row < 0 || path.row >= static_cast<long>(team_.size())) {
    return;
  }
  // The user is kept instead of the row number, which may be out of date when the reply arrives.
  const auto user = team_[std::size_t(path.row)]->user();
  std::weak_ptr<KWLAgentViewModel> weak = weak_from_this();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/removeBroadcaster", foundation::Value{{"user_id", user->userID().value_or(0)}},
      [weak, user, done](const foundation::Value&) {
        auto self = weak.lock();
        if (!self) return;
        // The row of that user, wherever it is now; the emptied section stays.
        for (auto it = self->team_.begin(); it != self->team_.end(); ++it) {
          if ((*it)->user() == user) {
            self->team_.erase(it);
            // The erase invalidates the iterator, so the loop must stop here.
            break;
          }
        }
        if (done) done(true, "");
      },
      [weak, done](const net::HttpError& error) {
        if (weak.lock() && done) done(false, KWLNetworkingManager::errorMessage(error));
      });
}
