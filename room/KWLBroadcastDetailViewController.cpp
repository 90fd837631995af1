#include "room/KWLBroadcastDetailViewController.h"

#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "room/KWLBDBroadcasterView.h"
#include "room/KWLBDPlayerView.h"

KWLBroadcastDetailViewController::KWLBroadcastDetailViewController(std::shared_ptr<KWLBroadcast> broadcast,
                                                                   unsigned long userType)
    : broadcast_(std::move(broadcast)), userType_(userType) {}

double KWLBroadcastDetailViewController::panelHeight() const {
  return userType_ == kBroadcasterType ? KWLBDBroadcasterView::kHeight : KWLBDPlayerView::kHeight;
}

KWLBDBaseView& KWLBroadcastDetailViewController::mainView() {
  if (!mainView_) {
    if (userType_ == kBroadcasterType) {
      auto broadcaster = KWLBDBroadcasterView::broadcastDetailBroadcasterView();
      broadcaster->setDetailButtonTouchDown(detailButtonTouchDown_);
      mainView_ = broadcaster;
    } else {
      mainView_ = KWLBDPlayerView::broadcastDetailPlayerView();
    }
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    mainView_->didSelectUserResponse([weak](std::shared_ptr<KWLUser> user) {
      auto self = std::static_pointer_cast<KWLBroadcastDetailViewController>(weak.lock());
      if (self && self->showUserCard_) self->showUserCard_(std::move(user));
    });
    mainView_->needLoadNextURLAction([weak] {
      if (auto self = std::static_pointer_cast<KWLBroadcastDetailViewController>(weak.lock())) self->loadNextPage();
    });
  }
  return *mainView_;
}

void KWLBroadcastDetailViewController::enableGoPro(bool enable) {
  if (auto broadcaster = std::dynamic_pointer_cast<KWLBDBroadcasterView>(mainView_)) broadcaster->goProEnable(enable);
}

void KWLBroadcastDetailViewController::loadView() {
  auto root = std::make_shared<ui::View>();
  setView(root);
  bgTouchBtn_ = std::make_shared<ui::Button>();
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  bgTouchBtn_->addTarget(weak, ui::ControlEvent::TouchDown, [weak](ui::Control&) {
    auto self = std::static_pointer_cast<KWLBroadcastDetailViewController>(weak.lock());
    if (self && self->backgroundTouched_) self->backgroundTouched_();
  });
  panelBlockView_ = std::make_shared<ui::Button>();
  panelBlockView_->setBackgroundColor(ui::Color::redColor());
  root->addSubview(bgTouchBtn_);
  root->addSubview(panelBlockView_);
  mainView();
  root->addSubview(mainView_);
  if (broadcast_) mainView_->updateInfoWithBroadcast(broadcast_);
  loadBroadcastViewersWithURL(std::nullopt);
}

void KWLBroadcastDetailViewController::viewDidLayoutSubviews() {
  const ui::Size s = view()->bounds().size;
  const double h = panelHeight();
  mainView_->setFrame({0, s.height - h, s.width, h});
  bgTouchBtn_->setFrame({0, 0, s.width, s.height - h});
  panelBlockView_->setFrame(mainView_->frame());
}

void KWLBroadcastDetailViewController::updateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  broadcast_ = broadcast;
  mainView().updateInfoWithBroadcast(broadcast);
}

void KWLBroadcastDetailViewController::loadNextPage() {
  switch (paging_) {
    case PagingState::noReplyYet:
      loadBroadcastViewersWithURL(std::nullopt);
      break;
    case PagingState::moreAfter:
      loadBroadcastViewersWithURL(nextURL_);
      break;
    case PagingState::endOfList:
      break;  // the whole list is shown
  }
}

void KWLBroadcastDetailViewController::loadBroadcastViewersWithURL(const std::optional<std::string>& url) {
  if (isLoading_) return;
  if (!broadcast_ || !broadcast_->broadcastID()) return;
  isLoading_ = true;
  foundation::Value params = {{"broadcast_id", *broadcast_->broadcastID()}};
  const bool firstPage = !url || url->empty();
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  auto release = [weak] {
    foundation::afterSeconds(kHoldSeconds, [weak] {
      if (auto self = std::static_pointer_cast<KWLBroadcastDetailViewController>(weak.lock())) {
        self->isLoading_ = false;
      }
    });
  };
  request_ = KWLNetworkingManager::postRequestWithPath(
      firstPage ? std::string(kViewersPath) : *url, params,
      [weak, firstPage, release](const foundation::Value& reply) {
        auto self = std::static_pointer_cast<KWLBroadcastDetailViewController>(weak.lock());
        if (!self) return;
        const foundation::Value* data = reply.is_object() && reply.contains("data") ? &reply["data"] : nullptr;
        if (data && data->is_object() && data->contains("viewers") && (*data)["viewers"].is_array()) {
          auto users = KWLBaseModel::objectArrayWithKeyValuesArray<KWLUser>((*data)["viewers"]);
          self->mainView().addViewers(&users, firstPage);
        }
        const foundation::Value* meta = reply.is_object() && reply.contains("meta") ? &reply["meta"] : nullptr;
        if (meta && meta->is_object() && meta->contains("next_url") && (*meta)["next_url"].is_string() &&
            !(*meta)["next_url"].get<std::string>().empty()) {
          self->nextURL_ = (*meta)["next_url"].get<std::string>();
          self->paging_ = PagingState::moreAfter;
        } else {
          self->nextURL_.reset();
          self->paging_ = PagingState::endOfList;
        }
        release();
      },
      [release](const net::HttpError&) { release(); });
}
