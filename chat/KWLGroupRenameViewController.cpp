/*
 * Builds a one-field form for a group's name and sends the edited name to the server. The save
 * button calls saveAction, which trims and checks the text and passes it to updateGroupname. That
 * sends one request at a time, guarded by sending_, and on success updates groupName_, tells the
 * opener and leaves the screen. viewDidLoad must have run before saveAction, which reads the text
 * field created there.
 */
#include "chat/KWLGroupRenameViewController.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TopBarMessage.h"

using foundation::Value;

namespace {

// Cuts blanks at both ends and keeps inner ones: "  ab " has its first other character at 2 and
// its last at 3, so 2 characters are taken. All-blank text returns early, because substr would
// throw on a start of npos.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

KWLGroupRenameViewController::KWLGroupRenameViewController(std::int64_t groupID, std::string name)
    : groupID_(groupID), groupName_(std::move(name)) {}

void KWLGroupRenameViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  const double width = ui::Screen::main().bounds().width();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  auto pattern = std::make_shared<ui::View>(view()->bounds());
  pattern->setBackgroundColor(ui::Color::patternImage(ui::Image::named("bg-pattern")));
  pattern->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  view()->addSubview(pattern);

  setTitle(KWLLocalizedString("群名"));
  saveButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 40, 40});
  saveButton_->setTitle(KWLLocalizedString("保存"));
  saveButton_->titleLabel().setFont(KWLConfig::baseBoldFontWithSize(16));
  saveButton_->setTitleColor(KWLConfig::defaultTintColor());
  saveButton_->setTitleColor(ui::Color::rgb255(212, 73, 50), ui::ControlStates::Highlighted);
  // The button belongs to this controller, so its action holds the controller weakly to avoid a
  // cycle.
  std::weak_ptr<KWLGroupRenameViewController> weak = sharedAs<KWLGroupRenameViewController>();
  saveButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->saveAction();
  });
  navigationItem().setRightBarButtonItems(
      {ui::BarButtonItem::fixedSpace(-10), ui::BarButtonItem::withCustomView(saveButton_)});

  auto band = std::make_shared<ui::View>(ui::Rect{0, 74, width, 40});
  band->setBackgroundColor(ui::Color::whiteColor());
  field_ = std::make_shared<ui::TextField>(ui::Rect{10, 0, width - 20, 40});
  field_->setTextColor(KWLConfig::liveTitleColor());
  field_->setTintColor(KWLConfig::liveTitleColor());
  field_->setFont(KWLConfig::baseLightFontWithSize(14));
  field_->setClearButtonMode(ui::TextFieldViewMode::Always);
  field_->setText(groupName_);
  band->addSubview(field_);
  auto hint = std::make_shared<ui::Label>(ui::Rect{10, 41, width - 20, 20});
  hint->setFont(KWLConfig::baseRegularFontWithSize(12));
  hint->setTextColor(ui::Color::rgb255(128, 128, 128, 0.8));
  hint->setText(KWLLocalizedString("群名应在2-20个字之间"));
  band->addSubview(hint);
  // The hint starts at 41 inside a band 40 high, so it shows only while the band does not clip.
  band->setClipsToBounds(false);
  view()->addSubview(band);
  field_->becomeFirstResponder();
}

void KWLGroupRenameViewController::saveAction() {
  const std::string name = trimmed(field_->text());
  // A common Chinese character counts as one unit and most emoji as two or more, so the limits are
  // not a count of bytes.
  const std::size_t length = foundation::utf16Length(name);
  if (length < 2 || length > 20) {
    alert_ = ui::AlertView::alert(KWLLocalizedString("群名应在2-20个字之间"), "", {}, KWLLocalizedString("我知道了"), {});
    alert_->show();
    return;
  }
  // Compared after trimming, so adding blanks around the present name also counts as no change.
  if (name == groupName_) return;
  updateGroupname(name);
}

void KWLGroupRenameViewController::updateGroupname(const std::string& name) {
  // A second tap while a request is out is ignored. Both handlers lower the flag, so a failed
  // attempt can be repeated.
  if (sending_) return;
  sending_ = true;
  std::weak_ptr<KWLGroupRenameViewController> weak = sharedAs<KWLGroupRenameViewController>();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/updateConversation", Value{{"name", name}, {"conversation_id", groupID_}},
      [weak](const Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        self->sending_ = false;
        // The reply's name is used, not the one typed, in case the server stored it differently.
        // Without it the opener is not told, but the screen still closes.
        const Value* saved = foundation::findPath(reply, "data.conversation.name");
        if (saved && saved->is_string()) {
          self->groupName_ = saved->get<std::string>();
          if (self->didRename_) self->didRename_(self->groupName_);
        }
        // Comes last: popping may drop the navigation stack's hold on this screen, and `self`
        // keeps it alive until the handler ends.
        if (auto* nav = self->navigationController()) nav->popViewController(true);
      },
      [weak](const net::HttpError& error) {
        auto self = weak.lock();
        if (!self) return;
        self->sending_ = false;
        ui::TopBarMessageOptions options;
        options.offsetY = 64;
        ui::TopBarMessage::show(*self->view(), KWLNetworkingManager::errorMessage(error), options);
      });
}
