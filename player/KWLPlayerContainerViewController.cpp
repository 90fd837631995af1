#include "player/KWLPlayerContainerViewController.h"

#include <cctype>
#include <cmath>
#include <optional>

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/models/KWLBroadcast.h"
#include "app/models/KWLMedia.h"
#include "app/models/KWLUser.h"
#include "app/ui/KWLConfig.h"
#include "gifts/KWLGiftDanmakuController.h"
#include "gifts/KWLGiftListLine.h"
#include "network/KWLNetworkingManager+Broadcast.h"
#include "network/KWLNetworkingManager+Session.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/services/AnalyticsClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TopBarMessage.h"
#include "player/KWLPlayerOrienSupportView.h"
#include "player/KWLPlayerWarningView.h"
#include "profile/KWLProfileCardView.h"
#include "profile/models/KWLUserExternalLink.h"
#include "room/KWLVotingController.h"
#include "room/models/KWLVote.h"
#include "room/KWLAdvancedDumakuController.h"
#include "room/KWLCommentModel+KWLLine.h"
#include "room/KWLCommentTableViewController.h"
#include "room/KWLCommentUIMark.h"
#include "room/KWLPlayerInputBar.h"
#include "room/KWLUserEnterView.h"
#include "room/models/KWLCommentModel.h"
#include "wallet/KWLGoldBarShortageAlert.h"

namespace {

constexpr const char* kLogName = "KWLPlayerContainerViewController";
constexpr double kMessageY = 20;

void pin(ui::View& view, ui::View& area) {
  view.setFrame(area.bounds());
  view.setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  area.addSubview(view.sharedAs<ui::View>());
}

// An external link the overlay may hand to the system: http or https only, returned with
// its scheme in lower case; nothing for any other scheme.
std::optional<std::string> webLink(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string scheme = url.substr(0, colon);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if ((scheme != "http" && scheme != "https") || url.compare(colon, 3, "://") != 0) return std::nullopt;
  return scheme + url.substr(colon);
}

}  // namespace

std::shared_ptr<KWLPlayerContainerViewController> KWLPlayerContainerViewController::initWithBroadcast(
    std::shared_ptr<KWLBroadcast> broadcast) {
  std::shared_ptr<KWLPlayerContainerViewController> overlay(new KWLPlayerContainerViewController(std::move(broadcast)));
  overlay->loadViewIfNeeded();
  return overlay;
}

KWLPlayerContainerViewController::KWLPlayerContainerViewController(std::shared_ptr<KWLBroadcast> broadcast)
    : broadcast_(std::move(broadcast)) {}

KWLPlayerContainerViewController::~KWLPlayerContainerViewController() = default;

void KWLPlayerContainerViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
  view()->setClipsToBounds(true);
  orienSupportView_ = KWLPlayerOrienSupportView::orientationSupportView();
  orienSupportView_->setFrame(view()->bounds());
  orienSupportView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  view()->addSubview(orienSupportView_);
  orienSupportView_->layoutIfNeeded();
  setupWidgets();
  showBroadcastState(true);
  requestServer();
}

