/*
 * Shows a modal text editor in a window of its own and tells the delegate what the user chose.
 * Showing creates the window, builds the card anew, fills it and fades it in; hiding fades it out
 * and then drops the card and the window, so the text and image views exist only between the two.
 * isShow_ guards both ends: it is set before anything is built and cleared only once the hide
 * animation has finished. Both buttons close through the same hide method.
 */
#include "sharing/KWLShareEditorView.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sharing/KWLWeiBoEditTextView.h"

// Starts fully transparent, the state from which the show animation fades to half-opaque black.
KWLShareEditorView::KWLShareEditorView() : ui::View(ui::Screen::main().bounds()) {
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0));
  setAutoresizingMask(ui::Autoresizing::FlexibleSize);
}

void KWLShareEditorView::buildContent() {
  const auto screen = ui::Screen::main().bounds();
  // The card is centred in the height that remains above a 216-point strip at the bottom. On a
  // 667-point screen its top is (667 - 216 - 200) * 0.5 = 125.5.
  contentView_ = std::make_shared<ui::View>(ui::Rect{40, (screen.height() - 216 - 200) * 0.5, screen.width() - 80, 200});
  contentView_->setBackgroundColor(ui::Color::whiteColor());
  contentView_->setAlpha(0);
  contentView_->layer().setCornerRadius(8);
  contentView_->setClipsToBounds(true);
  const double w = contentView_->bounds().width();
  // Makes a button on the card that runs the given member function on a tap. The disabled colour
  // matters for send, which the letter limit can turn off.
  auto button = [&](const char* text, ui::Rect frame, void (KWLShareEditorView::*action)()) {
    auto b = std::make_shared<ui::Button>(frame);
    b->setTitle(KWLUtility::KWLLocalizedString(text));
    b->titleLabel().setFont(KWLConfig::baseMediumFontWithSize(15));
    b->setTitleColor(KWLConfig::defaultTintColor());
    b->setTitleColor(ui::Color::grayColor(), ui::ControlStates::Disabled);
    b->addAction(ui::ControlEvent::TouchUpInside, [this, action](ui::Control&) { (this->*action)(); });
    contentView_->addSubview(b);
    return b;
  };
  cancelButton_ = button("取消", {0, 0, 50, 40}, &KWLShareEditorView::cancelButtonAction);
  sendButton_ = button("分享", {w - 50, 0, 50, 40}, &KWLShareEditorView::sendButtonAction);
  titleLabel_ = std::make_shared<ui::Label>(ui::Rect{(w - 100) / 2, 0, 100, 40});
  titleLabel_->setText(KWLUtility::KWLLocalizedString("新浪微博"));
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  titleLabel_->setTextColor(KWLConfig::liveTitleColor());
  titleLabel_->setFont(KWLConfig::baseBoldFontWithSize(16));
  contentView_->addSubview(titleLabel_);
  auto line = std::make_shared<ui::View>(ui::Rect{0, 39, w, 0.5});
  line->setBackgroundColor(KWLConfig::divideLineColor());
  contentView_->addSubview(line);
  // The text leaves a 70-point column for the picture. On a 320-point screen w is 240, so the text
  // spans 5 to 170 and the picture 175 to 235.
  contentTextView_ = KWLWeiBoEditTextView::make({5, 45, w - 5 - 70, 200 - 45 - 5});
  contentTextView_->setFont(KWLConfig::baseMediumFontWithSize(12));
  contentTextView_->setTextColor(KWLConfig::liveTitleColor());
  // The text view's callback holds the button weakly, so it does not keep it alive and does
  // nothing once the button is gone.
  std::weak_ptr<ui::Button> send = sendButton_;
  contentTextView_->numberOfLetterBeyondLimits([send](bool over) {
    if (auto b = send.lock()) b->setEnabled(!over);
  });
  contentView_->addSubview(contentTextView_);
  contentImageView_ = std::make_shared<ui::ImageView>(ui::Rect{w - 5 - 60, 50, 60, 106});
  contentImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  contentImageView_->setClipsToBounds(true);
  contentView_->addSubview(contentImageView_);
}

void KWLShareEditorView::showShareEditorViewWithText(const std::string& text, const std::optional<std::string>& imageURL,
                                                     std::function<void()> completion) {
  // A second call would replace the window and card in use. The flag stays true through the
  // fade-out, so a show during that time is dropped as well.
  if (isShow_) return;
  isShow_ = true;
  overlayWindow_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
  overlayWindow_->setBackgroundColor(ui::Color::clearColor());
  overlayWindow_->setWindowLevel(ui::Window::kLevelStatusBar);
  overlayWindow_->addSubview(sharedAs<ui::View>());
  overlayWindow_->setHidden(false);
  // The card has to be built before the text and image are set below, since buildContent creates
  // the views they go to.
  buildContent();
  addSubview(contentView_);
  imageURL_ = imageURL;
  contentTextView_->setText(text);
  // The placeholder stays in place when there is no address, when imageURL gives none, or when the
  // download fails.
  contentImageView_->setImage(ui::Image::named("weibo_default"));
  if (imageURL) {
    if (auto url = KWLUtility::imageURL(*imageURL, 1, 120, 212, std::string_view("jpg"))) {
      // A download may finish after the editor has closed. Each showing has a new image view, so a
      // late picture finds its weak pointer expired and cannot land in the next card.
      std::weak_ptr<ui::ImageView> weak = contentImageView_;
      ui::RemoteImage::load(*url, [weak](foundation::Result<std::shared_ptr<const ui::Image>> image) {
        if (auto v = weak.lock(); v && image) v->setImage(*image);
      });
    }
  }
  auto self = sharedAs<KWLShareEditorView>();
  ui::View::animate(
      0.4,
      [self] {
        self->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.5));
        self->contentView_->setAlpha(1);
      },
      [self, completion = std::move(completion)](bool) {
        // A hide takes 0.3 seconds against 0.4 here, so one started right after the show may
        // already have dropped the text view.
        if (self->contentTextView_) self->contentTextView_->becomeFirstResponder();
        if (completion) completion();
      });
}

void KWLShareEditorView::hideShareEditorViewWithCompletion(std::function<void()> completion) {
  if (!isShow_) return;
  auto self = sharedAs<KWLShareEditorView>();
  ui::View::animate(
      0.3,
      [self] {
        self->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0));
        if (self->contentView_) self->contentView_->setAlpha(0);
      },
      [self, completion = std::move(completion)](bool) {
        // The delegate gets this call at the end of a hide whichever button began it; after a send
        // it follows shareWeiboText.
        if (auto d = self->delegate_.lock()) d->shareWeiboCancel();
        if (self->contentView_) self->contentView_->removeFromSuperview();
        self->contentView_.reset();
        self->contentTextView_.reset();
        self->contentImageView_.reset();
        self->removeFromSuperview();
        if (self->overlayWindow_) self->overlayWindow_->setHidden(true);
        self->overlayWindow_.reset();
        // Cleared before the completion runs, so the completion may open the editor again.
        self->isShow_ = false;
        if (completion) completion();
      });
}

void KWLShareEditorView::cancelButtonAction() {
  endEditing(true);
  hideShareEditorViewWithCompletion(nullptr);
}

void KWLShareEditorView::sendButtonAction() {
  endEditing(true);
  // The text is read before the hide, whose last step drops the text view. The delegate gets the
  // address that was passed to show, not the loaded picture.
  if (auto d = delegate_.lock(); d && contentTextView_) d->shareWeiboText(contentTextView_->text(), imageURL_);
  hideShareEditorViewWithCompletion(nullptr);
}
