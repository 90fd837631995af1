/*
 * Shows comments one after another as a row that slides across the banner. addTask either starts a
 * crossing or, while showing_ is set, queues the comment; showWithTask fills the row and starts
 * the animation, and its completion, endShowing, resets the row and takes the next comment from
 * waiting_. commentModel_ is the comment last shown, and the taps read it to find the user to
 * report. animationStart_ runs for each comment shown, animationComplete_ when a crossing ends
 * with nothing left to show.
 */
#include "room/KWLDanmuBroadcastView.h"

#include "platform/foundation/Json.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "models/room/KWLCommentModel.h"
#include "models/room/KWLCommentUserModel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextLayout.h"

namespace {
constexpr long kSenderTag = 100;
constexpr long kReceiverTag = 101;
constexpr double kNameMaxWidth = 85;

ui::AttributedString nameTitle(const std::string& name) {
  ui::TextAttributes a;
  a.foregroundColor = ui::Color::rgb255(255, 210, 0);
  a.font = KWLConfig::baseRegularFontWithSize(15);
  return ui::AttributedString(name, a);
}

// The user is built from the id alone. Without a model or an id the result is nullptr, and
// showUser then reports nothing.
std::shared_ptr<KWLUser> userWithID(const std::shared_ptr<KWLCommentUserModel>& model) {
  if (!model || !model->commentUserID()) return nullptr;
  return KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::Value{{"id", *model->commentUserID()}});
}
}  // namespace

std::shared_ptr<KWLDanmuBroadcastView> KWLDanmuBroadcastView::make(const ui::Rect& frame) {
  // setUp takes weak pointers to the view, which exist only once a shared_ptr owns it, so it
  // cannot run in the constructor; plain new is used because make_shared cannot reach the private
  // constructor.
  std::shared_ptr<KWLDanmuBroadcastView> view(new KWLDanmuBroadcastView(frame));
  view->setUp();
  return view;
}

KWLDanmuBroadcastView::KWLDanmuBroadcastView(const ui::Rect& frame) : ui::View(frame) {}

void KWLDanmuBroadcastView::setUp() {
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.7));
  setAlpha(0);
  // The row is parked just beyond the right edge and ends beyond the left one; clipping hides it
  // there.
  setClipsToBounds(true);
  bgView_ = std::make_shared<ui::View>(ui::Rect{});
  bgView_->setBackgroundColor(ui::Color::clearColor());
  giftImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 25, 25});
  auto nameButton = [](long tag) {
    auto b = std::make_shared<ui::Button>(ui::Rect{});
    b->setTag(tag);
    b->titleLabel().setLineBreakMode(ui::LineBreakMode::TruncatingTail);
    return b;
  };
  userBtn_ = nameButton(kSenderTag);
  toUserBtn_ = nameButton(kReceiverTag);
  auto label = [] {
    auto l = std::make_shared<ui::Label>(ui::Rect{});
    l->setTextColor(KWLConfig::defaultWhiteColor());
    l->setFont(KWLConfig::baseRegularFontWithSize(15));
    return l;
  };
  sendLabel_ = label();
  giftLabel_ = label();
  for (const auto& v : std::initializer_list<ui::View::ViewPtr>{giftImageView_, userBtn_, sendLabel_, toUserBtn_, giftLabel_}) {
    bgView_->addSubview(v);
  }
  addSubview(bgView_);
  closeBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 38, 43});
  closeBtn_->setImage(ui::Image::named("toast_close_icon"));
  addSubview(closeBtn_);

  // The view owns its buttons and through them these handlers, so a strong capture would keep it
  // alive for good.
  std::weak_ptr<KWLDanmuBroadcastView> weak = weakAs<KWLDanmuBroadcastView>();
  for (auto* button : {userBtn_.get(), toUserBtn_.get()}) {
    button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
      if (auto self = weak.lock()) self->userBtnClicked(sender.tag());
    });
  }
  closeBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->closeBtnClicked();
  });
  addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = weak.lock()) self->showToUserCard();
  }));

  // The server's switch, read once: without it the banner takes no touches at all.
  const bool cards = foundation::UserDefaults::standard().boolean(KWLPublicCommentInfoPopUserInfoCard);
  userBtn_->setUserInteractionEnabled(cards);
  toUserBtn_->setUserInteractionEnabled(cards);
  setUserInteractionEnabled(cards);
  // Run by hand once the subviews exist, to park the row before any comment comes.
  layoutSubviews();
}

void KWLDanmuBroadcastView::layoutSubviews() {
  const auto b = bounds();
  closeBtn_->setFrame({b.width() - 38, b.height() - 43, 38, 43});
  // Left alone during a crossing, when a transform is shifting the row and a new frame would
  // disturb it.
  if (!showing_) bgView_->setFrame({b.width(), b.height() - kRowHeight, b.width(), kRowHeight});
  layoutRow();
}