void KWLPlayerContainerViewController::setupWidgets() {
  auto& layout = *orienSupportView_;
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  const auto& mark = KWLCommentUIMark::shareInstance();

  coverImageView_ = std::make_shared<ui::ImageView>(ui::Rect{});
  coverImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  coverImageView_->setClipsToBounds(true);
  pin(*coverImageView_, layout.fullAreaView());
  loadingLabel_ = std::make_shared<ui::Label>(ui::Rect{});
  loadingLabel_->setText(KWLLocalizedString("loading..."));
  loadingLabel_->setTextColor(ui::Color::whiteColor());
  loadingLabel_->setFont(mark.commentFont());
  loadingLabel_->setShadowColor(ui::Color::rgba(0, 0, 0, 0.6));
  loadingLabel_->setShadowOffset(mark.commentFontShadow());
  loadingLabel_->setTextAlignment(ui::TextAlignment::Center);
  pin(*loadingLabel_, *coverImageView_);

  topShadowView_ = std::make_shared<ui::ImageView>(ui::Rect{});
  topShadowView_->setImage(ui::Image::named("top-shadow"));
  topShadowView_->setFrame({0, 0, layout.fullAreaView().bounds().width(), 90});
  topShadowView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
  layout.fullAreaView().addSubview(topShadowView_);

  externalLinkBtn_ = std::make_shared<ui::Button>(ui::Rect{});
  externalLinkBtn_->layer().setCornerRadius(15);
  externalLinkBtn_->setClipsToBounds(true);
  externalLinkBtn_->setHidden(true);
  externalLinkBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->outSideLink();
  });
  pin(*externalLinkBtn_, layout.outLinkAreaView());

  inputBar_ = KWLPlayerInputBar::make();
  inputBar_->attatchToView(layout.inputAreaView());
  inputBar_->setSendTextBlock([weak](KWLPlayerInputBar&, const std::string& text) {
    if (auto self = weak.lock()) self->sendComment(text);
  });

  peopleButton_ = std::make_shared<ui::Button>(ui::Rect{});
  peopleButton_->setImage(ui::Image::named("live_people_icon"));
  peopleButton_->setImageEdgeInsets({1, -2, -1, 2});
  peopleButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(14));
  peopleButton_->titleLabel().setShadowColor(ui::Color::rgba(0, 0, 0, 0.6));
  peopleButton_->titleLabel().setShadowOffset({0, 1});
  peopleButton_->setUserInteractionEnabled(false);
  peopleButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
  pin(*peopleButton_, layout.peopleNumAreaView());

  commentViewController_ = std::make_shared<KWLCommentTableViewController>();
  addChildViewController(commentViewController_);
  pin(*commentViewController_->view(), layout.commentAreaView());
  commentViewController_->setCommentTableCellDelegate(weakAs<KWLBroadcastCommentCellDelegate>());

  userEnterView_ = KWLUserEnterView::make();
  const auto enterSize = userEnterView_->preferredSize();
  userEnterView_->setFrame({-202, 0, enterSize.width, layout.userEnterLiveAreaView().bounds().height()});
  userEnterView_->setAlpha(0);
  layout.userEnterLiveAreaView().addSubview(userEnterView_);
  userEnterView_->setDelegate(weakAs<KWLBroadcastCommentCellDelegate>());

  adDanmakuVC_ = std::make_shared<KWLAdvancedDumakuController>();
  addChildViewController(adDanmakuVC_);
  pin(*adDanmakuVC_->view(), layout.advanceDanmakuAreaView());
  adDanmakuVC_->danmakuClikedResponse([](const std::shared_ptr<KWLUser>& user) {
    KWLProfileCardView::showProfileCardWithUser(user, nullptr);
  });

  votingController_ = std::make_shared<KWLVotingController>();
  votingController_->setCanVote(true);
  addChildViewController(votingController_);
  pin(*votingController_->view(), layout.voteAreaView());
  votingController_->view()->setHidden(true);
}

void KWLPlayerContainerViewController::updateVote(const std::shared_ptr<KWLVote>& vote) {
  votingController_->view()->setHidden(!vote);
  if (vote) votingController_->updateWithVote(vote);
}

void KWLPlayerContainerViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  orienSupportView_->setFrame(view()->bounds());
  const bool landscape = view()->bounds().width() > view()->bounds().height();
  orienSupportView_->sopsorAreaView().setHidden(landscape);
}

void KWLPlayerContainerViewController::requestServer() {
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/getChargeCommentProduct", foundation::Value::object(),
      [weak](const foundation::Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        const auto tips = foundation::textAt(reply, "data.tips");
        self->inputBar_->setDanmuTips(tips ? *tips : KWLLocalizedString("开启弹幕，10根金条/条"));
        self->n_bars_ = foundation::integerAt(reply, "data.sponsor_product.n_bars");
      },
      [](const net::HttpError&) {});
}

