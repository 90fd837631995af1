/*
 * Builds the two gift cards and the full-screen layer and carries out what the scheduler decides
 * about them. A task enters through addNewTask, comes back from the scheduler as a showTask or
 * startAnimation call, and its end is reported as lineDone or animationDone, which lets the next
 * one start. The scheduler's calls reach straight into the cards, so the view has to be loaded
 * before the scheduler is used. Callbacks hold the controller weakly and do nothing once it is
 * gone.
 */
#include "gifts/KWLGiftDanmakuController.h"

#include "app/core/KWLUtility.h"
#include "gifts/KWLGiftDanmakuCell.h"
#include "gifts/KWLGiftDanmakuHitView.h"
#include "gifts/KWLGiftPreciousView.h"
#include "models/app/KWLUser.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftComboTask.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kGiftSoundOnKey = "KWLGiftSoundOnKey";
constexpr double kCardWidth = KWLGiftDanmakuCell::kWidth;
constexpr double kCardHeight = KWLGiftDanmakuCell::kHeight;

}  // namespace

KWLGiftDanmakuController::KWLGiftDanmakuController() = default;
KWLGiftDanmakuController::~KWLGiftDanmakuController() = default;

void KWLGiftDanmakuController::loadView() {
  auto view = std::make_shared<KWLGiftDanmakuHitView>(ui::Rect{0, 0, kCardWidth, 2 * kCardHeight + kLineGap});
  view->setBackgroundColor(ui::Color::clearColor());
  setView(view);
  // Needs setView first, since the cards are added to view(). The precious layer is made
  // afterwards, so the layout run inside ensureCells still finds it null, and it is added after
  // both cards.
  ensureCells();
  preciousView_ = std::make_shared<KWLGiftPreciousView>(ui::Screen::main().bounds());
  std::weak_ptr<KWLGiftDanmakuController> weak = weakAs<KWLGiftDanmakuController>();
  preciousView_->showUserInfo([weak] {
    auto self = weak.lock();
    if (!self || !self->currentPreciousTask_ || !self->userTouched_) return;
    if (const auto& sender = self->currentPreciousTask_->giftSender()) self->userTouched_(sender);
  });
  view->addSubview(preciousView_);
}

void KWLGiftDanmakuController::ensureCells() {
  // Both cards are made together, so the first one stands for the pair and a second call adds
  // nothing.
  if (cells_[0]) return;
  // The sound switch is read once per lane: a change reaches the next room's lines.
  const bool soundOn = foundation::UserDefaults::standard().boolean(kGiftSoundOnKey);
  for (int line = 0; line < 2; ++line) {
    auto cell = KWLGiftDanmakuCell::giftDanmakuCell();
    cell->setTag(line);
    cell->setSoundOn(soundOn);
    std::weak_ptr<KWLGiftDanmakuController> weak = weakAs<KWLGiftDanmakuController>();
    cell->setUserTouched([weak](const std::shared_ptr<KWLUser>& sender) {
      auto self = weak.lock();
      if (self && self->userTouched_) self->userTouched_(sender);
    });
    cells_[static_cast<std::size_t>(line)] = cell;
    view()->addSubview(cell);
  }
  viewDidLayoutSubviews();
}

void KWLGiftDanmakuController::viewDidLayoutSubviews() {
  if (!cells_[0]) return;
  const double h = view()->bounds().height();
  // Centre and size only: a card on the lane carries its slide as its transform.
  cells_[0]->setCenter({-kCardWidth / 2, h - kCardHeight / 2});
  cells_[1]->setCenter({-kCardWidth / 2, h - kCardHeight - kLineGap - kCardHeight / 2});
  hidePreciousViewIfNeeded();
  if (preciousView_) {
    // Cover the whole screen wherever the lines sit.
    const ui::Point origin = view()->convertPointToView({0, 0}, nullptr);
    const ui::Rect screen = ui::Screen::main().bounds();
    // The frame is in this view's own coordinates, so the offset is negated: a view whose corner
    // sits at (0, 300) gives the layer the origin (0, -300).
    preciousView_->setFrame({-origin.x, -origin.y, screen.width(), screen.height()});
  }
}

