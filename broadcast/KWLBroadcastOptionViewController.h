#pragma once
// The pre-broadcast options over the camera preview: the title and the start and close
// buttons. The start button turns "开始直播" and enabled once the stream publishes (state
// 4); a tap that passes the title check disables it until the live screen reports the
// outcome, so repeated taps never start twice. Close sends on the view model's dismiss
// subject. Main queue only.
#include <functional>
#include <memory>
#include <string>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/Value.h"
#include "platform/rx/Disposable.h"

class KWLBroadcastOptionViewControllerDelegate;
class KWLBroadcastViewModel;
class KWLStartBroadcastView;

class KWLBroadcastOptionViewController : public KWLBaseViewController {
 public:
  explicit KWLBroadcastOptionViewController(std::shared_ptr<KWLBroadcastViewModel> viewModel);
  ~KWLBroadcastOptionViewController() override;

  void setDelegate(std::weak_ptr<KWLBroadcastOptionViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::shared_ptr<KWLStartBroadcastView>& startView() const { return startView_; }
  unsigned shareType() const { return shareType_; }

  void viewDidLoad() override;
  void bottomViewTopButtonClicked(int type, bool selected);
  // True (after showing "直播标题需要4-20个字") when the title is not acceptable: trimmed,
  // a "#topic " prefix not counted, 0 or 4-20 UTF-16 units pass.
  bool showMsgWhenOptionIsInvalid();
  static bool titleIsAcceptable(const std::string& title);
  foundation::Value startBroadcastParameters();
  // The live screen's answer to a start: a failure enables the start button again.
  void startDidFail();
  // Fades out, leaves the parent and runs `completion`.
  void hideOptionViewControllerCompletion(std::function<void()> completion);

 private:
  std::shared_ptr<KWLBroadcastViewModel> viewModel_;
  std::weak_ptr<KWLBroadcastOptionViewControllerDelegate> delegate_;
  std::shared_ptr<KWLStartBroadcastView> startView_;
  unsigned shareType_ = 1;
  bool locationEnabled_ = true;
  rx::DisposablePtr stateSubscription_;
};
