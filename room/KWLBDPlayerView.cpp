/*
 * Shows a broadcast to a viewer and carries reports and moderation from the menu to the server.
 * showMore opens a sheet, its answer leads to confirm, and the confirmed action goes out through
 * send, whose outcome showResult displays. Both dialogs answer to clickedButtonAtIndex, which
 * tells them apart by tag, and pending_ carries the chosen action from one to the other. The
 * factory has to finish the setup before any of this is used.
 */
#include "room/KWLBDPlayerView.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/core/NSString+KWLAddition.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager+Broadcast.h"
#include "network/KWLNetworkingManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/TopBarMessage.h"

namespace {

// The tags must differ, because this view is the delegate of both dialogs and button 1 means
// something else in each.
constexpr long kMoreSheetTag = 1;
constexpr long kConfirmTag = 2;

std::shared_ptr<ui::Label> label(double size, ui::Color colour) {
  auto l = std::make_shared<ui::Label>();
  l->setFont(ui::Font::systemFont(size));
  l->setTextColor(colour);
  return l;
}

std::string countText(std::optional<std::int64_t> n) { return std::to_string(n.value_or(0)); }

}  // namespace

std::shared_ptr<KWLBDPlayerView> KWLBDPlayerView::broadcastDetailPlayerView() {
  auto v = std::make_shared<KWLBDPlayerView>();
  // Runs after make_shared because the setup takes shared and weak pointers to the view itself.
  v->awakeFromNib();
  return v;
}

void KWLBDPlayerView::awakeFromNib() {
  setBackgroundColor(ui::Color::whiteColor());
  const ui::Color dark = ui::Color::rgb255(51, 51, 51), grey = ui::Color::white(0.55);
  broadcastTitleLabel_ = label(15, dark);
  broadcastTitleLabel_->setFont(ui::Font::boldSystemFont(15));
  viewedNumLabel_ = label(12, grey);
  likeNumLabel_ = label(12, ui::Color::rgb255(255, 83, 83));
  broadcastTimeLabel_ = label(12, dark);
  timeTipTitleLabel_ = label(11, grey);
  timeTipTitleLabel_->setText(KWLLocalizedString("已直播"));
  broadcasterIconImgView_ = std::make_shared<ui::ImageView>(ui::Image::named("default_user_icon"));
  // Half of the 44-point side set in layoutSubviews, which makes the picture round; change the two
  // together.
  broadcasterIconImgView_->layer().setCornerRadius(22);
  broadcasterIconImgView_->setClipsToBounds(true);
  iconButton_ = std::make_shared<ui::Button>();
  moreButton_ = std::make_shared<ui::Button>();
  moreButton_->setTitle("⋯");
  moreButton_->setTitleColor(dark);
  // The order matters: iconButton_ comes after the avatar picture, lies over it with the same
  // frame and takes its taps.
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
           broadcasterIconImgView_, iconButton_, broadcastTitleLabel_, viewedNumLabel_, likeNumLabel_,
           broadcastTimeLabel_, timeTipTitleLabel_, moreButton_}) {
    addSubview(v);
  }
  setupViewerStrip(70, 105);
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  iconButton_->addTarget(weak, ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = std::static_pointer_cast<KWLBDPlayerView>(weak.lock())) s->iconButtonAction();
  });
  moreButton_->addTarget(weak, ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = std::static_pointer_cast<KWLBDPlayerView>(weak.lock())) s->showMore();
  });
}

void KWLBDPlayerView::layoutSubviews() {
  KWLBDBaseView::layoutSubviews();
  const double W = bounds().size.width;
  broadcasterIconImgView_->setFrame({15, 15, 44, 44});
  iconButton_->setFrame(broadcasterIconImgView_->frame());
  // Leaves 110 points at the right for the time column. At a width of 375 the title spans 69 to
  // 265 and the column starts at 270.
  broadcastTitleLabel_->setFrame({69, 14, W - 69 - 110, 22});
  viewedNumLabel_->setFrame({69, 38, W - 69 - 110, 18});
  timeTipTitleLabel_->setFrame({W - 105, 14, 60, 18});
  broadcastTimeLabel_->setFrame({W - 105, 34, 60, 18});
  // Starts one point after the time column, which ends at W - 45.
  moreButton_->setFrame({W - 44, 14, 34, 34});
  likeNumLabel_->setFrame({69, 58, W - 69 - 15, 16});
  viewerCollectionView_->setFrame({10, 90, W - 20, 50});
}

void KWLBDPlayerView::updateInfoWithBroadcast(const std::shared_ptr<KWLBroadcast>& b) {
  KWLBDBaseView::updateInfoWithBroadcast(b);
  // After a null broadcast the old texts stay visible, but broadcast_ is null, so iconButtonAction
  // and send do nothing.
  if (!b) return;
  likeNumLabel_->setText(kwl_formatStringWithComma(b->likes().value_or(0)));
  broadcastTitleLabel_->setText(b->broadcastName().value_or(""));
  viewedNumLabel_->setText(
      kwl_stringWithFormat(KWLLocalizedString("%@人在线 / %@人看过"), {countText(b->watching()), countText(b->watched())}));
  const auto& user = b->user();
  const auto url = KWLUtility::imageURL(user ? user->avatarURL().value_or("") : "", 1, 100, 120);
  broadcasterIconImgView_->setImageWithURL(url.value_or(""), ui::Image::named("default_user_icon"));
  // Clears the time when there is no start date or no text for it, so the time of an earlier
  // broadcast does not remain.
  broadcastTimeLabel_->setText(b->startedOn() ? KWLUtility::timeIntervalFromDate(*b->startedOn()).value_or("") : "");
}