void KWLPlayerContainerViewController::appendComment(const std::shared_ptr<KWLCommentModel>& comment) {
  if (!comment) return;
  switch (comment->commentType()) {
    case KWLCommentTypeWarn: {
      const auto seconds = comment->extraNumber("warn_broadcast_duration");
      const double whole = seconds ? std::trunc(*seconds) : 0;
      showWarningViewForDuration(whole > 0 ? whole : KWLPlayerWarningView::kDefaultSeconds);
      return;
    }
    case KWLCommentTypeFixedPosition:
      userEnterView_->addUserEnterDanmuku(comment);
      return;
    case KWLCommentTypeCharge:
      adDanmakuVC_->addDanmakuWithComment(comment);
      commentViewController_->appendComment(comment);
      return;
    default:
      commentViewController_->appendComment(comment);
  }
}

void KWLPlayerContainerViewController::showWarningViewForDuration(double seconds) {
  if (warningView_ && warningView_->superview()) return;
  warningView_ = KWLPlayerWarningView::make();
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  warningView_->showInView(*orienSupportView_, seconds, [weak] {
    auto self = weak.lock();
    if (!self || !self->warningView_) return;
    self->warningView_->removeFromSuperview();
    self->warningView_.reset();
  });
}

void KWLPlayerContainerViewController::sendComment(const std::string& text) {
  if (sending_) {
    // One send at a time: the refusal only closes the bar.
    inputBar_->setActive(false);
    return;
  }
  inputBar_->startIndicatorAnimation();
  commentType_ = inputBar_->danmuButton().isSelected() ? "charge" : "text";
  sending_ = true;
  const auto type = commentType_;
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  const std::optional<std::int64_t> id = broadcast_ ? broadcast_->broadcastID() : std::nullopt;
  KWLNetworkingManagerBroadcast::sendCommentToBroadcastByID(id, text, foundation::Value(type))
      .subscribe(
          [weak, text, type](const net::HttpReply&) {
            if (auto self = weak.lock()) self->sendSucceeded(text, type);
          },
          [weak, type](const rx::Error& error) {
            auto self = weak.lock();
            if (!self) return;
            self->sendFailed(KWLNetworkingManager::statusCodeForError(error), KWLNetworkingManager::errorMessage(error),
                             type == "charge");
          });
}

void KWLPlayerContainerViewController::sendSucceeded(const std::string& text, const std::string& type) {
  sending_ = false;
  inputBar_->clearText();
  inputBar_->setActive(false);
  // The poller never brings the sender's own comments back, so the accepted comment is
  // shown from a local record at once, paid or not.
  appendComment(kwl_localComment(text, type));
}

void KWLPlayerContainerViewController::sendFailed(int status, const std::string& message, bool charge) {
  sending_ = false;
  inputBar_->setActive(false);
  inputBar_->stopIndicationAniamiton();
  if (status != 400) return;
  std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
  if (!charge) {
    ui::TopBarMessageOptions options;
    options.offsetY = kMessageY;
    ui::TopBarMessage::show(*view(), message, options);
    return;
  }
  KWLNetworkingManagerSession::readMeSuccess(
      [weak](const foundation::Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        const auto bars = foundation::integerAt(reply, "data.me.n_bars").value_or(0);
        if (bars >= self->n_bars_.value_or(0)) return;
        kwl_showGoldBarShortageAlert(self->weakAs<ui::ViewController>());  // "购置金条" opens the purchase
      },
      [](const net::HttpError&) {});
}

void KWLPlayerContainerViewController::setBroadcast(std::shared_ptr<KWLBroadcast> broadcast) {
  if (!broadcast) return;
  const bool newBroadcast = broadcast->broadcastID() != shownBroadcastID_;
  broadcast_ = std::move(broadcast);
  showBroadcastState(newBroadcast);
}

void KWLPlayerContainerViewController::showBroadcastState(bool newBroadcast) {
  if (!broadcast_) return;
  const auto watching = broadcast_->watching();
  peopleButton_->setTitle(watching ? std::to_string(*watching) : std::string("0"));
  if (!newBroadcast || !broadcast_->broadcastID()) return;
  shownBroadcastID_ = broadcast_->broadcastID();
  clearGiftDanmaku();  // nothing of the last room, precious gifts included, plays in this one
  const auto placeholder = ui::Image::named("live_cover_placeholder");
  const auto& cover = broadcast_->coverMedia();
  if (cover && cover->imageURL()) {
    coverImageView_->setImageWithURL(*cover->imageURL(), placeholder);
  } else {
    coverImageView_->setImage(placeholder);
  }
  hideCoverImageView(false, false);
}

