#pragma once
// The pop-up profile card: one card for the whole process, a white card 280 points wide
// centred on a dimmed screen, on a layer of its own above the key window (the window host
// draws and touches the key window only). Any screen opens it for a user with one
// of the class methods (a live room adds the broadcast and whether the viewer broadcasts
// it; a chat group its owner and conversation); the card then reads the full user, fills
// its five sections (top bar, user section, counters with the paged lists, sponsor strip,
// bottom bar), drops in, and leaves by the close button, a tap outside, a pull of more than
// 64 points or from another screen. Its actions (follow, live notifications, blacklist,
// ban, group removal, mute, agent items) change the shown KWLUser only after the server
// accepted them.
//
// A read of the user that comes back after the card moved on to another user is dropped,
// and a follow, notification or block tap while one of them is on its way is ignored, so a
// double tap acts once. Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AlertView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "profile/card/KWLProfileCardBottomView.h"
#include "profile/card/KWLProfileCardListView.h"
#include "profile/card/KWLProfileCardSponorView.h"
#include "profile/card/KWLProfileCardTopView.h"
#include "profile/card/KWLProfileCardUserView.h"

class KWLUser;

namespace ui {
class Button;
class TapGestureRecognizer;
class ViewController;
class Window;
}  // namespace ui

// One item of the settings sheet, in sheet order.
struct KWLProfileCardSheetItem {
  enum class Style : unsigned char { Default = 0, Destructive, Cancel };
  std::string title;
  Style style = Style::Default;
  std::function<void()> action;  // empty: the item does nothing
};