void KWLDanmuBroadcastView::layoutRow() {
  const double rowH = bgView_->bounds().height();
  const double pictureY = rowH - 11 - 25;
  // With the 43-point row the picture is at y = 7 and its middle at 19.5, so the 20-point texts
  // stand at 9.5.
  giftImageView_->setFrame({0, pictureY, 25, 25});
  const double midY = pictureY + 12.5;
  double x = 25 + 7;
  auto place = [&x, midY](ui::View& v, double width, double height) {
    v.setFrame({x, midY - height / 2, width, height});
    x += width;
  };
  const ui::Font font = KWLConfig::baseRegularFontWithSize(15);
  auto width = [&font](const std::string& text, double max) {
    // Rounded up so that a fraction of a point does not cut the text: 40.3 becomes 41, and the
    // item after the sender, which starts at 32, stands at 73.
    return std::min(max, std::ceil(ui::TextLayout::measure(text, font).width));
  };
  place(*userBtn_, width(userBtn_->titleLabel().text(), kNameMaxWidth), 20);
  place(*sendLabel_, width(sendLabel_->text(), 1e4), 20);
  place(*toUserBtn_, width(toUserBtn_->titleLabel().text(), kNameMaxWidth), 20);
  place(*giftLabel_, width(giftLabel_->text(), 1e4), 20);
}

void KWLDanmuBroadcastView::addAllBroadcastDanmu(const std::shared_ptr<KWLCommentModel>& comment) {
  if (comment) addTask(comment);
}

void KWLDanmuBroadcastView::addTask(const std::shared_ptr<KWLCommentModel>& comment) {
  if (showing_) {
    waiting_.push_back(comment);
  } else {
    showWithTask(comment);
  }
}

void KWLDanmuBroadcastView::loadData() {
  const auto url = commentModel_->extraText("sponsor_product.url");
  if (url) {
    giftImageView_->setImageWithURL(*url);
  } else {
    // Otherwise the previous comment's picture would stay.
    giftImageView_->setImage(nullptr);
  }
  const auto& from = commentModel_->commentUser();
  const auto& to = commentModel_->commentToUser();
  userBtn_->setAttributedTitle(nameTitle(from ? from->commentUserName().value_or("") : ""));
  toUserBtn_->setAttributedTitle(nameTitle(to ? to->commentUserName().value_or("") : ""));
  sendLabel_->setText(KWLLocalizedString("送给"));
  giftLabel_->setText(commentModel_->extraText("sponsor_product.description").value_or(""));
  // Last, because the places depend on the texts just set.
  layoutRow();
}

void KWLDanmuBroadcastView::showWithTask(const std::shared_ptr<KWLCommentModel>& comment) {
  commentModel_ = comment;
  if (animationStart_) animationStart_();
  setAlpha(1);
  loadData();
  double seconds = commentModel_->extraNumber("rolling").value_or(0);
  // Written as a negation so that NaN, as well as zero, a negative or a missing number, falls back
  // to 5 seconds.
  if (!(seconds > 0)) seconds = kDefaultSeconds;
  // A banner 375 wide and 68 high moves the row 750, from x = 375 to -375, just out of sight.
  const double distance = 2 * std::max(bounds().width(), bounds().height());
  std::weak_ptr<KWLDanmuBroadcastView> weak = weakAs<KWLDanmuBroadcastView>();
  showing_ = true;
  ui::View::animate(
      seconds, 0, ui::AnimationOption::AllowUserInteraction,
      [row = bgView_, distance] { row->setTransform(ui::AffineTransform::translation(-distance, 0)); },
      [weak](bool) {
        if (auto self = weak.lock()) self->endShowing();
      });
}

void KWLDanmuBroadcastView::endShowing() {
  showing_ = false;
  setAlpha(0);
  // Undone after the banner is hidden, so the row's jump back to the right edge is not seen.
  bgView_->setTransform(ui::AffineTransform::identity());
  // A comment taken from the queue stays in waiting_ while it crosses, so it must be removed
  // before front() is read, or it would be shown again.
  auto it = std::find(waiting_.begin(), waiting_.end(), commentModel_);
  if (it != waiting_.end()) waiting_.erase(it);
  if (!waiting_.empty()) {
    showWithTask(waiting_.front());
  } else if (animationComplete_) {
    animationComplete_();
  }
}

void KWLDanmuBroadcastView::closeBtnClicked() {
  std::weak_ptr<KWLDanmuBroadcastView> weak = weakAs<KWLDanmuBroadcastView>();
  // The banner first slides up, then gets its place back while the row's animation is removed;
  // that ends the crossing, whose completion does the hiding and the move to the next comment.
  ui::View::animate(
      0.25, [self = sharedAs<KWLDanmuBroadcastView>()] { self->setTransform(ui::AffineTransform::translation(0, -68)); },
      [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        self->setTransform(ui::AffineTransform::identity());
        self->bgView_->removeAllAnimations();
      });
}

void KWLDanmuBroadcastView::showToUserCard() {
  // A tap on the banner itself counts for the receiver; before the first comment there is nobody
  // to report.
  if (commentModel_) showUser(userWithID(commentModel_->commentToUser()));
}

void KWLDanmuBroadcastView::userBtnClicked(long tag) {
  if (!commentModel_) return;
  if (tag == kSenderTag) showUser(userWithID(commentModel_->commentUser()));
  if (tag == kReceiverTag) showUser(userWithID(commentModel_->commentToUser()));
}

void KWLDanmuBroadcastView::showUser(const std::shared_ptr<KWLUser>& user) {
  if (user && showUserInfo_) showUserInfo_(user);
}
