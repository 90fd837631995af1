#pragma once
// The lives of one label: "/api/v4/getBroadcastsByUserTag" with the label's id, page by
// page. A page brings the label (replacing the held one when present), its live broadcasts
// (one section each, replacing the live sections held when the page has any) and its
// broadcasters who are not live (appended to the offline section). The list's sections
// are rebuilt from what is held, so the sections shown and their kinds always agree. A
// failed refresh keeps the shown list and its next page. The offline broadcasters are
// ranked-user rows with their follow button; a follow change the profile card reports
// reaches the matching row. Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/rx/Command.h"
#include "platform/rx/Subject.h"
#include "platform/rx/ViewModel.h"
#include "network/KWLNetworkingManager+Broadcast.h"

class KWLLiveCardCellViewModel;
class KWLRankCellViewModel;
class KWLTag;
class KWLUser;

inline constexpr const char* KWLLabelNetworkErrorDomain = "com.qtx.qtx.labelNetwork";

struct KWLLabelSection {
  enum class Kind { unknown = 0, live, offline };
  Kind kind = Kind::unknown;
  std::shared_ptr<KWLLiveCardCellViewModel> live;  // kind live
  std::vector<std::shared_ptr<KWLRankCellViewModel>> users;  // kind offline
};

class KWLLiveLabelViewModel : public rx::ViewModel, public std::enable_shared_from_this<KWLLiveLabelViewModel> {
 public:
  static std::shared_ptr<KWLLiveLabelViewModel> create(std::shared_ptr<KWLTag> tag);

  void fetchLivesRefresh(bool refresh);
  // Copies a changed follow state into the matching offline broadcaster; a reload when one matched.
  void updateUser(const std::shared_ptr<KWLUser>& user);

  const std::shared_ptr<KWLTag>& tag() const { return tag_; }
  const std::vector<KWLLabelSection>& dataSourceArray() const { return sections_; }
  long numberOfSections() const { return static_cast<long>(sections_.size()); }
  // One row in a live section, one per broadcaster in the offline one; 0 outside the list.
  long numberOfRowsInSection(long section) const;
  // Whether `section` shows a live broadcast, taken from the section itself.
  bool isBroadcastInSection(long section) const;
  // 58 above a live section (the broadcaster's header), 36 above any other.
  double heightForHeaderInSection(long section) const { return isBroadcastInSection(section) ? 58 : 36; }
  const std::optional<std::string>& nextURLPath() const { return nextURLPath_; }
  bool loadFinish() const { return loadFinish_.get(); }
  rx::Signal<bool> loadFinishSignal() const { return loadFinish_.signal(); }
  // A value after every page (true) or failure (false).
  rx::Signal<bool> labelSubject() const { return labelSubject_.signal(); }

 private:
  explicit KWLLiveLabelViewModel(std::shared_ptr<KWLTag> tag);
  void apply(bool refresh, const KWLLabelFeedPage& page);
  void rebuild();

  std::shared_ptr<KWLTag> tag_;
  std::optional<std::string> nextURLPath_;
  std::vector<std::shared_ptr<KWLLiveCardCellViewModel>> broadcastSectionArray_;
  std::vector<std::shared_ptr<KWLRankCellViewModel>> userArray_;
  std::vector<KWLLabelSection> sections_;
  rx::Property<bool> loadFinish_{false};
  rx::Subject<bool> labelSubject_{"liveLabelViewModelReloadSubjectIdentifier"};
  std::uint64_t generation_ = 0;
  std::unique_ptr<rx::Command<bool, KWLLabelFeedPage>> fetchLivesCommand_;
  std::vector<foundation::Observer> observers_;
};