// The full-screen layer shows only in the portrait orientations; out of the tree its runs go
// on unseen, so waiting precious gifts are still worked off.
void KWLGiftDanmakuController::hidePreciousViewIfNeeded() {
  if (!preciousView_) return;
  const auto o = ui::Device::current().orientation();
  const bool portrait = o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown;
  if (portrait && !preciousView_->superview()) {
    view()->addSubview(preciousView_);
  } else if (!portrait && preciousView_->superview()) {
    preciousView_->removeFromSuperview();
  }
}

ui::AttributedString KWLGiftDanmakuController::preciousTopInfo(const KWLGiftComboTask& task) {
  // A missing sender, name, gift or description becomes empty text, so the line is still built.
  const std::string name = task.giftSender() ? task.giftSender()->userName().value_or("") : "";
  const std::string gift = KWLLocalizedString("送") + (task.gift() ? task.gift()->giftDescription().value_or("") : "");
  ui::TextAttributes shadowed;
  shadowed.shadow = ui::TextShadow{ui::Color::rgba(0, 0, 0, 0.8), {0, 1}, 0};
  ui::TextAttributes nameStyle = shadowed;
  nameStyle.foregroundColor = ui::Color::rgba(1.0, 188 / 255.0, 0);
  ui::TextAttributes giftStyle = shadowed;
  giftStyle.foregroundColor = ui::Color::whiteColor();
  ui::AttributedString text(name, nameStyle);
  text.append(" ", shadowed);
  text.append(gift, giftStyle);
  return text;
}

void KWLGiftDanmakuController::addNewTask(const std::shared_ptr<KWLGiftComboTask>& task) {
  // Called only to have the view loaded: the scheduler asks isLineFree at once, which dereferences
  // the cards.
  view();
  scheduler_.addNewTask(task);
}

void KWLGiftDanmakuController::clearDanmaku() {
  // The same need as in addNewTask: disableCombo and setHidden use the cards and the view.
  view();
  scheduler_.clearDanmaku();
}

bool KWLGiftDanmakuController::isLineFree(int line) const {
  return !cells_.at(static_cast<std::size_t>(line))->animatingCombo();
}

std::optional<std::int64_t> KWLGiftDanmakuController::lineSenderID(int line) const {
  return senders_.at(static_cast<std::size_t>(line));
}

void KWLGiftDanmakuController::showTask(const std::shared_ptr<KWLGiftComboTask>& task, int line) {
  if (line != 0 && line != 1) return;
  // Kept after the card has left, so that lineFor sends this sender's next gift to the same line.
  senders_[static_cast<std::size_t>(line)] = task->giftSender() ? task->giftSender()->userID() : std::nullopt;
  if (taskShown_) taskShown_(task);
  std::weak_ptr<KWLGiftDanmakuController> weak = weakAs<KWLGiftDanmakuController>();
  // The block carries the task along because lineDone takes that task's combo count off the line.
  // It runs once the card has slid out, and the delay then leaves a pause before the next card.
  cells_[static_cast<std::size_t>(line)]->show(task, [weak, line, task] {
    foundation::afterSeconds(kLineDoneDelaySeconds, [weak, line, task] {
      if (auto self = weak.lock()) self->scheduler_.lineDone(line, task);
    });
  });
}

void KWLGiftDanmakuController::enableCombo() {
  for (const auto& cell : cells_) cell->setStopCombo(false);
}

void KWLGiftDanmakuController::disableCombo() {
  for (const auto& cell : cells_) cell->setStopCombo(true);
}

void KWLGiftDanmakuController::setHidden(bool hidden) { view()->setHidden(hidden); }

void KWLGiftDanmakuController::startAnimation(const std::string& code, const std::shared_ptr<KWLGiftComboTask>& task) {
  // Started after the current call has returned, as the layer expects.
  std::weak_ptr<KWLGiftDanmakuController> weak = weakAs<KWLGiftDanmakuController>();
  foundation::afterSeconds(0, [weak, code, task] {
    auto self = weak.lock();
    if (!self) return;
    // Brings the layer's place and its presence in the view tree up to date with the current
    // orientation before the run begins.
    self->viewDidLayoutSubviews();
    // Set before the run starts, so a touch on the top text finds this task's sender.
    self->currentPreciousTask_ = task;
    const bool started = self->preciousView_->start(code, preciousTopInfo(*task), [weak] {
      if (auto s = weak.lock()) s->scheduler_.animationDone();
    });
    if (!started) self->scheduler_.animationDone();  // an unknown kind must not stop the queue
  });
}
