/*
 * Arranges a comment bar and switches its buttons between an idle and a typing set. Three inputs
 * decide the look: active_, whether the field has text, and whether danmuButton_ is selected; the
 * update methods and layoutField derive visibility, colours and frames from them. The keyboard
 * callbacks drive setActive. Text leaves through sendTextBlock_; unlike in KWLLiveInputBar,
 * sending does not start the indicator, so starting it is left to the owner.
 */
#include "room/KWLPlayerInputBar.h"

#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLKeyboardMan.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {
constexpr double kButton = 38;
constexpr double kSendWidth = 43;
constexpr double kDanmuWidth = 50;

std::shared_ptr<ui::Button> imageButton(const char* image) {
  auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, kButton, kButton});
  button->setImage(ui::Image::named(image));
  button->setContentMode(ui::ContentMode::Center);
  return button;
}
}  // namespace

ui::Color KWLPlayerInputBar::textFieldHighlightColor() { return ui::Color::rgba(1, 1, 1, 0.8); }
ui::Color KWLPlayerInputBar::textFieldNormalColor() { return ui::Color::rgba(1, 1, 1, 0.1); }

std::shared_ptr<KWLPlayerInputBar> KWLPlayerInputBar::make() {
  // setUp needs the owning shared_ptr for its weak references, so it runs after construction.
  std::shared_ptr<KWLPlayerInputBar> bar(new KWLPlayerInputBar());
  bar->setUp();
  return bar;
}

KWLPlayerInputBar::KWLPlayerInputBar() : ui::View(ui::Rect{0, 0, ui::Screen::main().bounds().width(), kHeight}) {}

KWLPlayerInputBar::~KWLPlayerInputBar() = default;

void KWLPlayerInputBar::setUp() {
  sponsorButton_ = imageButton("live_sponsor");
  shareButton_ = imageButton("live_share");
  showDetailButton_ = imageButton("live_info");

  sendButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, kSendWidth, kButton});
  sendButton_->setTitle(KWLLocalizedString("发送"));
  sendButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(14));
  sendButton_->setTitleColor(ui::Color::rgba(1, 1, 1, 0.7));
  sendButton_->layer().setCornerRadius(4);
  sendButton_->setHidden(true);
  indicator_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  sendButton_->addSubview(indicator_);

  danmuButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, kDanmuWidth, kButton});
  danmuButton_->setBackgroundImage(ui::Image::named("icon_broadcast_danmuBtn_normal"));
  danmuButton_->setBackgroundImage(ui::Image::named("icon_broadcast_danmuBtn_selected"), ui::ControlStates::Selected);
  danmuButton_->setTitle(KWLLocalizedString("弹幕"));
  danmuButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(12));
  danmuButton_->setTitleColor(ui::Color::rgb255(100, 100, 100));
  danmuButton_->setTitleColor(ui::Color::rgb255(240, 97, 101), ui::ControlStates::Selected);
  danmuButton_->setHidden(true);

  textField_ = std::make_shared<ui::TextField>(ui::Rect{0, 0, 100, kButton});
  textField_->setFont(KWLConfig::baseRegularFontWithSize(14));
  textField_->setTextColor(ui::Color::rgb255(50, 50, 50));
  textField_->setTintColor(ui::Color::whiteColor());
  textField_->layer().setCornerRadius(4);
  textField_->setClipsToBounds(true);
  textField_->setReturnKeyType(ui::ReturnKeyType::Send);
  textField_->setKeyboardAppearance(ui::KeyboardAppearance::Dark);
  // An empty 5-point view pads the text from the rounded left edge.
  textField_->setLeftView(std::make_shared<ui::View>(ui::Rect{0, 0, 5, kButton}));
  textField_->setLeftViewMode(ui::TextFieldViewMode::Always);
  textField_->setDelegate(weakAs<ui::TextFieldDelegate>());

  for (const auto& v : std::initializer_list<ui::View::ViewPtr>{textField_, danmuButton_, sendButton_, showDetailButton_,
                                                          shareButton_, sponsorButton_}) {
    addSubview(v);
  }

  std::weak_ptr<KWLPlayerInputBar> weak = weakAs<KWLPlayerInputBar>();
  auto on = [weak](void (KWLPlayerInputBar::*method)()) {
    return [weak, method](ui::Control&) {
      if (auto self = weak.lock()) ((*self).*method)();
    };
  };
  danmuButton_->addAction(ui::ControlEvent::TouchUpInside, on(&KWLPlayerInputBar::danmuAction));
  sendButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->sendText(self->textField_->text());
  });
  // The block is named by a pointer to member and read at tap time, so a block set or replaced
  // after setUp still takes effect; an unset one makes the tap do nothing.
  auto blockButton = [weak](ui::Button& button, BarBlock KWLPlayerInputBar::*block) {
    button.addAction(ui::ControlEvent::TouchUpInside, [weak, block](ui::Control&) {
      auto self = weak.lock();
      if (self && (*self).*block) ((*self).*block)(*self);
    });
  };
  blockButton(*sponsorButton_, &KWLPlayerInputBar::sponsorBlock_);
  blockButton(*shareButton_, &KWLPlayerInputBar::shareBlock_);
  blockButton(*showDetailButton_, &KWLPlayerInputBar::showDetailBlock_);
  textField_->addTextChangeObserver([weak](const std::string&) {
    auto self = weak.lock();
    if (!self) return;
    self->updateColors();
  });

  keyboardMan_ = std::make_unique<KWLKeyboardMan>();
  // The keyboard height is ignored: the bar fills its host and does not move itself, so any lift
  // has to come from the host. The first responder test leaves out keyboards raised for other
  // fields.
  keyboardMan_->setAnimateWhenKeyboardAppear([weak](double, double) {
    auto self = weak.lock();
    if (self && self->textField_->isFirstResponder() && !self->active_) self->setActive(true);
  });
  keyboardMan_->setAnimateWhenKeyboardDisappear([weak](double) {
    auto self = weak.lock();
    if (self && self->active_) self->setActive(false);
  });

  // The first look is derived by the same methods as later ones; they use the subviews directly,
  // so those must exist by now.
  updateDanmuInsets();
  updatePlaceholder();
  showButtonsByActive();
  updateColors();
  setNeedsLayout();
}