class KWLProfileCardView : public ui::View,
                           public ui::ScrollViewDelegate,
                           public KWLProfileCardTopDelegate,
                           public KWLProfileCardUserDelegate,
                           public KWLProfileCardListDelegate,
                           public KWLProfileCardSponorDelegate,
                           public KWLProfileCardBottomDelegate {
 public:
  static constexpr double kCardWidth = 280;
  static constexpr double kPullToDismiss = 64;

  // ---- Class methods: each acts on the single card. The completions are never called.
  static void showProfileCardWithUser(std::shared_ptr<KWLUser> user, std::function<void()> completion);
  static void showProfileCardWithUser(std::shared_ptr<KWLUser> user, std::optional<std::int64_t> broadcastID,
                                      bool isInBroadcast, bool isBroadcastUser, std::function<void()> completion);
  // `shouldOrientation`: the card's window may rotate with the interface.
  static void showProfileCardWithUser(std::shared_ptr<KWLUser> user, bool shouldOrientation,
                                      std::function<void()> completion);
  static void showProfileCardWithUser(std::shared_ptr<KWLUser> user, std::optional<std::int64_t> ownerID,
                                      std::optional<std::int64_t> conversationID, std::function<void()> completion);
  // Slides the card out (also when none shows) and then calls the completion once.
  static void hideProfileCardCompletion(std::function<void()> completion);
  static const std::shared_ptr<KWLProfileCardView>& shareInstance();
  // The card while it shows, else null.
  static std::shared_ptr<KWLProfileCardView> current();
  // True when the viewer may ban the user ("blacklist_user" among its permissions).
  static bool permissionWithUser(const std::shared_ptr<KWLUser>& user);
  static void setupShowSendMessageButtonWithUser(const std::shared_ptr<KWLUser>& user);

  KWLProfileCardView();
  ~KWLProfileCardView() override;

  // ---- Instance.
  void showProfileCardWithUser(const std::shared_ptr<KWLUser>& user);
  // Slides the card out, cleans up, then calls the completion once.
  void hideProfileCard(std::function<void()> completion = {});
  // Takes the card off the screen at once, without the slide.
  void dismiss();
  void extraInfoClear();
  void updateData();
  void setupSomeUI();
  void layoutOrientation();
  static bool isOrientationPortrait();
  void showTabelView();
  void hideTabelView();
  // An open card of the signed-in user shows the new avatar.
  void changeAvatar(const std::optional<std::string>& url);
  void layoutSubviews() override;

  // ---- Actions.
  void followingAction();
  void settingButtonAction();
  // The items the settings sheet offers now, in order (the sheet shows exactly these).
  std::vector<KWLProfileCardSheetItem> settingsSheetItems();
  void blockUser();
  void unBlockUser();
  void blackListUser();
  void broadcastBlockWord();
  void removeUserFromGroup();
  void inviteToAgentTeam();
  void removeFromAgentTeam();
  void terminateAgentRelationship();
  void setupPercentage();
  // How to allow push notifications: on system 8 and later "去设置" opens the app's settings.
  void showAuthorizationRemind();
  // The older dispatcher by action code: 1 block, 2 unblock, 3 remove from the group (with
  // the group's owner and conversation known), 4 ban, 6 invite to the agent's team, 7 remove
  // from it, 8 leave one's agent, 9 mute for 24 hours; any other code does nothing.
  void actionSheetAction(long code);
  // Runs actionSheetAction() with the code of `actionSheetMutArray` at the tapped index.
  void subSubScribeActionSheet(ui::AlertView& sheet);
  std::vector<long>& actionSheetMutArray() { return actionSheetMutArray_; }
  // The ratio prompt's "确定": a number from 0 to 100 is sent; anything else keeps the prompt
  // with a message. Returns whether the text was accepted.
  bool submitPercentage(const std::string& text);

  // ---- State.
  const std::shared_ptr<KWLUser>& user() const { return user_; }
  const std::vector<std::shared_ptr<KWLUser>>& sponsorsArray() const { return sponsorsArray_; }
  const std::optional<std::int64_t>& broadcastID() const { return broadcastID_; }
  bool isInBroadcast() const { return isInBroadCast_; }
  bool isBroadcastUser() const { return isBoradCastUser_; }
  bool isShowSendMessage() const { return isShowSendMessage_; }
  bool isShow() const { return isShow_; }
  bool isShowScrollView() const { return isShowScrollView_; }
  bool isOrientation() const { return isOrientation_; }
  const std::optional<std::int64_t>& chatGroupOwnerID() const { return chatGroupOwnerID_; }
  const std::optional<std::int64_t>& cvsID() const { return cvsID_; }
  const ui::Rect& cardFrame() const { return cardFrame_; }
  // The message button of the bottom bar.
  std::shared_ptr<ui::Button> messageButton() const;
  // The root screen of the card's own window, which presents what the card opens.
  std::shared_ptr<ui::ViewController> rootViewController() const;
  // The user section's station-number button: the share sheet of the card's user.
  std::shared_ptr<ui::Button> domainButton() const;

  // The card's own screen while it shows: its view covers the key window, above everything
  // on it, and it presents every screen the card opens.
  std::shared_ptr<ui::ViewController> overlayViewController() const { return overlayController_; }
  ui::ScrollView& animationScrollView() { return *animationScrollView_; }
  ui::View& cardContainerView() { return *cardContainerView_; }
  ui::View& tapHideView() { return *tapHideView_; }
  KWLProfileCardTopView& topContainerView() { return *topContainerView_; }
  KWLProfileCardUserView& centerContainerView() { return *centerContainerView_; }
  KWLProfileCardListView& buttonContainerView() { return *buttonContainerView_; }
  KWLProfileCardSponorView& sponorContainerView() { return *sponorContainerView_; }
  KWLProfileCardBottomView& followingButtonContainerView() { return *followingButtonContainerView_; }
  // The ratio prompt while it shows, else null.
  const std::shared_ptr<ui::View>& percentagePrompt() const { return percentagePrompt_; }

  // ---- Section delegates.
  void topCloseAction(ui::Button&) override;
  void topSettingAction(ui::Button&) override;
  void topHideTableView() override;
  void cardUserwatchAvatar() override;
  void cardUserWatchLive() override;
  void cardUserDomain() override;
  void cardListShow(bool shown) override;
  void cardSponorListAction() override;
  void cardSponorUserCard(const std::shared_ptr<KWLUser>& sponsor) override;
  void cardBottomFollowingAction(ui::Button&) override;
  void cardBottomSettingAction(ui::Button&) override;
  void cardBottomSendMessageAction(ui::Button&) override;
  void cardBottomNotificationAction(ui::Button&) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

 private:
  struct Context {
    std::optional<std::int64_t> broadcastID;
    bool isInBroadcast = false;
    bool isBroadcastUser = false;
    bool orientation = false;
    std::optional<std::int64_t> ownerID;
    std::optional<std::int64_t> conversationID;
  };
  static void showWith(std::shared_ptr<KWLUser> user, const Context& context);
  void setup();
  void makeWindowIfNeeded();
  void putOverlayOnTop();
  void finishHide(std::function<void()> completion);
  // Reads the shown user (and the sponsors) from the server for this showing.
  void readShownUser();
  // Reads the user again when a read was dropped and no follow, bell or block is pending.
  void readAgainIfIdle();
  static void postDisturbChange(const std::shared_ptr<KWLUser>& user);
  void showTopMessage(const std::string& text, std::optional<double> offsetY = std::nullopt);
  void showMessageAlert(const std::string& message);
  void confirm(const std::string& title, const std::string& message, const std::string& okTitle,
               std::function<void()> action);
  bool isOwnUser() const;

  std::shared_ptr<ui::ViewController> overlayController_;
  std::shared_ptr<ui::ScrollView> animationScrollView_;
  std::shared_ptr<ui::View> cardContainerView_;
  std::shared_ptr<ui::View> tapHideView_;
  std::shared_ptr<KWLProfileCardTopView> topContainerView_;
  std::shared_ptr<KWLProfileCardUserView> centerContainerView_;
  std::shared_ptr<KWLProfileCardListView> buttonContainerView_;
  std::shared_ptr<KWLProfileCardSponorView> sponorContainerView_;
  std::shared_ptr<KWLProfileCardBottomView> followingButtonContainerView_;
  std::shared_ptr<ui::TapGestureRecognizer> cardhideTap_;
  std::shared_ptr<ui::View> percentagePrompt_;
  std::vector<std::shared_ptr<ui::AlertView>> alerts_;

  bool isInBroadCast_ = false;
  bool isBoradCastUser_ = false;
  bool isShowSendMessage_ = false;
  std::optional<std::int64_t> broadcastID_;
  std::optional<std::int64_t> chatGroupOwnerID_;
  std::optional<std::int64_t> cvsID_;
  bool isShowScrollView_ = false;
  bool isShow_ = false;
  bool isOrientation_ = false;
  ui::Rect cardFrame_;
  std::shared_ptr<KWLUser> user_;
  std::vector<std::shared_ptr<KWLUser>> sponsorsArray_;
  std::vector<long> actionSheetMutArray_;
  // Bumped at every showing: a read for an earlier showing is dropped.
  std::uint64_t showGeneration_ = 0;
  bool followPending_ = false;
  bool notificationPending_ = false;
  bool blockPending_ = false;
  // Counts the follows, bells and blocks sent: a read sent before one of them is not shown.
  std::uint64_t actionsStarted_ = 0;
  bool rereadWanted_ = false;
};
