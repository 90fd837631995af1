/*
 * Builds a fixed-layout card with an invitation text and two answer buttons, then asks the server
 * for an explanation to show beneath it. Both buttons lead to the same method, which posts the
 * answer to one of two paths and, on success, reports to the completion and pops the screen.
 * Button and network callbacks hold the screen weakly, so a reply that arrives after it is gone
 * does nothing. The label and button accessors dereference pointers filled in while the view
 * loads, so they may be used only after that.
 */
#include "wallet/KWLAgentInvitationViewController.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {
using Self = KWLAgentInvitationViewController;
// The weak pointers here have the base type Responder, so the result is cast back to this class.
// The cast is unchecked and holds because they come from this screen's own weak_from_this. An
// expired pointer gives null.
std::shared_ptr<Self> lock(const std::weak_ptr<ui::Responder>& weak) { return std::static_pointer_cast<Self>(weak.lock()); }
}  // namespace

Self::KWLAgentInvitationViewController(std::shared_ptr<KWLUser> agentUser, std::function<void(bool)> completion)
    : agentUser_(std::move(agentUser)), completion_(std::move(completion)) {}

void Self::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(KWLLocalizedString("我的经纪人"));
  view()->setBackgroundColor(ui::Color::rgb255(239, 239, 244));
  const double w = view()->bounds().width();
  auto card = std::make_shared<ui::View>(ui::Rect{15, 84, w - 30, 160});
  card->setBackgroundColor(ui::Color::whiteColor());
  card->layer().setCornerRadius(3);
  card->setClipsToBounds(true);
  view()->addSubview(card);
  // Positions inside the card count from its own width. On a view 320 wide cw is 290: the accept
  // button starts at 220, the refuse button at 150, and the warning runs from 3 to 147, just short
  // of them.
  const double cw = w - 30;
  auto logo = std::make_shared<ui::ImageView>(ui::Rect{cw - 10 - 85, 5, 85, 90});
  logo->setImage(ui::Image::named("agentInvitationLogo"));
  logo->setAlpha(0.5);
  card->addSubview(logo);
  content_ = std::make_shared<ui::Label>(ui::Rect{15, 10, cw - 30, 160 - 10 - 45});
  content_->setNumberOfLines(0);
  const std::string agent = agentUser_ ? agentUser_->userName().value_or("") : std::string();
  auto me = KWLUtility::currentUser();
  ui::TextAttributes base;
  base.font = KWLConfig::baseRegularFontWithSize(14);
  base.foregroundColor = ui::Color::rgb255(102, 102, 102);
  ui::AttributedString text;
  // For user A and agent B the text is "A:", the greeting on its own line, then a red "B" followed
  // by the invitation. A missing user or name leaves its part empty.
  text.append((me ? me->userName().value_or("") : std::string()) + ":\n" + KWLLocalizedString("您好！") + "\n", base);
  ui::TextAttributes name = base;
  name.foregroundColor = ui::Color::rgb255(255, 83, 83);
  text.append(agent, name);
  text.append(" " + KWLLocalizedString("邀请你加入他（她）的旗下！"), base);
  content_->setAttributedText(text);
  card->addSubview(content_);
  auto line = std::make_shared<ui::View>(ui::Rect{0, 160 - 35, cw, 0.3});
  line->setBackgroundColor(ui::Color::rgb255(216, 216, 216));
  card->addSubview(line);
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // This lambda may capture by reference because it runs only inside viewDidLoad. The action it
  // installs outlives the method, so that one copies weak and accept.
  auto button = [&](double x, const char* title, ui::Color color, bool accept) {
    auto b = std::make_shared<ui::Button>(ui::Rect{x, 160 - 35, 70, 35});
    b->setBackgroundColor(color);
    b->setTitle(KWLLocalizedString(title));
    b->setTitleColor(ui::Color::whiteColor());
    b->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(16));
    b->addAction(ui::ControlEvent::TouchUpInside, [weak, accept](ui::Control&) {
      if (auto self = lock(weak)) self->answer(accept);
    });
    card->addSubview(b);
    return b;
  };
  accept_ = button(cw - 70, "接受", ui::Color::rgb255(255, 83, 83), true);
  refuse_ = button(cw - 140, "拒绝", ui::Color::rgb255(222, 222, 222), false);
  auto warning = std::make_shared<ui::Label>(ui::Rect{3, 160 - 35, cw - 140 - 6, 35});
  warning->setText(KWLLocalizedString("如果您不认识此人，请务必拒绝"));
  warning->setFont(KWLConfig::baseRegularFontWithSize(10));
  warning->setTextColor(ui::Color::rgb255(153, 153, 153));
  warning->setTextAlignment(ui::TextAlignment::Center);
  warning->setNumberOfLines(0);
  card->addSubview(warning);

  explainTitle_ = std::make_shared<ui::Label>(ui::Rect{15, 84 + 160 + 14, w - 30, 16});
  explainTitle_->setText(KWLLocalizedString("经纪人模式说明:"));
  explainTitle_->setFont(KWLConfig::baseMediumFontWithSize(14));
  explainTitle_->setTextColor(ui::Color::rgb255(66, 66, 66));
  explainTitle_->setHidden(true);
  view()->addSubview(explainTitle_);
  // The height stays 0 until the reply below has a text to measure.
  explainContent_ = std::make_shared<ui::Label>(ui::Rect{15, 84 + 160 + 14 + 16 + 8, w - 30, 0});
  explainContent_->setNumberOfLines(0);
  explainContent_->setFont(KWLConfig::baseRegularFontWithSize(12));
  explainContent_->setTextColor(ui::Color::rgb255(99, 99, 99));
  view()->addSubview(explainContent_);

  // Without an agent id there is nothing to ask about, and the explanation title stays hidden.
  if (agentUser_ && agentUser_->userID()) {
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/readMyAgent", foundation::Value{{"user_id", *agentUser_->userID()}},
        [weak](const foundation::Value& reply) {
          auto self = lock(weak);
          const auto tip = foundation::textAt(reply, "data.tip");
          if (!self || !tip || tip->empty()) return;
          self->explainContent_->setText(*tip);
          const ui::Rect f = self->explainContent_->frame();
          // The width is kept and the height bound is very large, so the text wraps to the label
          // and reports the height it needs.
          const ui::Size size = self->explainContent_->sizeThatFits({f.width(), 100000});
          self->explainContent_->setFrame({f.x(), f.y(), f.width(), size.height});
          self->explainTitle_->setHidden(false);
        },
        [](const net::HttpError&) {});
  }
}

void Self::answer(bool accept) {
  // A missing user or id is sent as JSON null.
  const foundation::Value id =
      agentUser_ && agentUser_->userID() ? foundation::Value(*agentUser_->userID()) : foundation::Value(nullptr);
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  KWLNetworkingManager::postRequestWithPath(
      accept ? "/api/v4/acceptInvitation" : "/api/v4/declineInvitation", foundation::Value{{"user_id", id}},
      [weak, accept](const foundation::Value&) {
        // This strong pointer keeps the screen alive through the completion and the pop, even if
        // either releases its other owners.
        auto self = lock(weak);
        if (!self) return;
        if (self->completion_) self->completion_(accept);
        if (self->navigationController()) self->navigationController()->popViewController(true);
      },
      [](const net::HttpError&) {});
}
