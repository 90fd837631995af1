#pragma once
// The pre-broadcast options over the camera preview, root of a navigation controller of
// its own: the start panel with the title, the camera, location, share and GoPro options,
// the chat groups (pushed chooser) and the start and close buttons. The start button turns
// "开始直播" and enabled once the stream publishes (state 4); a tap that passes the title
// check disables it until the live screen reports the outcome, so repeated taps never
// start twice, and hands the start parameters and the share type to the delegate. Close
// sends on the view model's dismiss subject. On the first opening it asks once whether
// precious-gift screenshots may be saved. Main queue only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "models/settings/KWLLocation.h"
#include "platform/foundation/Value.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/AlertView.h"

class KWLBroadcastOptionViewControllerDelegate;
class KWLBroadcastViewModel;
class KWLChatGroup;
class KWLStartBroadcastView;

// User-defaults keys of the photo question.
inline constexpr const char* kIsNotFirstRecordBroadcastKey = "isNotFirstRecordBroadcast";

class KWLBroadcastOptionViewController : public KWLBaseViewController, public ui::AlertViewDelegate {
 public:
  explicit KWLBroadcastOptionViewController(std::shared_ptr<KWLBroadcastViewModel> viewModel);
  ~KWLBroadcastOptionViewController() override;

  void setDelegate(std::weak_ptr<KWLBroadcastOptionViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::shared_ptr<KWLStartBroadcastView>& startView() const { return startView_; }
  unsigned shareType() const { return shareType_; }
  bool locationEnabled() const { return locationEnabled_; }
  const std::optional<KWLLocation>& locationResult() const { return locationResult_; }
  // The chat groups chosen for the broadcast; never part of the start parameters.
  const std::vector<std::shared_ptr<KWLChatGroup>>& chatGroupArray() const { return chatGroups_; }
  void setChatGroupArray(std::vector<std::shared_ptr<KWLChatGroup>> groups) { chatGroups_ = std::move(groups); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // The first appearance asks the photo question (once per installation).
  void viewDidAppear(bool animated) override;
  void bottomViewTopButtonClicked(int type, bool selected);
  void frontCameraUISelected(bool selected);
  // True (after showing "直播标题需要4-20个字") when the title is not acceptable: trimmed,
  // a "#topic " prefix not counted, 0 or 4-20 UTF-16 units pass.
  bool showMsgWhenOptionIsInvalid();
  static bool titleIsAcceptable(const std::string& title);
  foundation::Value startBroadcastParameters();
  // Pushes the chat-group chooser; its answer replaces the chat groups.
  void selectGroup();
  // The live screen's answer to a start: a failure enables the start button again.
  void startDidFail();
  // Fades out the navigation controller's view, leaves the parent and runs `completion`.
  void hideOptionViewControllerCompletion(std::function<void()> completion);
  // How to allow the photo library ("如何启用或关闭照片"); its "去设置" opens this app's
  // page of the system settings.
  void tipAlert();
  void clickedButtonAtIndex(ui::AlertView& alert, long index) override;

 private:
  void bindViewModel();
  void showGiftAutoScreenShotsTip();

  std::shared_ptr<KWLBroadcastViewModel> viewModel_;
  std::weak_ptr<KWLBroadcastOptionViewControllerDelegate> delegate_;
  std::shared_ptr<KWLStartBroadcastView> startView_;
  std::vector<std::shared_ptr<KWLChatGroup>> chatGroups_;
  unsigned shareType_ = 1;
  bool locationEnabled_ = true;
  bool photoQuestionPending_ = false;
  std::optional<KWLLocation> locationResult_;
  rx::CompositeDisposable bindings_;
};