void KWLPlayerInputBar::attatchToView(ui::View& view) {
  attachedView_ = &view;
  setFrame(view.bounds());
  setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  view.addSubview(sharedAs<ui::View>());
}

void KWLPlayerInputBar::setActive(bool active) {
  // Changed first, because the keyboard callbacks and the updates below read it; a callback that
  // finds the value already in place does not call setActive again.
  active_ = active;
  if (active) {
    if (!textField_->isFirstResponder()) textField_->becomeFirstResponder();
  } else {
    stopIndicationAniamiton();
    endEditing(true);
  }
  updatePlaceholder();
  showButtonsByActive();
  updateColors();
  setNeedsLayout();
  // Laid out now rather than in the next pass, so the new frames fall inside an animation the
  // caller may be running.
  layoutIfNeeded();
}

void KWLPlayerInputBar::clearText() {
  textField_->setText("");
  updateColors();
  // updateColors refreshes the buttons for an idle bar alone, so this call covers an active one as
  // well.
  showButtonsByActive();
  setNeedsLayout();
}

void KWLPlayerInputBar::startIndicatorAnimation() {
  sendButton_->setTitle(std::string());
  indicator_->startAnimating();
}

void KWLPlayerInputBar::stopIndicationAniamiton() {
  sendButton_->setTitle(KWLLocalizedString("发送"));
  indicator_->stopAnimating();
}

void KWLPlayerInputBar::setDanmuTips(std::string tips) {
  danmuTips_ = std::move(tips);
  updatePlaceholder();
}

void KWLPlayerInputBar::danmuAction() {
  danmuButton_->setSelected(!danmuButton_->isSelected());
  updateDanmuInsets();
  updatePlaceholder();
  // In an idle bar the field's left edge depends on the selection: 66 when selected, 6 otherwise.
  setNeedsLayout();
}

