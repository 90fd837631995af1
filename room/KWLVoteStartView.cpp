/*
 * Lays out the form and reduces it to one callback: confirming passes an object with the chosen
 * position and both texts, closing passes a null value. The factory builds the controls, durations
 * arrive later through setupVoteTimeOptions, and both edits and that arrival go through
 * recomputeConfirm. Tapping a duration button changes timeOptIndex_ and the highlight but not the
 * confirm state, and the owner has to map the position back to minutes with the list it supplied.
 */
#include "room/KWLVoteStartView.h"

#include "app/core/KWLUtility.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Image.h"

namespace {

const ui::Color kRed = ui::Color::rgb255(255, 83, 83);

std::shared_ptr<ui::Label> label(double size, bool bold) {
  auto l = std::make_shared<ui::Label>();
  l->setFont(bold ? ui::Font::boldSystemFont(size) : ui::Font::systemFont(size));
  l->setTextColor(ui::Color::rgb255(51, 51, 51));
  return l;
}

std::shared_ptr<ui::TextField> field() {
  auto f = std::make_shared<ui::TextField>();
  f->setFont(ui::Font::systemFont(14));
  f->layer().setBorderWidth(1);
  f->layer().setBorderColor(ui::Color::white(220 / 255.0));
  f->layer().setCornerRadius(4);
  return f;
}

}  // namespace

// Runs awakeFromNib once a shared_ptr owns the view, since the handlers need weak_from_this. A
// second run would append four more buttons.
std::shared_ptr<KWLVoteStartView> KWLVoteStartView::voteStartView() {
  auto v = std::make_shared<KWLVoteStartView>();
  v->awakeFromNib();
  return v;
}

void KWLVoteStartView::awakeFromNib() {
  setBackgroundColor(ui::Color::whiteColor());
  voteTitleLabel_ = label(16, true);
  voteTimeTitleLabel_ = label(13, false);
  voteOptTitleLabel_ = label(13, false);
  voteOpt1TF_ = field();
  voteOpt2TF_ = field();
  confirmBtn_ = std::make_shared<ui::Button>();
  confirmBtn_->layer().setCornerRadius(4);
  confirmBtn_->setTitleColor(ui::Color::whiteColor());
  closeBtn_ = std::make_shared<ui::Button>();
  closeBtn_->setTitle("✕");
  closeBtn_->setTitleColor(ui::Color::white(0.6));
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
           voteTitleLabel_, voteTimeTitleLabel_, voteOptTitleLabel_, voteOpt1TF_, voteOpt2TF_, confirmBtn_, closeBtn_}) {
    addSubview(v);
  }
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // Locks at tap time. A strong capture would form a cycle from view to button to handler and
  // back.
  auto self = [weak] { return std::static_pointer_cast<KWLVoteStartView>(weak.lock()); };
  for (long i = 0; i < 4; ++i) {
    auto b = std::make_shared<ui::Button>();
    // The tag equals the position in voteBtnsArr_; chooseVoteTime stores it as the chosen
    // duration's index.
    b->setTag(i);
    b->setTitleColor(ui::Color::rgb255(51, 51, 51));
    b->titleLabel().setFont(ui::Font::systemFont(13));
    b->layer().setBorderWidth(1);
    b->layer().setBorderColor(ui::Color::white(220 / 255.0));
    b->layer().setCornerRadius(4);
    b->addTarget(weak, ui::ControlEvent::TouchUpInside, [self](ui::Control& c) {
      if (auto s = self()) s->chooseVoteTime(static_cast<ui::Button&>(c));
    });
    voteBtnsArr_.push_back(b);
    addSubview(b);
  }
  confirmBtn_->addTarget(weak, ui::ControlEvent::TouchUpInside, [self](ui::Control&) {
    if (auto s = self()) s->confirmSetting();
  });
  closeBtn_->addTarget(weak, ui::ControlEvent::TouchUpInside, [self](ui::Control&) {
    if (auto s = self()) s->closeVote();
  });
  for (const auto& f : {voteOpt1TF_, voteOpt2TF_}) {
    f->addTarget(weak, ui::ControlEvent::EditingChanged, [self](ui::Control&) {
      if (auto s = self()) s->recomputeConfirm();
    });
  }

  confirmBtn_->setTitle(KWLLocalizedString("发起投票"));
  voteTitleLabel_->setText(KWLLocalizedString("观众投票"));
  voteTimeTitleLabel_->setText(KWLLocalizedString("请选择投票时间"));
  voteOptTitleLabel_->setText(KWLLocalizedString("请填写投票内容"));
  voteOpt1TF_->setPlaceholder(KWLLocalizedString("请输入选项A"));
  voteOpt2TF_->setPlaceholder(KWLLocalizedString("请输入选项B"));
  timeOptIndex_ = 0;
  // Needs the buttons created above. It preselects the first, so index 0 is a highlighted choice
  // and not an unseen default.
  chooseVoteTime(*voteBtnsArr_[0]);
  setConfimButtonEnable(false);
}

