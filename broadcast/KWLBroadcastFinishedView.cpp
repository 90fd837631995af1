/*
 * Builds the card once and afterwards only changes its texts. The factory is the way in: until
 * build has run the labels and the button are null, and setBroadcast, layout and the accessors all
 * use them unchecked. A tap on the button goes through confirm to the stored response, which
 * decides what happens to the screen.
 */
#include "broadcast/KWLBroadcastFinishedView.h"

#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "models/app/KWLBroadcast.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace {
std::shared_ptr<ui::Label> label(const std::string& text, double size) {
  auto l = std::make_shared<ui::Label>();
  l->setText(text);
  l->setFont(ui::Font::systemFont(size));
  l->setTextColor(ui::Color::whiteColor());
  l->setTextAlignment(ui::TextAlignment::Center);
  return l;
}
}  // namespace

std::shared_ptr<KWLBroadcastFinishedView> KWLBroadcastFinishedView::broadcastFinishedView() {
  auto view = std::make_shared<KWLBroadcastFinishedView>();
  // Kept out of the constructor because weak_from_this is still empty there, and the button's
  // action would then never find the view.
  view->build();
  return view;
}

KWLBroadcastFinishedView::KWLBroadcastFinishedView() : ui::View(ui::Rect{0, 0, 375, 340}) {}

void KWLBroadcastFinishedView::build() {
  auto t = [](std::string_view s) { return KWLUtility::KWLLocalizedString(s); };
  endLabel_ = label(t("直播已结束"), 24);
  viewerTitle_ = label(t("观众人数"), 13);
  revenueTitle_ = label(t("收到台券"), 13);
  likeTitle_ = label(t("收到的赞"), 13);
  // The figures start at zero, so the card reads properly before a broadcast is set.
  viewerNum_ = label("0", 20);
  revenueNum_ = label("0", 20);
  likeNum_ = label("0", 20);
  for (const auto& l : {endLabel_, viewerTitle_, viewerNum_, revenueTitle_, revenueNum_, likeTitle_, likeNum_}) {
    addSubview(l);
  }
  confirmBtn_ = std::make_shared<ui::Button>();
  confirmBtn_->setTitle(t("好的"));
  confirmBtn_->setTitleColor(ui::Color::whiteColor());
  confirmBtn_->setBackgroundColor(ui::Color::rgb255(255, 80, 110));
  confirmBtn_->layer().setCornerRadius(4);
  confirmBtn_->setAccessibilityIdentifier("broadcastFinished.confirm");
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  confirmBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = std::static_pointer_cast<KWLBroadcastFinishedView>(weak.lock())) s->confirm();
  });
  addSubview(confirmBtn_);
}

void KWLBroadcastFinishedView::layoutSubviews() {
  ui::View::layoutSubviews();
  const double w = bounds().size.width;
  const double column = w / 3;
  endLabel_->setFrame({0, 30, w, 34});
  const std::shared_ptr<ui::Label> titles[] = {viewerTitle_, revenueTitle_, likeTitle_};
  const std::shared_ptr<ui::Label> numbers[] = {viewerNum_, revenueNum_, likeNum_};
  // Each number stands above its title in one of three equal columns. At a width of 375 a column
  // is 125, so the likes start at x 250.
  for (int i = 0; i < 3; ++i) {
    numbers[i]->setFrame({column * i, 110, column, 28});
    titles[i]->setFrame({column * i, 142, column, 20});
  }
  confirmBtn_->setFrame({40, 230, w - 80, 44});
}

void KWLBroadcastFinishedView::setBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  // A null broadcast and a missing figure both count as 0, so setting either on a card already in
  // use replaces the old numbers instead of leaving them.
  auto figure = [](std::optional<std::int64_t> n) { return kwl_formatStringWithComma(n.value_or(0)); };
  viewerNum_->setText(figure(broadcast ? broadcast->watched() : std::nullopt));
  likeNum_->setText(figure(broadcast ? broadcast->likes() : std::nullopt));
  const auto notes = broadcast ? broadcast->receivedStationNotes() : std::nullopt;
  revenueNum_->setText(notes ? kwl_formatStringWithComma(*notes) : std::string("0"));
}

void KWLBroadcastFinishedView::confirm() {
  // Without a response the tap does nothing; the card does not close itself.
  if (confirmButtonResponse_) confirmButtonResponse_();
}
