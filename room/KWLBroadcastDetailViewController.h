#pragma once
// The room detail sheet that slides up from the bottom of a live room: the broadcast's
// details and the strip of online viewers, a page at a time from the server. The strip's
// end asks for the next page: the reply's "meta.next_url" when one came, nothing once a
// reply said there is none (the end of the list), and the first page while no reply has come
// yet. One request at a time, and none within 2 s of the last reply. The area above the
// panel calls `backgroundTouched`. A tapped user goes to `showUserCard`, which the room
// screen sets (it opens the profile card). Main queue only; replies to a gone panel are
// dropped.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/KWLBaseViewController.h"
#include "platform/ui/Button.h"

class KWLBroadcast;
class KWLBDBaseView;
class KWLUser;

namespace net {
class Cancellable;
}

class KWLBroadcastDetailViewController : public KWLBaseViewController {
 public:
  static constexpr const char* kViewersPath = "/api/v4/getBroadcastOnlineViewers";
  static constexpr double kHoldSeconds = 2;
  static constexpr unsigned long kBroadcasterType = 1;

  // Where the viewer list stands.
  enum class PagingState : unsigned char { noReplyYet = 0, moreAfter, endOfList };

  KWLBroadcastDetailViewController(std::shared_ptr<KWLBroadcast> broadcast, unsigned long userType);

  void updateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast);
  void backgroundTouched(std::function<void()> block) { backgroundTouched_ = std::move(block); }
  // The broadcaster's camera (1) and share (2) buttons; set before the panel view is made.
  void setDetailButtonTouchDown(std::function<void(unsigned long)> f) { detailButtonTouchDown_ = std::move(f); }
  // The broadcaster's camera button shows the external-camera picture while one is the source.
  void enableGoPro(bool enable);
  void setShowUserCard(std::function<void(std::shared_ptr<KWLUser>)> f) { showUserCard_ = std::move(f); }
  // Requests one page: `url` (a next page) or, when empty, the first page, which replaces the list.
  void loadBroadcastViewersWithURL(const std::optional<std::string>& url);
  // What the strip's end asks for.
  void loadNextPage();

  KWLBDBaseView& mainView();
  const std::shared_ptr<KWLBroadcast>& broadcast() const { return broadcast_; }
  unsigned long userType() const { return userType_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<std::string>& nextURL() const { return nextURL_; }
  PagingState pagingState() const { return paging_; }
  ui::Button& bgTouchBtn() { return *bgTouchBtn_; }
  double panelHeight() const;

  void loadView() override;
  void viewDidLayoutSubviews() override;

 private:
  std::shared_ptr<KWLBroadcast> broadcast_;
  unsigned long userType_ = 0;
  std::shared_ptr<KWLBDBaseView> mainView_;
  std::shared_ptr<ui::Button> bgTouchBtn_;
  std::shared_ptr<ui::Button> panelBlockView_;
  bool isLoading_ = false;
  std::optional<std::string> nextURL_;
  PagingState paging_ = PagingState::noReplyYet;
  std::function<void()> backgroundTouched_;
  std::function<void(std::shared_ptr<KWLUser>)> showUserCard_;
  std::function<void(unsigned long)> detailButtonTouchDown_;
  std::shared_ptr<net::Cancellable> request_;
};
