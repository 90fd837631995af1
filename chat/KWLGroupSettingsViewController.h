#pragma once
// "群设置": a group's name, owner, message-alert switch and member count. The owner of an
// ordinary group renames it and adds members (through the follower picker); anyone opens
// the member list and the owner's card; the last row leaves the group, or, for its owner,
// dissolves it. The group is read from the server when the screen is made, each time it shows
// again (back from the member list, the picker or a card) and when the group changed
// (KWLChatGroupSettingUpdateNotification); the conversation's stored group data follows the
// reply. Leaving or dissolving shows the
// outcome the server gave: on success the lists drop the group
// (KWLChatRemoveGroupFromYunbaNotification), on failure the error shows and the group stays.
// The message switch shows what the server kept: a read that crossed a change of the switch
// does not put the switch, the stored flag or the group's pushes back.
// Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"

class KWLConversationModel;
class KWLUser;
namespace ui {
class ActivityIndicator;
}

class KWLGroupSettingsViewController : public KWLBaseViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::AlertViewDelegate {
 public:
  explicit KWLGroupSettingsViewController(std::shared_ptr<KWLConversationModel> model);
  ~KWLGroupSettingsViewController() override;
  // Makes the screen and starts the group read.
  static std::shared_ptr<KWLGroupSettingsViewController> create(std::shared_ptr<KWLConversationModel> model);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  void fetchGroupInfo();
  void addUsers(const std::vector<std::shared_ptr<KWLUser>>& users);
  void updateGroupnameWith(const std::string& name);
  void activityAnimation(bool busy);
  void showTopError(const std::string& text);

  bool isOwner() const { return isOwner_; }
  const std::string& ownerName() const { return ownerName_; }
  const std::shared_ptr<KWLConversationModel>& conversationModel() const { return model_; }
  ui::TableView& tableView() { return *table_; }
  const std::shared_ptr<ui::AlertView>& leaveSheet() const { return leaveSheet_; }
  bool busy() const { return busy_; }

  long numberOfSections(ui::TableView&) override { return 4; }
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 44.0; }
  std::optional<double> heightForHeader(ui::TableView&, long) override { return 20.0; }
  std::shared_ptr<ui::View> viewForHeader(ui::TableView&, long section) override;
  std::optional<double> heightForFooter(ui::TableView&, long section) override;
  std::shared_ptr<ui::View> viewForFooter(ui::TableView&, long section) override;
  void didHighlightRow(ui::TableView& table, ui::IndexPath path) override;
  void didUnhighlightRow(ui::TableView& table, ui::IndexPath path) override;
  void didSelectRow(ui::TableView& table, ui::IndexPath path) override;
  void clickedButtonAtIndex(ui::AlertView& alert, long index) override;

 private:
  bool canManage() const;
  void showOwner();
  void showLeaveSheet();
  void leave();

  std::shared_ptr<KWLConversationModel> model_;
  bool isOwner_ = false;
  bool busy_ = false;
  bool shownOnce_ = false;
  std::string ownerName_;
  std::shared_ptr<ui::TableView> table_;
  std::shared_ptr<ui::View> emptyView_;
  std::shared_ptr<ui::ActivityIndicator> activity_;
  std::shared_ptr<ui::AlertView> leaveSheet_;
  foundation::Observer updateObserver_;
  // Message-switch changes sent so far: a group read sent before the latest one leaves the
  // no-disturb value alone, since the server may have answered it before the change.
  std::uint64_t noDisturbChanges_ = 0;
};