void KWLVoteStartView::layoutSubviews() {
  ui::View::layoutSubviews();
  const double W = bounds().size.width;
  const bool compact = bounds().size.height < 300;  // the landscape sheet
  voteTitleLabel_->setFrame({15, 10, W - 60, 24});
  closeBtn_->setFrame({W - 40, 8, 30, 30});
  double y = compact ? 38 : 50;
  voteTimeTitleLabel_->setFrame({15, y, W - 30, 18});
  y += compact ? 20 : 26;
  // Four columns with three 10-point gaps and 15-point margins: at W = 375 a button is (375 - 30 -
  // 30) / 4 = 78.75 wide.
  const double bw = (W - 30 - 3 * 10) / 4;
  for (std::size_t i = 0; i < voteBtnsArr_.size(); ++i) {
    voteBtnsArr_[i]->setFrame({15 + double(i) * (bw + 10), y, bw, 30});
  }
  y += compact ? 36 : 46;
  voteOptTitleLabel_->setFrame({15, y, W - 30, 18});
  y += compact ? 20 : 26;
  if (compact) {
    const double fw = (W - 40) / 2;
    voteOpt1TF_->setFrame({15, y, fw, 32});
    voteOpt2TF_->setFrame({25 + fw, y, fw, 32});
    y += 40;
  } else {
    voteOpt1TF_->setFrame({15, y, W - 30, 34});
    voteOpt2TF_->setFrame({15, y + 44, W - 30, 34});
    y += 92;
  }
  // The running y arrives here as 154 in the compact form and 240 otherwise, so the button's lower
  // edge lies at 188 of 205 or 280 of 330 points.
  confirmBtn_->setFrame({15, y, W - 30, compact ? 34.0 : 40.0});
}

void KWLVoteStartView::setupVoteTimeOptions(const std::vector<std::int64_t>& minutes) {
  voteTimeOptsArr_ = minutes;
  for (std::size_t i = 0; i < minutes.size() && i < voteBtnsArr_.size(); ++i) {
    // The loop stops at the shorter list: entries past the fourth get no button, and buttons
    // without an entry keep their state. A value below 1 hides its button but keeps its place, so
    // later positions do not shift.
    voteBtnsArr_[i]->setHidden(minutes[i] < 1);
    voteBtnsArr_[i]->setTitle(std::to_string(minutes[i]) + KWLLocalizedString("分钟"));
  }
  // The texts may have been typed before the durations came, and then no further edit would enable
  // the button.
  recomputeConfirm();
}

void KWLVoteStartView::chooseVoteTime(ui::Button& button) {
  // Clears the old highlight before setting the new one, so tapping the selected button again
  // leaves it selected.
  if (lastVoteTimeSelectedBtn_) {
    lastVoteTimeSelectedBtn_->setSelected(false);
    lastVoteTimeSelectedBtn_->layer().setBorderColor(ui::Color::white(220 / 255.0));
  }
  button.setSelected(true);
  button.layer().setBorderColor(kRed);
  timeOptIndex_ = button.tag();
  lastVoteTimeSelectedBtn_ = std::static_pointer_cast<ui::Button>(button.shared_from_this());
}

void KWLVoteStartView::recomputeConfirm() {
  // Tests for emptiness only, so a text of spaces counts as filled in.
  setConfimButtonEnable(!voteOpt1TF_->text().empty() && !voteOpt2TF_->text().empty() && !voteTimeOptsArr_.empty());
}

// Keeps flag, enabled state and colour in step. A value set from outside holds until the next
// recomputeConfirm.
void KWLVoteStartView::setConfimButtonEnable(bool enable) {
  confimButtonEnable_ = enable;
  confirmBtn_->setEnabled(enable);
  confirmBtn_->setBackgroundColor(enable ? kRed : ui::Color::white(150 / 255.0));
}

void KWLVoteStartView::confirmSetting() {
  if (!voteSettingConfirm_) return;
  foundation::Value settings = foundation::Value::object();
  settings[KWLVoteTimeDurationKey] = timeOptIndex_;
  settings[KWLVoteOpt1Key] = voteOpt1TF_->text();
  settings[KWLVoteOpt2Key] = voteOpt2TF_->text();
  voteSettingConfirm_(false, settings);
}

void KWLVoteStartView::closeVote() {
  if (voteSettingConfirm_) voteSettingConfirm_(true, foundation::Value());
}

void KWLVoteStartView::endEditing() {
  voteOpt1TF_->resignFirstResponder();
  voteOpt2TF_->resignFirstResponder();
}
