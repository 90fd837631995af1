/*
 * Builds the share editor in code and wires it to two callbacks that are handed over anew on each
 * showing. The factory makes the view its text view's delegate, so typing reaches
 * textViewDidChange, which redraws the counter and switches the share button. The buttons only run
 * the stored callbacks; closing the view is left to them. Limit and counter colours come from
 * KWLWeiBoEditTextView, so both editors follow one rule.
 */
#include "sharing/KWLShareWeiboEditView.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImage.h"
#include "sharing/KWLWeiBoEditTextView.h"

// The delegate needs a shared_ptr to the view, which does not exist yet inside the constructor. A
// view built without this call gets no change events, so its counter and share button would not
// follow the typing.
std::shared_ptr<KWLShareWeiboEditView> KWLShareWeiboEditView::shareWeiboEditView() {
  auto view = std::make_shared<KWLShareWeiboEditView>();
  view->shareTextView_->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(view));
  return view;
}

// The frames are fixed for a 295 x 200 box: the text view spans x 5 to 225 and the picture 230 to
// 290, so a change of one width moves its neighbour.
KWLShareWeiboEditView::KWLShareWeiboEditView() : ui::View(ui::Rect{0, 0, 295, 200}) {
  setBackgroundColor(ui::Color::whiteColor());
  layer().setCornerRadius(8);
  setClipsToBounds(true);
  auto button = [&](const char* text, ui::Rect frame, void (KWLShareWeiboEditView::*action)()) {
    auto b = std::make_shared<ui::Button>(frame);
    b->setTitle(KWLUtility::KWLLocalizedString(text));
    b->setTitleColor(KWLConfig::defaultTintColor());
    b->setTitleColor(ui::Color::grayColor(), ui::ControlStates::Disabled);
    // The action captures a raw this, so it must not fire once the view is gone.
    b->addAction(ui::ControlEvent::TouchUpInside, [this, action](ui::Control&) { (this->*action)(); });
    addSubview(b);
    return b;
  };
  cancelButton_ = button("取消", {0, 0, 50, 40}, &KWLShareWeiboEditView::cancelButtonAction);
  shareButton_ = button("分享", {245, 0, 50, 40}, &KWLShareWeiboEditView::shareButtonAction);
  titleLabel_ = std::make_shared<ui::Label>(ui::Rect{97, 0, 100, 40});
  titleLabel_->setText(KWLUtility::KWLLocalizedString("新浪微博"));
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  addSubview(titleLabel_);
  shareTextView_ = std::make_shared<ui::TextView>(ui::Rect{5, 45, 220, 130});
  addSubview(shareTextView_);
  textNumberLabel_ = std::make_shared<ui::Label>(ui::Rect{5, 178, 220, 18});
  textNumberLabel_->setTextAlignment(ui::TextAlignment::Right);
  addSubview(textNumberLabel_);
  shareImageView_ = std::make_shared<ui::ImageView>(ui::Rect{230, 50, 60, 106});
  shareImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  shareImageView_->setClipsToBounds(true);
  addSubview(shareImageView_);
}

void KWLShareWeiboEditView::showWeiboEditViewWithText(const std::string& text, const std::optional<std::string>& imageURL,
                                                      std::function<void()> shareAction,
                                                      std::function<void()> cancelAction) {
  shareAction_ = std::move(shareAction);
  cancelAction_ = std::move(cancelAction);
  imageURL_ = imageURL;
  // Callbacks are stored first, then the text and the counter are filled in. The counter is
  // written here by hand in UTF-16 units, where an emoji outside the basic plane counts as 2.
  shareTextView_->becomeFirstResponder();
  shareTextView_->setText(text);
  textNumberLabel_->setText(std::to_string(foundation::utf16Length(text)) + "/" +
                            std::to_string(KWLWeiBoEditTextView::kLimit));
  shareImageView_->setImage(ui::Image::named("weibo_default"));
  if (imageURL) {
    if (auto url = KWLUtility::imageURL(*imageURL, 1, 120, 212, std::string_view("jpg"))) {
      // A weak pointer lets the view go away during the download; a late picture is then dropped.
      std::weak_ptr<ui::ImageView> weak = shareImageView_;
      ui::RemoteImage::load(*url, [weak](foundation::Result<std::shared_ptr<const ui::Image>> image) {
        if (auto v = weak.lock(); v && image) v->setImage(*image);
      });
    }
  }
}

void KWLShareWeiboEditView::textViewDidChange(ui::TextView& view) {
  const std::size_t count = foundation::utf16Length(view.text());
  textNumberLabel_->setAttributedText(KWLWeiBoEditTextView::counterText(count, KWLConfig::defaultGrayColor()));
  // The limit itself is allowed: 120 units keep the button enabled, 121 disable it until text is
  // deleted.
  shareButton_->setEnabled(count <= KWLWeiBoEditTextView::kLimit);
}

// Editing ends before the callback runs, so the keyboard is already dismissed when the caller
// removes the view. Sharing leaves editing as it is.
void KWLShareWeiboEditView::cancelButtonAction() {
  endEditing(true);
  if (cancelAction_) cancelAction_();
}

void KWLShareWeiboEditView::shareButtonAction() {
  if (shareAction_) shareAction_();
}
