/*
 * Builds placeholder views in code and places them by hand with fixed margins in layoutSubviews.
 * Constructors create the subviews, set fonts and colours and hook up touches, while frames are
 * worked out on each layout pass from the current bounds. A touch goes from the button's action to
 * a public method, which runs the callback the owner stored. The two views with the rank tip also
 * listen for the language notification, look the tip up again and ask for a new layout.
 */
#include "discovery/spare/KWLSpareEmptyStates.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
ui::Font regular(double size) { return KWLConfig::baseFontWithSize(size, KWLConfig::fontWeight("Regular")); }
const ui::Color kBorderGrey = ui::Color::rgb255(192, 192, 192);
const ui::Color kOrange = ui::Color::rgb255(254, 87, 62);
const char* const kRankTip = "去排行榜发现更多用户";

// Sets text, font, colour and centring but no frame, so the caller must place the label in its own
// layout pass.
std::shared_ptr<ui::Label> label(const std::string& text, double size, const ui::Color& color) {
  auto l = std::make_shared<ui::Label>();
  l->setText(text);
  l->setFont(regular(size));
  l->setTextColor(color);
  l->setTextAlignment(ui::TextAlignment::Center);
  return l;
}

// The natural size of the label's text within `width`.
ui::Size fitting(const ui::Label& l, double width) { return l.sizeThatFits({width, 1e6}); }
}  // namespace

// ---- KWLBroadcastBlankCell

KWLBroadcastBlankCell::KWLBroadcastBlankCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  setBackgroundColor(ui::Color::clearColor());
  backgroundImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("s_bg_b_live_empty"));
  backgroundImageView_->setBackgroundColor(ui::Color::clearColor());
  backgroundImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  contentView().addSubview(backgroundImageView_);
  // Gets no text here; the owner fills it through descriptionLabel().
  descriptionLabel_ = std::make_shared<ui::Label>();
  descriptionLabel_->setFont(regular(12));
  descriptionLabel_->setTextAlignment(ui::TextAlignment::Center);
  descriptionLabel_->setTextColor(KWLConfig::liveTitleColor());
  contentView().addSubview(descriptionLabel_);
  showHotButton_ = std::make_shared<ui::Button>();
  showHotButton_->setBackgroundColor(ui::Color::whiteColor());
  showHotButton_->layer().setCornerRadius(4);
  showHotButton_->layer().setBorderWidth(0.5);
  showHotButton_->layer().setBorderColor(kBorderGrey);
  showHotButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { showHot(); });
  contentView().addSubview(showHotButton_);
  firstLabel_ = label(KWLLocalizedString("关注的人都没有在直播"), 16, ui::Color::rgb255(124, 120, 120));
  secondLabel_ = label(KWLLocalizedString("查看最热直播"), 12, kOrange);
  for (auto* l : {&firstLabel_, &secondLabel_}) {
    (*l)->setUserInteractionEnabled(true);
    showHotButton_->addSubview(*l);
  }
}

// The check matters because calling an empty std::function throws std::bad_function_call, and no
// callback is set until the owner gives one.
void KWLBroadcastBlankCell::showHot() {
  if (showHotBlock_) showHotBlock_();
}

void KWLBroadcastBlankCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const auto b = contentView().bounds();
  backgroundImageView_->setFrame(b);
  descriptionLabel_->setFrame({(b.width() - 200) / 2, b.height() - 20, 200, 20});
  showHotButton_->setFrame({(b.width() - 215) / 2, b.height() - 68, 215, 68});
  // Both texts are measured first, because their frames are centred in the 215-wide button and use
  // its coordinates, not the cell's. A first text 135 wide starts at x = (215 - 135) / 2 = 40.
  const auto first = fitting(*firstLabel_, 215), second = fitting(*secondLabel_, 215);
  firstLabel_->setFrame({(215 - first.width) / 2, 12, first.width, first.height});
  // Placed from the bottom, to mirror the 12-point margin above the first text: a text 14 high
  // gets y = 68 - 12 - 14 = 42 and ends at 56.
  secondLabel_->setFrame({(215 - second.width) / 2, 68 - 12 - second.height, second.width, second.height});
}

// ---- KWLLiveCradEmptyCell

KWLLiveCradEmptyCell::KWLLiveCradEmptyCell(const ui::Rect& frame) {
  setFrame(frame);
  card_ = std::make_shared<ui::View>();
  card_->setBackgroundColor(ui::Color::whiteColor());
  card_->layer().setCornerRadius(3);
  contentView().addSubview(card_);
  image_ = std::make_shared<ui::ImageView>(ui::Image::named("followerLive_blank_rank"));
  card_->addSubview(image_);
  tipLabel_ = label(KWLLocalizedString(kRankTip), 11, ui::Color::rgb255(203, 203, 203));
  tipLabel_->setNumberOfLines(0);
  card_->addSubview(tipLabel_);
  // The callback captures this, so it must not run once the cell is gone. languageObserver_ is
  // declared as the last member and is therefore destroyed before the label the callback writes
  // to.
  languageObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChangeLanguageNotification, [this](const foundation::Notification&) { changeLanguage(); });
}

void KWLLiveCradEmptyCell::changeLanguage() {
  tipLabel_->setText(KWLLocalizedString(kRankTip));
  setNeedsLayout();
}

void KWLLiveCradEmptyCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  const auto b = contentView().bounds();
  card_->setFrame(b);
  image_->setFrame({(b.width() - 24) / 2, 20, 24, 24});
  // The tip starts 5 below the icon, which spans 20 to 44, and stops 10 above the card's bottom. A
  // card 120 high gives it 120 - 10 - 49 = 61; one under 59 high gives it 0 instead of a negative
  // height.
  const double top = 20 + 24 + 5;
  tipLabel_->setFrame({0, top, b.width(), std::max(0.0, b.height() - 10 - top)});
}

// ---- KWLLiveFollowingBlankView

KWLLiveFollowingBlankView::KWLLiveFollowingBlankView(const ui::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  buttonView_ = std::make_shared<ui::View>();
  buttonView_->setBackgroundColor(ui::Color::whiteColor());
  buttonView_->layer().setCornerRadius(4);
  buttonView_->layer().setBorderWidth(0.5);
  buttonView_->layer().setBorderColor(kBorderGrey);
  addSubview(buttonView_);
  image_ = std::make_shared<ui::ImageView>(ui::Image::named("followerLive_blank_rank"));
  image_->setBackgroundColor(ui::Color::clearColor());
  image_->setContentMode(ui::ContentMode::ScaleAspectFit);
  buttonView_->addSubview(image_);
  button_ = std::make_shared<ui::Button>();
  button_->setAccessibilityIdentifier("blank.rank");
  // Reacts on touch-down, as soon as a finger is on it.
  button_->addAction(ui::ControlEvent::TouchDown, [this](ui::Control&) { showRank(); });
  buttonView_->addSubview(button_);
  tipLabel_ = label(KWLLocalizedString(kRankTip), 14, kOrange);
  tipLabel_->setNumberOfLines(0);
  // The tip is added after the button and overlaps it, so it must not take touches meant for the
  // button underneath.
  tipLabel_->setUserInteractionEnabled(false);
  buttonView_->addSubview(tipLabel_);
  languageObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChangeLanguageNotification, [this](const foundation::Notification&) {
        tipLabel_->setText(KWLLocalizedString(kRankTip));
        // Needed because the tip's height is measured from its text, and a translation may wrap
        // onto a different number of lines.
        setNeedsLayout();
      });
}

void KWLLiveFollowingBlankView::showRank() {
  if (showRank_) showRank_();
}

void KWLLiveFollowingBlankView::layoutSubviews() {
  ui::View::layoutSubviews();
  const auto b = bounds();
  buttonView_->setFrame(b);
  // Without a picture the layout falls back to 24 by 24, so the button and tip still get a
  // sensible position.
  const auto imageSize = image_->image() ? image_->image()->size() : ui::Size{24, 24};
  image_->setFrame({(b.width() - imageSize.width) / 2, 10, imageSize.width, imageSize.height});
  const double below = 10 + imageSize.height;
  // The button covers the area under the picture, not the picture itself. With a picture 24 high
  // in a view 100 high, below is 34, so the button starts at 38, is 52 high and ends 10 above the
  // bottom.
  button_->setFrame({0, below + 4, b.width(), std::max(0.0, b.height() - 10 - below - 4)});
  const double tipWidth = std::max(0.0, b.width() - 6);
  // Measured at the same width the frame uses, so that the height matches the wrapped lines. The
  // height follows the text and is not limited to the view's.
  tipLabel_->setFrame({3, below + 5, tipWidth, fitting(*tipLabel_, tipWidth).height});
}

// ---- KWLRankAvatarView

KWLRankAvatarView::KWLRankAvatarView(std::shared_ptr<const ui::Image> avatar, long rank) : rank_(rank) {
  avatarImageView_ = std::make_shared<ui::ImageView>(std::move(avatar));
  // Without clipping, the corner radius set during layout would not cut the picture to a circle.
  avatarImageView_->setClipsToBounds(true);
  addSubview(avatarImageView_);
  // Chosen once from the rank given here, and added after the avatar so that it is drawn over it.
  rankImageView_ = std::make_shared<ui::ImageView>(kwl_imageForRank(rank));
  addSubview(rankImageView_);
}

void KWLRankAvatarView::setAvatarWithURL(const std::string& url) {
  avatarImageView_->setImageWithURL(url, kwl_defaultAvatarPlaceholder());
}

void KWLRankAvatarView::layoutSubviews() {
  ui::View::layoutSubviews();
  const auto b = bounds();
  // The avatar is 60 by 60 whatever the bounds, with its centre 5 right of the middle. Bounds of
  // 100 by 80 put it at x = 50 + 5 - 30 = 25, y = 40 - 30 = 10.
  const ui::Rect avatar{b.midX() + 5 - 30, b.midY() - 30, 60, 60};
  avatarImageView_->setFrame(avatar);
  avatarImageView_->layer().setCornerRadius(avatar.height() / 2);
  // A rank without a medal picture gives an empty frame.
  const auto medal = rankImageView_->image() ? rankImageView_->image()->size() : ui::Size{0, 0};
  // The medal is centred on the avatar's left edge and starts 2 above its middle: with the avatar
  // at 25, 10, a medal 17 wide lands at x = 16.5, y = 38.
  rankImageView_->setFrame({avatar.minX() - medal.width / 2, avatar.midY() - 2, medal.width, medal.height});
}
