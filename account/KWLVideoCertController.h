#pragma once
// The video certificate screen "视频认证": films the user reading the server's texts one
// after another, then offers the recording for upload or to record again. Presented
// modally by the account verification screen and by the record button's gate; after a
// successful upload it closes, and when the gate opened it, the broadcaster screen opens.
// While it exists the tab bar shows no pushed-broadcast banners. Main queue only.
#include <functional>
#include <memory>

#include "app/ui/KWLBaseViewController.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/AlertView.h"

class KWLVideoCertView;
class KWLVideoCertViewModel;
class KWLVideoCertificate;
class KWLVideoCertificateExtra;
class KWLVideoTips;
namespace ui {
class ActivityIndicator;
}

class KWLVideoCertController : public KWLBaseViewController, public ui::AlertViewDelegate {
 public:
  // What the screen asks of the root tab bar, installed by the application shell: turning
  // the pushed-broadcast banner off and on, and opening the broadcaster screen.
  struct TabBarHooks {
    std::function<void(bool enabled)> setEnableBroadcastNotification;
    std::function<void()> showBroadcaster;
  };
  static void setTabBarHooks(TabBarHooks hooks);
  static constexpr long kLeaveAlertTag = 1000;

  KWLVideoCertController();
  ~KWLVideoCertController() override;

  void setVideoCert(std::shared_ptr<KWLVideoCertificate> c) { videoCert_ = std::move(c); }
  void setVideoCertExtra(std::shared_ptr<KWLVideoCertificateExtra> e) { videoCertExtra_ = std::move(e); }
  bool isFromBroadcast() const { return isFromBroadcast_; }
  void setIsFromBroadcast(bool on) { isFromBroadcast_ = on; }

  KWLVideoCertView& certView();
  const std::shared_ptr<KWLVideoCertViewModel>& viewModel() const { return viewModel_; }
  ui::ActivityIndicator& actIndV() { return *actIndV_; }
  const std::vector<std::shared_ptr<KWLVideoTips>>& tipsArray() const { return tipsArray_; }

  void startRecord();
  void showTips();
  void dismissCertView();

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void clickedButtonAtIndex(ui::AlertView& alert, long index) override;

 private:
  void bindViewModel();
  void showUploadAlert();

  std::shared_ptr<KWLVideoCertificate> videoCert_;
  std::shared_ptr<KWLVideoCertificateExtra> videoCertExtra_;
  bool isFromBroadcast_ = false;
  std::shared_ptr<KWLVideoCertView> certView_;
  std::shared_ptr<KWLVideoCertViewModel> viewModel_;
  std::shared_ptr<ui::ActivityIndicator> actIndV_;
  std::vector<std::shared_ptr<KWLVideoTips>> tipsArray_;
  std::vector<rx::ScopedDisposable> bindings_;
  std::shared_ptr<ui::AlertView> uploadAlert_;
};