void KWLPlayerContainerViewController::updateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  if (!broadcast) return;
  updateVote(broadcast->vote());
  const auto& user = broadcast->user();
  const auto& link = user ? user->externalLink() : nullptr;
  const bool hasLink = link && link->url();
  externalLinkBtn_->setHidden(!hasLink);
  if (hasLink && link->logo_media() && link->logo_media()->imageURL()) {
    externalLinkBtn_->setImageWithURL(*link->logo_media()->imageURL(), ui::ControlStates::Normal);
  }
}

void KWLPlayerContainerViewController::outSideLink() {
  const auto& user = broadcast_ ? broadcast_->user() : nullptr;
  const auto& link = user ? user->externalLink() : nullptr;
  if (!link || !link->url() || link->url()->empty()) return;
  const auto url = webLink(*link->url());
  if (!url) {
    foundation::logWarning(kLogName, "an external link that is not http(s) was not opened");
    return;
  }
  if (auto analytics = services::AnalyticsClient::shared()) {
    analytics->event("ButtonClicked", foundation::Value{{"label", "outLinkClicked"}});
  }
  ui::Application::shared().openURL(*url);
}

void KWLPlayerContainerViewController::addGiftDanmakuTask(const std::shared_ptr<KWLGiftComboTask>& task) {
  if (!task) return;
  if (!giftDanmakuVC_) {
    giftDanmakuVC_ = std::make_shared<KWLGiftDanmakuController>();
    addChildViewController(giftDanmakuVC_);
    pin(*giftDanmakuVC_->view(), orienSupportView_->giftDanmakuAreaView());
    std::weak_ptr<KWLPlayerContainerViewController> weak = weakAs<KWLPlayerContainerViewController>();
    giftDanmakuVC_->setTaskShown([weak](const std::shared_ptr<KWLGiftComboTask>& shown) {
      auto self = weak.lock();
      if (!self) return;
      if (auto line = KWLBaseModel::objectWithKeyValues<KWLCommentModel>(kwl_giftListLineRecord(*shown))) {
        self->appendComment(line);
      }
    });
  }
  giftDanmakuVC_->addNewTask(task);
}

void KWLPlayerContainerViewController::clearGiftDanmaku() {
  commentViewController_->clearComment();
  if (giftDanmakuVC_) giftDanmakuVC_->clearDanmaku();
}

void KWLPlayerContainerViewController::clearAdvanceDanmaku() { adDanmakuVC_->clearDanmaku(); }

void KWLPlayerContainerViewController::hideCoverImageView(bool hidden, bool animated) {
  auto cover = coverImageView_;
  if (!animated) {
    cover->setHidden(hidden);
    if (!hidden) cover->setAlpha(1);
    return;
  }
  if (hidden) {
    ui::View::animate(0.25, [cover] { cover->setAlpha(0); }, [cover](bool) { cover->setHidden(true); });
  } else {
    cover->setHidden(false);
    cover->setAlpha(0);
    ui::View::animate(0.25, [cover] { cover->setAlpha(1); });
  }
}

bool KWLPlayerContainerViewController::enableFullScreen() const { return coverImageView_->isHidden(); }

void KWLPlayerContainerViewController::deactiveInputBarIfNeeded() {
  if (inputBar_->active()) inputBar_->setActive(false);
}

void KWLPlayerContainerViewController::hideTopInfoView(bool hidden) {
  orienSupportView_->broadcasterInfoAreaView().setHidden(hidden);
}

void KWLPlayerContainerViewController::commentCellShowCard(const std::shared_ptr<KWLUser>& user) {
  deactiveInputBarIfNeeded();
  KWLProfileCardView::showProfileCardWithUser(user, nullptr);
}

void KWLPlayerContainerViewController::commentCellSkipURL(const std::string& url) {
  KWLShellHooks::skipURL(url, sharedAs<ui::ViewController>(), KWLURLSkipSource::InApp);
}
