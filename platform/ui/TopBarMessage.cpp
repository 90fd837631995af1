#include "platform/ui/TopBarMessage.h"

#include <algorithm>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

namespace {
std::vector<TopBarMessage::Record>& records() {
  static std::vector<TopBarMessage::Record> r;
  return r;
}
}  // namespace

const std::vector<TopBarMessage::Record>& TopBarMessage::log() { return records(); }
void TopBarMessage::clearLog() { records().clear(); }

std::shared_ptr<TopBarMessage> TopBarMessage::current(const View& view) {
  for (auto it = view.subviews().rbegin(); it != view.subviews().rend(); ++it) {
    if (auto m = std::dynamic_pointer_cast<TopBarMessage>(*it); m && !m->hiding_) return m;
  }
  return nullptr;
}

std::shared_ptr<TopBarMessage> TopBarMessage::show(View& view, const std::string& text, TopBarMessageOptions o) {
  if (auto old = current(view)) {
    old->hiding_ = true;
    old->removeFromSuperview();
  }
  auto m = std::shared_ptr<TopBarMessage>(new TopBarMessage());
  m->text_ = text;
  m->duration_ = o.durationSeconds.value_or(o.offsetY ? kDurationWithOffset : kDefaultDuration);
  m->tapHandler_ = std::move(o.tapHandler);
  m->setBackgroundColor(o.backgroundColor.value_or(kDefaultBackground));
  m->setClipsToBounds(true);
  auto label = std::make_shared<Label>();
  label->setText(text);
  label->setFont(o.font.value_or(Font::systemFont(14)));
  label->setTextColor(o.textColor.value_or(Color::whiteColor()));
  label->setTextAlignment(TextAlignment::Center);
  m->label_ = label;
  m->addSubview(label);
  if (o.icon) {
    m->icon_ = std::make_shared<ImageView>(o.icon);
    m->addSubview(m->icon_);
  }
  records().push_back({view.weakAs<View>(), text, o.offsetY, m->duration_, o.backgroundColor});

  const double y = o.offsetY.value_or(0);
  const Rect shown{0, y, view.bounds().width(), kHeight};
  View::performWithoutAnimation([&] { m->setFrame(shown.offsetBy(0, -kHeight)); });
  view.addSubview(m);
  View::animate(kSlideSeconds, [m, shown] { m->setFrame(shown); });
  std::weak_ptr<TopBarMessage> weak = m;
  m->timer_ = foundation::Timer::scheduledSeconds(
      m->duration_, false,
      [weak](foundation::Timer&) {
        if (auto self = weak.lock()) self->hide();
      },
      foundation::RunLoopMode::Common);
  return m;
}

void TopBarMessage::layoutSubviews() {
  const Rect b = bounds();
  double x = 12;
  if (icon_) {
    const Size s = icon_->bounds().size;
    icon_->setFrame({x, (b.height() - s.height) / 2, s.width, s.height});
    x += s.width + 6;
  }
  label_->setFrame({x, 0, std::max(0.0, b.width() - x - 12), b.height()});
}

void TopBarMessage::hide() {
  if (hiding_) return;
  hiding_ = true;
  if (timer_) std::static_pointer_cast<foundation::Timer>(timer_)->invalidate();
  auto self = sharedAs<TopBarMessage>();
  const Rect f = frame();
  View::animate(kSlideSeconds, [self, f] { self->setFrame(f.offsetBy(0, -kHeight)); },
                [self](bool) { self->removeFromSuperview(); });
}

void TopBarMessage::tap() {
  auto handler = tapHandler_;
  hide();
  if (handler) handler();
}

void TopBarMessage::touchesEnded(const TouchSet&) { tap(); }

}  // namespace ui
