/*
 * Presents a card over the current screen on which the user taps a gift to raise its count, adds a
 * note and sends both to the delegate. Each accepted tap moves the price from the available
 * balance to listCost_ and files the package in sponsorGiftsDict_, which send() hands over. The
 * balance comes from the user request and later from balance notifications, and it must be known
 * before the gift is shown. The card's position depends on the keyboard height and on whether the
 * note is tall, so keyboard events, text changes and layout passes all end in placeCard().
 */
#include "gifts/KWLCustomGiftViewController.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLEnlargeButton.h"
#include "app/ui/NSAttributedString+KWLAddtions.h"
#include "gifts/KWLCustomedGiftView.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "network/KWLNetworkingManager+Session.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/VisualEffectView.h"
#include "wallet/KWLGoldBarNumberUpdate.h"
#include "wallet/KWLGoldBarShortageAlert.h"

namespace {

constexpr double kSideMargin = 5;
// Leaves room for the send button. In a view 375 wide the note is 275 wide and spans 10 to 285 on
// the card, and the button starts at 295.
constexpr double kNoteWidthInset = 100;
// The cap must stay above kTwoLineNote. As 49 is more than 40, capping a long note never changes
// whether it counts as tall.
constexpr double kMaxMeasuredNote = 49;
constexpr double kTwoLineNote = 40;
constexpr double kNoteSeconds = 0.1;
constexpr double kMessageOffsetY = 20;

// An unchecked cast: the pointer must have been made from this class. It gives null once the
// screen has gone.
std::shared_ptr<KWLCustomGiftViewController> lock(const std::weak_ptr<ui::Responder>& weak) {
  return std::static_pointer_cast<KWLCustomGiftViewController>(weak.lock());
}

}  // namespace

bool KWLCustomGiftViewController::noteFitsRoomLine(std::string_view note) {
  // The length is in UTF-16 units, not bytes or visible characters, so an emoji outside the basic
  // plane counts as two. A note of exactly the limit still fits.
  return foundation::utf16Length(note) <= kRoomLineNoteLength;
}

KWLCustomGiftViewController::KWLCustomGiftViewController(std::shared_ptr<KWLGiftPackage> giftPackage,
                                                         std::shared_ptr<KWLVoteOption> voteOption)
    : giftPackage_(std::move(giftPackage)), voteOpt_(std::move(voteOption)) {
  setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
}

KWLCustomGiftViewController::~KWLCustomGiftViewController() = default;

void KWLCustomGiftViewController::loadView() {
  auto root = std::make_shared<ui::View>();
  // The root is clear and the presentation style is over full screen, so the screen below shows
  // around the card.
  root->setBackgroundColor(ui::Color::clearColor());
  setView(root);
}

void KWLCustomGiftViewController::viewDidLoad() {
  sponsorGiftsDict_.clear();
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  balanceObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLPropertyGoldBarNumberUpdateNotification, [weak](const foundation::Notification& note) {
        auto self = lock(weak);
        const auto total = KWLGoldBarNumberUpdate::totalOf(note);
        if (!self || !total) return;
        // The notification carries the whole balance, which does not know of gifts tapped but not
        // yet sent. With a total of 1000 and two taps at 100 each, the label shows 800.
        self->availableGoldBarNumber_ = *total - self->listCost_;
        self->showBalance();
      });
  // Must come before the request and the button title below, as both use views made here.
  buildViews();
  KWLNetworkingManagerSession::readMeSuccess(
      [weak](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        const auto bars = foundation::integerAt(reply, "data.me.n_bars");
        // Without a number in the reply the gift is never handed to the view and the balance stays
        // as it was.
        if (!bars) return;
        // The balance has to be set before the package is shown, because that first tap is checked
        // against it. An unset balance counts as 0, and a gift with a price would raise the
        // shortage alert at once.
        self->availableGoldBarNumber_ = *bars;
        self->showBalance();
        // Showing the package counts as the first tap.
        self->giftView_->setGiftPackage(self->giftPackage_);
      },
      [](const net::HttpError&) {});
  keyboardMan_.setAnimateWhenKeyboardAppear([weak](double height, double) {
    if (auto self = lock(weak)) {
      // Only the height is stored; placeCard() works out the position from it. The matching
      // handler below sets it back to 0, which brings the card down again.
      self->keyboardHeight_ = height;
      self->placeCard(false);
    }
  });
  keyboardMan_.setAnimateWhenKeyboardDisappear([weak](double) {
    if (auto self = lock(weak)) {
      self->keyboardHeight_ = 0;
      self->placeCard(false);
    }
  });
  // A vote option changes the button's title here; otherwise it is only passed through to the
  // delegate in send().
  sponsorButton_->setTitle(KWLLocalizedString(voteOpt_ ? "投票" : "赞助"));
}

