#pragma once
// Fills the action-sheet share view with the share networks (Weibo and WeChat friends in
// Simplified Chinese, Facebook and Twitter otherwise, then Moments) and reports the chosen
// share type to its delegate. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "sharing/KWLActivityView.h"
#include "sharing/KWLShareType.h"

class KWLShareActivityView;

class KWLShareActivityViewDelegate {
 public:
  virtual ~KWLShareActivityViewDelegate() = default;
  virtual void sharePlatformWithType(KWLShareType) {}
  virtual void shareActivityViewCancel(KWLShareActivityView&) {}
  virtual void shareActivityViewClickedButtonAtIndex(KWLShareActivityView&, long) {}
  virtual void shareActivityViewDidHide(KWLShareActivityView&) {}
};

class KWLShareActivityView : public KWLActivityViewDelegate, public std::enable_shared_from_this<KWLShareActivityView> {
 public:
  void setShareViewDelegate(std::weak_ptr<KWLShareActivityViewDelegate> d) { shareViewDelegate_ = std::move(d); }
  // Builds the sheet on the first call and shows it on every call.
  void shareWithTitle(const std::string& title, const std::optional<std::string>& additionTitle);
  void kwl_sharePlatformWithType(KWLShareType type);
  const std::shared_ptr<KWLActivityView>& activityView() const { return activityView_; }

  void activityViewCancel(KWLActivityView&) override;
  void activityViewClickedButtonAtIndex(KWLActivityView&, long index) override;
  void activityViewDidHide(KWLActivityView&) override;

 private:
  std::shared_ptr<KWLActivityView> activityView_;
  std::weak_ptr<KWLShareActivityViewDelegate> shareViewDelegate_;
};
