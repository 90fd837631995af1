/*
 * Builds the notice in a factory and passes a tap on its button to the action stored through
 * dismiss; without a stored action the tap has no effect.
 */
#include "room/KWLVoteStartInvaildView.h"

#include "app/core/KWLUtility.h"

// The handler is wired after make_shared because weak_from_this is empty until a shared_ptr owns
// the view. Its weak capture keeps the view from owning itself through its own button.
std::shared_ptr<KWLVoteStartInvaildView> KWLVoteStartInvaildView::voteStartInvaildView() {
  auto v = std::make_shared<KWLVoteStartInvaildView>();
  v->setBackgroundColor(ui::Color::whiteColor());
  v->voteTitleLabel_ = std::make_shared<ui::Label>();
  v->voteTitleLabel_->setFont(ui::Font::boldSystemFont(16));
  v->voteInvaildTipLabel_ = std::make_shared<ui::Label>();
  v->voteInvaildTipLabel_->setFont(ui::Font::systemFont(14));
  v->voteInvaildTipLabel_->setTextColor(ui::Color::white(0.4));
  v->voteInvaildTipLabel_->setTextAlignment(ui::TextAlignment::Center);
  v->confirmBtn_ = std::make_shared<ui::Button>();
  v->confirmBtn_->setBackgroundColor(ui::Color::white(150 / 255.0));
  v->confirmBtn_->setTitleColor(ui::Color::whiteColor());
  v->confirmBtn_->layer().setCornerRadius(4);
  // The disabled start button closes the notice.
  std::weak_ptr<ui::Responder> weak = v->weak_from_this();
  v->confirmBtn_->addTarget(weak, ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = std::static_pointer_cast<KWLVoteStartInvaildView>(weak.lock())) s->closeVote();
  });
  v->addSubview(v->voteTitleLabel_);
  v->addSubview(v->voteInvaildTipLabel_);
  v->addSubview(v->confirmBtn_);
  v->voteTitleLabel_->setText(KWLLocalizedString("观众投票"));
  v->voteInvaildTipLabel_->setText(KWLLocalizedString("投票进行中，不能发起新的投票"));
  v->confirmBtn_->setTitle(KWLLocalizedString("发起投票"));
  return v;
}

// The rows end at 126, which leaves 12 points below the button in the controller's 138-point
// notice.
void KWLVoteStartInvaildView::layoutSubviews() {
  ui::View::layoutSubviews();
  const double W = bounds().size.width;
  voteTitleLabel_->setFrame({15, 10, W - 30, 24});
  voteInvaildTipLabel_->setFrame({15, 44, W - 30, 30});
  confirmBtn_->setFrame({15, 86, W - 30, 40});
}