void KWLCustomGiftViewController::buildViews() {
  const ui::Rect b = view()->bounds();
  bgView_ = std::make_shared<ui::View>();
  containerView_ = std::make_shared<ui::View>(ui::Rect{kSideMargin, b.height() - kCardHeight,
                                                       b.width() - 2 * kSideMargin, kCardHeight});
  containerView_->setBackgroundColor(ui::Color::clearColor());
  containerView_->layer().setCornerRadius(3);
  containerView_->setClipsToBounds(true);
  blurView_ = std::make_shared<ui::VisualEffectView>(ui::BlurEffectStyle::Dark);
  coverButton_ = std::make_shared<ui::Button>();
  giftView_ = KWLCustomedGiftView::customGiftView();
  closeButton_ = std::make_shared<KWLEnlargeButton>();
  closeButton_->setImage(ui::Image::named("record_close"));
  availableBarLabel_ = std::make_shared<ui::Label>();
  availableBarLabel_->setTextAlignment(ui::TextAlignment::Right);
  availableBarLabel_->setTextColor(ui::Color::whiteColor());
  sponsorButton_ = std::make_shared<ui::Button>();
  sponsorButton_->setBackgroundColor(ui::Color::rgb255(255, 210, 0));
  sponsorButton_->layer().setCornerRadius(3);
  sponsorButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(14));
  sponsorButton_->setTitleColor(ui::Color::darkGrayColor());
  textView_ = std::make_shared<ui::TextView>();
  textView_->layer().setCornerRadius(4);
  textView_->layer().setBorderWidth(1);
  textView_->layer().setBorderColor(ui::Color::whiteColor());
  textView_->setBackgroundColor(ui::Color::clearColor());
  textView_->setTextColor(ui::Color::rgb255(248, 248, 248));
  textView_->setFont(KWLConfig::baseRegularFontWithSize(16));
  textView_->setTextAlignment(ui::TextAlignment::Left);
  textView_->setTintColor(KWLConfig::divideLineColor());
  textView_->setDelegate(weakAs<KWLCustomGiftViewController>());
  placeholderLabel_ = std::make_shared<ui::Label>();
  placeholderLabel_->setFont(KWLConfig::baseRegularFontWithSize(12));
  placeholderLabel_->setTextColor(KWLConfig::defaultRedColor());
  placeholderLabel_->setEnabled(false);
  placeholderLabel_->setText(KWLLocalizedString("请输入礼物附加信息，只有主播可见。"));

  view()->addSubview(bgView_);
  // The cover button goes in before the container, so the card lies above it and only taps outside
  // the card reach it and close the screen.
  bgView_->addSubview(coverButton_);
  bgView_->addSubview(containerView_);
  // The blur is added first so that it lies behind the card's other views.
  containerView_->addSubview(blurView_);
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
           giftView_, closeButton_, availableBarLabel_, sponsorButton_, textView_, placeholderLabel_}) {
    containerView_->addSubview(v);
  }

  std::weak_ptr<ui::Responder> weak = weak_from_this();
  giftView_->setTapped([weak] {
    if (auto self = lock(weak)) self->tapGift();
  });
  // The area above the card and the close button do the same thing: leave without sending.
  for (const auto& button : {coverButton_, closeButton_}) {
    button->addTarget(weak, ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
      if (auto self = lock(weak)) self->close();
    });
  }
  sponsorButton_->addTarget(weak, ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = lock(weak)) self->send();
  });
  // Shows 0 until the balance is known.
  showBalance();
}

void KWLCustomGiftViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  textView_->becomeFirstResponder();  // the keyboard opens with the screen
}

// placeCard() uses the last known note size. fitNote() then measures again and places the card a
// second time only if the note has changed between low and tall.
void KWLCustomGiftViewController::viewDidLayoutSubviews() {
  placeCard(false);
  fitNote(false);
}

// The card's bottom is 40 points below the screen's bottom, or 40 points below the top of
// the keyboard; a two-line note lifts it 15 points more.
void KWLCustomGiftViewController::placeCard(bool animated) {
  const ui::Rect b = view()->bounds();
  // The background starts 100 points above the view, so its coordinates are 100 more than the
  // view's. In a view 667 high with a keyboard of 258 and a low note, the card's bottom is 667 +
  // 100 + 40 - 258 = 549 here, or 449 in the view, 40 below the keyboard's top at 409.
  bgView_->setFrame({0, -100, b.width(), b.height() + 100});
  const double bottom = bgView_->bounds().height() + kCardBelowBottom - keyboardHeight_ - (tallNote_ ? kTallNoteRaise : 0);
  const double cardY = bottom - kCardHeight;
  // Only these two frames depend on the card's height on screen, so only they are animated. The
  // frames set further down are in the card's own coordinates and do not move with it.
  auto apply = [this, b, cardY] {
    containerView_->setFrame({kSideMargin, cardY, b.width() - 2 * kSideMargin, kCardHeight});
    // Ends where the card begins, so the button fills everything above the card.
    coverButton_->setFrame({0, 0, b.width(), cardY});
  };
  if (animated) {
    ui::View::animate(kNoteSeconds, apply);
  } else {
    apply();
  }
  const ui::Rect card = containerView_->bounds();
  blurView_->setFrame(card);
  giftView_->setFrame({0, 5, KWLCustomedGiftView::kWidth, KWLCustomedGiftView::kHeight});
  closeButton_->setFrame({card.width() - 10 - 22, 10, 22, 22});
  availableBarLabel_->setFrame({card.width() - 10 - 200, 70, 200, 20});
  sponsorButton_->setFrame({card.width() - 10 - 60, 100, 60, 30});
  // Ends 10 points before the send button, in line with the note's right edge: on a card 365 wide
  // it runs from 14 to 285.
  placeholderLabel_->setFrame({14, 100, sponsorButton_->frame().x() - 10 - 14, 30});
}

void KWLCustomGiftViewController::fitNote(bool animated) {
  const double width = view()->bounds().width() - kNoteWidthInset;
  const std::string& note = textView_->text();
  // An empty note is not measured and counts as 0, so it is always low.
  const double height =
      note.empty() ? 0 : std::min(ui::TextLayout::measure(note, KWLConfig::baseRegularFontWithSize(16), width).height,
                                  kMaxMeasuredNote);
  const bool tall = height > kTwoLineNote;
  const double inset = note.empty() ? 0 : (tall ? 3 : 4);
  textView_->setContentInset({inset, 0, inset, 0});
  // Compared before tallNote_ is overwritten, and tallNote_ is set before placeCard() reads it.
  // Swapping these lines would lose the change or place the card by the old size.
  const bool changed = tall != tallNote_;
  tallNote_ = tall;
  textView_->setFrame({10, 100, width, tall ? kTallNoteHeight : kNoteHeight});
  if (changed) placeCard(animated);
}

void KWLCustomGiftViewController::textViewDidChange(ui::TextView&) {
  // The hint goes with the first change and does not come back.
  if (!placeholderCleared_) {
    placeholderCleared_ = true;
    placeholderLabel_->setText("");
  }
  // Runs on each change, so the card rises or falls as soon as the text crosses the height limit.
  fitNote(true);
}