void KWLBDPlayerView::iconButtonAction() {
  // Uses the same callback as a tap in the viewer strip. The user is passed on as the broadcast
  // holds it, so the receiver must be ready for null.
  if (selectedUserResponse_ && broadcast_) selectedUserResponse_(broadcast_->user());
}

void KWLBDPlayerView::showMore() {
  const auto& permissions = broadcast_ ? broadcast_->userPermissions() : std::nullopt;
  // Only this permission adds the three moderation entries. With no broadcast or no permission
  // list the sheet offers just the report and cancel.
  const bool admin = permissions && std::find(permissions->begin(), permissions->end(), "forbid_broadcast") !=
                                        permissions->end();
  std::vector<std::string> others;
  // The order must match byIndex in clickedButtonAtIndex, where these entries are expected at 1, 2
  // and 3.
  if (admin) others = {KWLLocalizedString("停播"), KWLLocalizedString("停播并封号"), KWLLocalizedString("警告")};
  auto sheet = ui::AlertView::actionSheet("", std::static_pointer_cast<KWLBDPlayerView>(shared_from_this()),
                                          KWLLocalizedString("取消"), KWLLocalizedString("举报"), others);
  sheet->setTag(kMoreSheetTag);
  sheet->show();
  sheet_ = sheet;
}

void KWLBDPlayerView::clickedButtonAtIndex(ui::AlertView& alert, long index) {
  if (alert.tag() == kMoreSheetTag) {
    // Position 0 is the report button, followed by the extra entries of showMore. A tap on the
    // second extra entry gives index 2 and so stopAndBan.
    static const AdminAction byIndex[] = {AdminAction::report, AdminAction::stop, AdminAction::stopAndBan,
                                          AdminAction::warn};
    // Cancel is excluded by its own index, wherever the sheet puts it, and the last test keeps the
    // index inside the four-entry table.
    if (index < 0 || index >= alert.numberOfButtons() || index == alert.cancelButtonIndex() || index > 3) return;
    confirm(byIndex[index]);
  } else if (alert.tag() == kConfirmTag && index == 1) {
    // Button 1 is the confirming one. With another answer nothing is sent, and pending_ stays
    // until the next confirm overwrites it.
    send(pending_);
  }
}

void KWLBDPlayerView::confirm(AdminAction action) {
  // The last text serves stopAndBan by being the remaining case, so a new action needs its own
  // branch here and in send.
  const char* title = action == AdminAction::report   ? "确定要举报直播吗"
                      : action == AdminAction::stop   ? "确定要停播吗"
                      : action == AdminAction::warn   ? "确定要警告吗"
                                                      : "确定要停播并封号吗";
  // The alert's answer brings only a button index, so the action has to be stored before the alert
  // is shown.
  pending_ = action;
  auto alert = ui::AlertView::alert(KWLLocalizedString(title), "",
                                    std::static_pointer_cast<KWLBDPlayerView>(shared_from_this()),
                                    KWLLocalizedString("取消"), {KWLLocalizedString("确定")});
  alert->setTag(kConfirmTag);
  alert->show();
  alert_ = alert;
}

void KWLBDPlayerView::send(AdminAction action) {
  // Without a broadcast id there is nothing to address, and the method ends with no request and no
  // message.
  if (!broadcast_ || !broadcast_->broadcastID()) return;
  const std::int64_t id = *broadcast_->broadcastID();
  // Stopping with and without a ban is the same call, told apart by its flag. The signals share
  // one type, so a single subscription below serves all four actions.
  rx::Signal<std::shared_ptr<KWLBroadcast>> request =
      action == AdminAction::report       ? KWLNetworkingManagerBroadcast::flagBroadcastByID(id)
      : action == AdminAction::stop       ? KWLNetworkingManagerBroadcast::stopBroadcastByID(id, false)
      : action == AdminAction::stopAndBan ? KWLNetworkingManagerBroadcast::stopBroadcastByID(id, true)
                                          : KWLNetworkingManagerBroadcast::warnBroadcastByID(id);
  // The outcome shows at the top of the room: done, or the server's reason for refusing.
  std::weak_ptr<KWLBDPlayerView> weak = std::static_pointer_cast<KWLBDPlayerView>(shared_from_this());
  // The subscription is stored so that it outlasts this call. The callbacks hold the view weakly,
  // and a reply that comes after the panel is gone shows nothing.
  requests_.push_back(request.subscribe(
      [weak](const std::shared_ptr<KWLBroadcast>&) {
        if (auto self = weak.lock()) self->showResult(KWLLocalizedString("操作成功"));
      },
      [weak](const rx::Error& error) {
        if (auto self = weak.lock()) self->showResult(KWLNetworkingManager::errorMessage(error));
      }));
}

void KWLBDPlayerView::showResult(const std::string& text) {
  // Climbs to the outermost view so that the message appears at the top of the whole screen
  // content and not inside the panel. A view with no superview is its own top.
  ui::View* top = this;
  while (top->superview()) top = top->superview();
  ui::TopBarMessageOptions options;
  options.offsetY = 20;
  ui::TopBarMessage::show(*top, text, options);
}
