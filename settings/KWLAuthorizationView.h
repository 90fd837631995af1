#pragma once
// The permission panel: a card that slides up into the middle of the screen over the
// dimmed key window, with one button per permission it explains. Panel type 1: the
// notification card (notifications, location); 2: the contacts card (contacts); any other
// (callers pass 4): the device card (camera, microphone, location). The panel hides itself
// when its card's permissions are complete; the user closes it with the close button, a tap
// outside the card, or by pulling the card down more than 64 points. The user defaults
// "KWLDidShowAuthorizationView" and "KWLDidShowAuthorizationViewType" follow the panel.
// One shared panel; its cards are built once. Main queue.
#include <functional>
#include <memory>

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "settings/KWLAuthorizationButtonView.h"

inline constexpr const char* KWLDidShowAuthorizationViewKey = "KWLDidShowAuthorizationView";
inline constexpr const char* KWLDidShowAuthorizationViewTypeKey = "KWLDidShowAuthorizationViewType";

namespace ui {
class Button;
class Label;
}

class KWLAuthorizationView : public ui::View,
                             public ui::ScrollViewDelegate,
                             public KWLAuthorizationViewDelegate {
 public:
  static constexpr double kCardWidth = 262;
  static constexpr double kPullToClose = 64;
  static std::shared_ptr<KWLAuthorizationView> shareInstance();

  static void setWillShowAuthorizationView(bool show);
  static void setShowAuthorizationViewType(unsigned long type);
  static bool checkWillShowAuthorizationView();
  // True when a permission of the type is missing: 1 notifications, 2 contacts, 3 location,
  // any other type camera or microphone, or both granted and location missing.
  static bool checkAuthorizationInfo(long type);
  // Public (0) or group (1) broadcasts with camera and microphone granted.
  static bool checkAuthorizationBroadcastWithType(unsigned long broadcastType);
  static bool isRegisteredNotification();
  static bool isAuthorizationVideo();
  static bool isAuthorizationAudio();
  static bool isAuthorizationLocation();
  static bool isAuthorizationAddressBook();
  static void showAuthorizationViewWithType(long type, std::function<void()> completion);
  static void hideAuthorizationViewCompletion(std::function<void()> completion);
  static bool isShowing();

  KWLAuthorizationView();
  long type() const { return type_; }
  // The kinds the shown card lists as missing, after the last refresh.
  int missingCount() const { return missing_; }
  // The card of the current type, and its button of a permission kind (null when absent).
  ui::View* card() const { return card_.get(); }
  KWLAuthorizationButtonView* buttonOfKind(unsigned long kind) const;
  ui::ScrollView* animationScrollView() const { return scroll_.get(); }

  void showAuthorizationView(long type, std::function<void()> completion);
  void hideAuthorizationView(std::function<void()> completion);
  void closeButtonAction() { hideView(); }

  // KWLAuthorizationViewDelegate
  void updateAuthorizationState() override;
  void hideView() override { hideAuthorizationView(nullptr); }
  void authorizationViewButtonClicked(KWLAuthorizationButtonView&) override {}
  void authorizationGranted(unsigned long kind) override;
  // ScrollViewDelegate
  void scrollViewDidEndDragging(ui::ScrollView& scroll, bool decelerate) override;

 private:
  std::shared_ptr<ui::View> cardForType(long type);
  std::shared_ptr<ui::View> makeCard(double height, const char* image);
  void addCloseButton(ui::View& card);
  std::shared_ptr<ui::Label> addLabel(ui::View& card, double y, double height, double size, int lines, const std::string& text);
  std::shared_ptr<KWLAuthorizationButtonView> addButton(ui::View& card, double y, unsigned long kind);
  long type_ = 0;
  int missing_ = 0;
  std::shared_ptr<ui::View> notificationCard_, contactsCard_, deviceCard_;
  std::shared_ptr<ui::Label> notificationLocationLabel_;
  std::shared_ptr<ui::View> card_;
  std::shared_ptr<ui::ScrollView> scroll_;
  std::vector<std::shared_ptr<KWLAuthorizationButtonView>> buttons_;
  std::uint64_t generation_ = 0;
};