void KWLCustomGiftViewController::showBalance() {
  ui::TextAttributes number;
  number.font = KWLConfig::baseRegularFontWithSize(14);
  number.foregroundColor = ui::Color::rgb255(255, 210, 0);
  ui::TextAttributes word;
  word.font = KWLConfig::baseMediumFontWithSize(14);
  word.foregroundColor = ui::Color::rgb255(199, 199, 199);
  ui::AttributedString text =
      kwl_attachmentAttributedStringWithImage(ui::Image::named("profile_goldbar_icon"), {0, 0, 14, 11});
  text.append(" ");
  // An unknown balance is shown as 0, the same value tapGift() reckons with.
  text.append(kwl_formatStringWithComma(availableGoldBarNumber_.value_or(0)), number);
  text.append(" ");
  text.append(KWLLocalizedString("可用"), word);
  availableBarLabel_->setAttributedText(text);
}

void KWLCustomGiftViewController::showMessage(const std::string& text) {
  ui::TopBarMessageOptions options;
  options.offsetY = kMessageOffsetY;
  ui::TopBarMessage::show(*view(), text, options);
}

// Works as check first, change after: a tap that is refused leaves the count, the cost and the
// balance untouched. With 250 bars and a price of 100, two taps leave 150 and then 50; the third
// would leave -50 and only raises the alert.
void KWLCustomGiftViewController::tapGift() {
  if (!giftPackage_ || !giftPackage_->gift()) return;
  const KWLGift& gift = *giftPackage_->gift();
  // At the largest combo further taps are ignored without a message.
  if (giftPackage_->gpCount() >= gift.giftMaxCombo()) return;
  // A gift without a price costs nothing, so it can be tapped even while the balance is unknown.
  const std::int64_t price = gift.giftValueCount().value_or(0);
  const std::int64_t left = availableGoldBarNumber_.value_or(0) - price;
  if (left < 0) {
    kwl_showGoldBarShortageAlert(weakAs<ui::ViewController>());
    return;
  }
  // The count lives in the shared package, so other holders of the package see it too, and the
  // entry filed below carries it to the delegate.
  giftPackage_->setGpCount(giftPackage_->gpCount() + 1);
  giftView_->setGiftCount(giftPackage_->gpCount());
  listCost_ += price;
  // The key is the gift's ID, so repeated taps rewrite one entry instead of adding more.
  if (gift.giftID()) sponsorGiftsDict_[std::to_string(*gift.giftID())] = giftPackage_;
  availableGoldBarNumber_ = left;
  showBalance();
}

void KWLCustomGiftViewController::send() {
  // Taps never take the balance below zero, but a notification can: with 300 already listed and a
  // new total of 200 it becomes -100.
  if (availableGoldBarNumber_.value_or(0) < 0) {
    kwl_showGoldBarShortageAlert(weakAs<ui::ViewController>());
    return;
  }
  // Nothing would be sent, and the note would be lost: the screen stays as it is.
  if (sponsorGiftsDict_.empty()) {
    showMessage(KWLLocalizedString("请选择礼物"));
    return;
  }
  const std::string note = textView_->text();
  // Counted in UTF-16 units like the room line check, so some emoji use up two. The screen stays
  // open and the text can be shortened.
  if (foundation::utf16Length(note) > kMaxNoteLength) {
    showMessage(KWLLocalizedString("留言不能超过200个字"));
    return;
  }
  if (auto delegate = delegate_.lock()) delegate->giftViewControllerDidSponsorGifts(sponsorGiftsDict_, voteOpt_, note);
  // Cleared only after the delegate has been given the gifts. A second tap on the button while the
  // screen is closing then stops at the empty check above and sends nothing twice.
  sponsorGiftsDict_.clear();
  textView_->resignFirstResponder();
  dismissViewController(true);
}

// The delegate is not called, so the gifts tapped and the note typed are not sent.
void KWLCustomGiftViewController::close() {
  textView_->resignFirstResponder();
  dismissViewController(true);
}
