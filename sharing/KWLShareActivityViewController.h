#pragma once
// The share sheet that every share button opens: a transparent screen presented over the
// current one with a dimming cover, a share panel at the bottom (by edition and kind) and a
// tap area above the panel that cancels. Kind 0 shares a broadcast (followers or a network;
// a completed network share is reported to the server with its target, once, under an
// identifier of the share's own); kind 1 shares a
// set of share texts (networks only, nothing reported). The panel hides as soon as a share
// starts; the sheet dismisses itself when the share ends or on a tap above the panel.
// A late answer after the sheet is gone still reports a completed broadcast share (the
// share happened) but shows nothing. Main thread only.
#include <memory>

#include "app/ui/KWLBaseViewController.h"
#include "sharing/KWLShareType.h"

class KWLBroadcast;
class KWLShareKvs;
class KWLSharePanel;
namespace ui {
class Button;
}

class KWLShareActivityViewController : public KWLBaseViewController {
 public:
  enum ViewType : long { Broadcast = 0, ShareTexts = 1 };

  static std::shared_ptr<KWLShareActivityViewController> showInViewController(
      const std::shared_ptr<ui::ViewController>& viewController, const std::shared_ptr<KWLShareKvs>& shareKvs);
  static std::shared_ptr<KWLShareActivityViewController> showInViewController(
      const std::shared_ptr<ui::ViewController>& viewController, const std::shared_ptr<KWLBroadcast>& broadcast);
  // No effect (an open sheet stays).
  static void hideShareViewControllerView() {}

  KWLShareActivityViewController(const std::shared_ptr<ui::ViewController>& superViewController,
                                 std::shared_ptr<KWLShareKvs> shareKvs, std::shared_ptr<KWLBroadcast> broadcast,
                                 long shareViewType);

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  bool shouldAutorotate() const override { return supportLandscape_; }
  ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;

  void shareWithType(KWLShareType type);
  void shareToFans();
  void shareCallback();
  void hideShareView();
  void dismissDelay(long seconds);
  // The presentation's completion: fades the cover in, and closes a sheet whose share
  // already ended.
  void didPresent();

  long shareViewType() const { return shareViewType_; }
  KWLShareType shareType() const { return shareType_; }
  bool supportLandscape() const { return supportLandscape_; }
  void setSupportLandscape(bool support) { supportLandscape_ = support; }
  const std::shared_ptr<KWLSharePanel>& currentShareView() const { return currentShareView_; }
  const std::shared_ptr<ui::View>& coverView();
  const std::shared_ptr<ui::Button>& dismissButton();

 private:
  void setupShareActivityView();
  std::shared_ptr<ui::ViewController> parent() const { return parentVC_.lock(); }

  long shareViewType_;
  std::shared_ptr<KWLBroadcast> broadcast_;
  std::shared_ptr<KWLShareKvs> shareKvs_;
  KWLShareType shareType_ = 0;
  std::weak_ptr<ui::ViewController> parentVC_;
  bool supportLandscape_ = false;
  bool setUp_ = false;
  bool presented_ = false, dismissWhenPresented_ = false, dismissing_ = false;
  std::shared_ptr<KWLSharePanel> currentShareView_;
  std::shared_ptr<ui::View> coverView_;
  std::shared_ptr<ui::Button> dismissButton_;
};