void KWLPlayerInputBar::updateDanmuInsets() {
  danmuButton_->setTitleEdgeInsets(danmuButton_->isSelected() ? ui::EdgeInsets{9, 20, 9, 6} : ui::EdgeInsets{9, 6, 9, 20});
}

void KWLPlayerInputBar::updatePlaceholder() {
  const std::string text = danmuButton_->isSelected() ? danmuTips_ : KWLLocalizedString("说点什么");
  ui::TextAttributes attributes;
  attributes.foregroundColor = ui::Color::rgb255(166, 166, 166);
  attributes.font = KWLConfig::baseRegularFontWithSize(14);
  textField_->setAttributedPlaceholder(ui::AttributedString(text, attributes));
}

void KWLPlayerInputBar::sendText(const std::string& text) {
  if (text.empty() || !sendTextBlock_) return;
  sendTextBlock_(*this, text);
}

bool KWLPlayerInputBar::textFieldShouldReturn(ui::TextField& field) {
  const std::string trimmed = kwl_trim(field.text());
  if (!trimmed.empty()) sendText(trimmed);
  return false;
}

void KWLPlayerInputBar::showButtonsByActive() {
  const bool hasText = !textField_->text().empty();
  const bool typing = active_ || hasText;
  // The send button overlaps the place of the share button, so the two must not show together. An
  // idle, empty bar shows share and details; typing swaps them for send. The sponsor button is
  // left visible in both cases.
  sendButton_->setHidden(!typing);
  showDetailButton_->setHidden(typing);
  shareButton_->setHidden(typing);
  danmuButton_->setHidden(!(active_ || danmuButton_->isSelected()));
}

void KWLPlayerInputBar::updateColors() {
  const bool hasText = !textField_->text().empty();
  sendButton_->setBackgroundColor(hasText ? KWLConfig::defaultTintColor() : ui::Color::rgb255(153, 153, 153, 0.7));
  textField_->setBackgroundColor(active_ || hasText ? textFieldHighlightColor() : textFieldNormalColor());
  // An active bar shows the send button whether or not there is text; in an idle one a text change
  // can swap the buttons.
  if (!active_) showButtonsByActive();
}

void KWLPlayerInputBar::layoutSubviews() {
  const double w = bounds().width();
  const double h = bounds().height();
  const double y = (h - kButton) / 2;
  // Placed from the right edge inwards, later frames relying on earlier ones, so the order
  // matters. For w = 375 the left edges are sponsor 331, share 283, details 235 and send 278.
  sponsorButton_->setFrame({w - 6 - kButton, y, kButton, kButton});
  shareButton_->setFrame({sponsorButton_->frame().x() - 10 - kButton, y, kButton, kButton});
  showDetailButton_->setFrame({shareButton_->frame().x() - 10 - kButton, y, kButton, kButton});
  sendButton_->setFrame({sponsorButton_->frame().x() - 10 - kSendWidth, y, kSendWidth, kButton});
  indicator_->setCenter({kSendWidth / 2, kButton / 2});
  danmuButton_->setFrame({6, y, kDanmuWidth, kButton});
  // Comes last, because it reads the button frames set above.
  layoutField();
}

void KWLPlayerInputBar::layoutField() {
  const double y = (bounds().height() - kButton) / 2;
  const bool hasText = !textField_->text().empty();
  const double danmuRight = danmuButton_->frame().maxX() + 10;
  // For w = 375 an active field spans 66 to 268. An idle, empty one without danmu selected spans 6
  // to 225; text left in it moves the right edge to 268, since send then stands in for share and
  // details.
  double left = 0, right = 0;
  if (active_) {
    left = danmuRight;
    right = sendButton_->frame().x() - 10;
  } else {
    left = danmuButton_->isSelected() ? danmuRight : 6;
    right = hasText ? sendButton_->frame().x() - 10 : showDetailButton_->frame().x() - 10;
  }
  // A bar too narrow for its buttons gives the field zero width, not a negative one.
  textField_->setFrame({left, y, std::max(0.0, right - left), kButton});
}
