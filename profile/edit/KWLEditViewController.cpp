/*
 * Builds a one-field editor whose layout, starting text and save rule all follow from the edit
 * type, which has to be set, like the user, before the view loads. Save passes the field's text
 * through a pure decision function and then alerts, does nothing, hands the text to a delegate, or
 * starts the request. A save is two chained requests, the update and then a fresh read of the
 * user, with one flag blocking further saves until the chain ends. The reread user goes to the
 * delegate before the editor pops.
 */
#include "profile/edit/KWLEditViewController.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIBarButtonItem+KWLAdditions.h"
#include "models/app/KWLUser.h"
#include "models/profile/KWLUserExternalLink.h"
#include "network/KWLNetworkingManager+User.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"
#include "platform/rx/Signal.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TopBarMessage.h"

namespace {
using Decision = KWLEditSaveDecision;

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // The cast matters for UTF-8 text: its bytes above 127 can be negative as char, and tolower is
    // undefined for such values.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// The text without white space and line breaks at either end.
std::string trimmed(const std::string& text) {
  const char* space = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(space);
  // A text of nothing but white space ends here, so below both searches are sure to find a
  // character. For "  ab " they give 2 and 3, and 3 - 2 + 1 keeps two characters.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

Decision alert(const char* title) { return {Decision::Kind::Alert, KWLLocalizedString(title), {}, {}}; }
Decision nothing() { return {Decision::Kind::Nothing, {}, {}, {}}; }
Decision send(const char* key, std::string value) { return {Decision::Kind::Send, {}, key, std::move(value)}; }
// A missing user, a missing link object and a link without a URL all read as "", so callers need
// no null checks of their own.
std::string storedLink(const KWLUser* user) {
  return user && user->externalLink() ? user->externalLink()->url().value_or("") : std::string();
}
}  // namespace

KWLEditViewController::KWLEditViewController() = default;
KWLEditViewController::~KWLEditViewController() {
  // Disposes whichever request of a save is still held, so closing the editor in the middle of a
  // save also ends the wait for its reply.
  if (request_) request_->dispose();
}

std::string KWLEditViewController::normalisedLink(const std::string& text, const std::string& scheme) {
  if (trimmed(text).empty()) return "";
  if (startsWithNoCase(text, "http://") || startsWithNoCase(text, "https://")) return text;
  return scheme + text;
}

std::string KWLEditViewController::linkScheme(const KWLUser* user) {
  return startsWithNoCase(storedLink(user), "https://") ? "https://" : "http://";
}

std::string KWLEditViewController::stationPrefix() {
  std::string base = KWLNetworkingManager::baseURLString();
  if (auto scheme = base.find("://"); scheme != std::string::npos) base = base.substr(scheme + 3);
  if (auto slash = base.find('/'); slash != std::string::npos) base = base.substr(0, slash);
  return "https://" + base + "/";
}

std::string KWLEditViewController::initialText(unsigned type, const KWLUser* user) {
  switch (type) {
    case kNickname:
      return user ? user->userName().value_or("") : "";
    // The bio and the free-text mode both start from the stored bio; they differ in what Save does
    // with the text.
    case kBio:
    case kFreeText:
      return user ? user->bio().value_or("") : "";
    case kStationNumber:
      return user ? user->slug().value_or("") : "";
    case kPersonalLink: {
      // The field sits after the stored link's scheme and shows the rest.
      const std::string link = storedLink(user);
      const std::string scheme = linkScheme(user);
      return startsWithNoCase(link, scheme) ? link.substr(scheme.size()) : link;
    }
    default:
      return "";
  }
}

// Depends on nothing but its arguments, so each rule can be checked without a view or a server. A
// null user skips the unchanged test for nickname, bio and station number, so a valid text is then
// sent.
KWLEditSaveDecision KWLEditViewController::decide(unsigned type, const std::string& text, const KWLUser* user) {
  switch (type) {
    case kNickname:
      if (trimmed(text).empty()) return alert("没有输入昵称，请重新填写");
      if (user && text == user->userName().value_or("")) return nothing();
      return send("username", text);
    case kBio:
      if (user && text == user->bio().value_or("")) return nothing();
      // A bio of white space alone is sent as "", which is how a user clears it; a blank nickname
      // is refused instead.
      return send("bio", trimmed(text).empty() ? std::string() : text);
    case kStationNumber: {
      const std::size_t length = foundation::utf16Length(trimmed(text));
      // The length is tested before the comparison, so a stored number outside the range, or none
      // at all, raises the alert even when the field wasn't touched. Three characters are refused,
      // four and 25 pass, 26 are refused.
      if (length < 4 || length > 25) return alert("直播台号需要4-25个字符");
      if (user && text == user->slug().value_or("")) return nothing();
      return send("slug", text);
    }
    case kPersonalLink: {
      const std::string scheme = linkScheme(user);
      const std::string link = normalisedLink(text, scheme);
      if (link == normalisedLink(storedLink(user), scheme)) return nothing();
      return send("external_link", link);
    }
    case kFreeText:
      return {Decision::Kind::FreeText, {}, {}, {}};
    default:
      return nothing();
  }
}

void KWLEditViewController::loadView() {
  auto root = std::make_shared<ui::ScrollView>(ui::Screen::main().bounds());
  root->setAlwaysBounceVertical(true);
  // The screen runs under the navigation bar; its strips start below it.
  root->setContentInset({64, 0, 0, 0});
  // Has to match the inset: at offset 0 the first 64 points of the content would start out under
  // the bar.
  root->setContentOffset({0, -64});
  root->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  setView(root);
}

// Adds the white strip straight to the root view, 10 points down. The position is fixed, so a
// second strip would cover the first.
std::shared_ptr<ui::View> KWLEditViewController::makeStrip(double height) {
  auto strip = std::make_shared<ui::View>(ui::Rect{0, 10, ui::Screen::main().bounds().width(), height});
  strip->setBackgroundColor(ui::Color::whiteColor());
  view()->addSubview(strip);
  return strip;
}

// Creates exactly one of the three input views, which fieldText and setFieldText rely on. The edit
// type and user are read here once, so changing them later leaves the title and field as they
// were.
void KWLEditViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  const double width = ui::Screen::main().bounds().width();
  switch (editType_) {
    case kNickname: setTitle(KWLLocalizedString("昵称")); break;
    case kStationNumber: setTitle(KWLLocalizedString("直播台号")); break;
    case kPersonalLink: setTitle(KWLLocalizedString("个人链接")); break;
    default: setTitle(KWLLocalizedString("个人简介")); break;
  }
  saveButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 40, 40});
  saveButton_->titleLabel().setFont(KWLConfig::baseBoldFontWithSize(16));
  saveButton_->setTitle(KWLLocalizedString("保存"));
  saveButton_->setTitleColor(KWLConfig::defaultTintColor());
  saveButton_->setTitleColor(ui::Color::rgb255(212, 73, 50), ui::ControlStates::Highlighted);
  saveButton_->setTitleColor(KWLConfig::fieldLabelColor(), ui::ControlStates::Disabled);
  saveButton_->setAccessibilityIdentifier("editSave");
  // The editor owns the button and the button owns this closure, so a strong pointer would keep
  // both alive for good. shared_from_this also requires that the editor is already held by a
  // shared_ptr.
  std::weak_ptr<KWLEditViewController> weak = std::static_pointer_cast<KWLEditViewController>(shared_from_this());
  saveButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->saveAction();
  });
  navigationItem().setRightBarButtonItems(
      {kwl_negativeSpacerWithWidth(-10), ui::BarButtonItem::withCustomView(saveButton_)});

  const std::string initial = initialText(editType_, user_.get());
  const auto note = [&](ui::View& strip, double y, double height, std::string text) {
    // The label is a sibling of the strip, not its child, so the strip's own top is added: with
    // the strip at 10 and y at 40, the note starts at 50, right below the 40-point strip.
    auto label = std::make_shared<ui::Label>(ui::Rect{10, strip.frame().y() + y, width - 20, height});
    label->setFont(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")));
    label->setTextColor(KWLConfig::fieldLabelColor());
    label->setNumberOfLines(0);
    label->setText(std::move(text));
    view()->addSubview(label);
    return label;
  };
  if (editType_ == kNickname) {
    auto strip = makeStrip(40);
    nameTextField_ = std::make_shared<ui::TextField>(ui::Rect{10, 0, width - 20, 40});
    nameTextField_->setTextColor(KWLConfig::liveTitleColor());
    nameTextField_->setTintColor(KWLConfig::liveTitleColor());
    nameTextField_->setFont(KWLConfig::baseLightFontWithSize(14));
    nameTextField_->setClearButtonMode(ui::TextFieldViewMode::Always);
    nameTextField_->setText(initial);
    nameTextField_->setAccessibilityIdentifier("editField");
    strip->addSubview(nameTextField_);
    note(*strip, 40, 30, KWLLocalizedString("昵称6个月才能改一次"));
    nameTextField_->becomeFirstResponder();
  } else if (editType_ == kStationNumber || editType_ == kPersonalLink) {
    const bool link = editType_ == kPersonalLink;
    auto strip = makeStrip(40);
    const double labelWidth = link ? (linkScheme(user_.get()) == "https://" ? 58 : 50) : 130;
    urlLabel_ = std::make_shared<ui::Label>(ui::Rect{10, 0, labelWidth, 40});
    urlLabel_->setFont(KWLConfig::baseLightFontWithSize(14));
    urlLabel_->setTextColor(KWLConfig::liveTitleColor());
    urlLabel_->setText(link ? linkScheme(user_.get()) : stationPrefix());
    strip->addSubview(urlLabel_);
    urlTextField_ = std::make_shared<ui::TextField>(ui::Rect{10 + labelWidth, 0, width - 10 - labelWidth - 10, 40});
    urlTextField_->setTextColor(KWLConfig::liveTitleColor());
    urlTextField_->setTintColor(KWLConfig::liveTitleColor());
    urlTextField_->setFont(KWLConfig::baseRegularFontWithSize(14));
    urlTextField_->setClearButtonMode(ui::TextFieldViewMode::Always);
    urlTextField_->setText(initial);
    urlTextField_->setAccessibilityIdentifier("editField");
    strip->addSubview(urlTextField_);
    std::string detail = KWLLocalizedString("只允许小写英文字母和阿拉伯数字，设置后不可修改。");
    if (link) {
      const auto tips = foundation::UserDefaults::standard().object("external_link_tips");
      // The link's hint comes from the stored defaults; a missing or non-string value gives an
      // empty note, not the station number's text.
      detail = tips && tips->is_string() ? tips->get<std::string>() : std::string();
    }
    detailLabel_ = note(*strip, 40 + 3, 30, detail);
    urlTextField_->becomeFirstResponder();
  } else {
    // Takes the bio, the free-text mode and any unknown type, the same ones that get the bio title
    // above.
    auto strip = makeStrip(80);
    bioTextView_ = std::make_shared<ui::TextView>(ui::Rect{6, 0, width - 12, 80});
    bioTextView_->setTextColor(KWLConfig::liveTitleColor());
    bioTextView_->setTintColor(KWLConfig::liveTitleColor());
    bioTextView_->setFont(KWLConfig::baseLightFontWithSize(14));
    bioTextView_->setBounces(false);
    bioTextView_->setScrollEnabled(false);
    bioTextView_->setText(initial);
    bioTextView_->setAccessibilityIdentifier("editField");
    strip->addSubview(bioTextView_);
    bioTextView_->becomeFirstResponder();
  }
}

// At most one of these pointers is set, so the order of the tests has no effect. Before the view
// has loaded the answer is "", and setFieldText has nothing to write to.
std::string KWLEditViewController::fieldText() const {
  if (nameTextField_) return nameTextField_->text();
  if (urlTextField_) return urlTextField_->text();
  if (bioTextView_) return bioTextView_->text();
  return "";
}

void KWLEditViewController::setFieldText(const std::string& text) {
  if (nameTextField_) nameTextField_->setText(text);
  if (urlTextField_) urlTextField_->setText(text);
  if (bioTextView_) bioTextView_->setText(text);
}

void KWLEditViewController::backAction() {
  if (navigationController()) navigationController()->popViewController(true);
}

void KWLEditViewController::saveAction() {
  // The disabled button stops taps, while this also stops direct calls, so a second request can't
  // replace the one being waited for.
  if (saving_) return;
  const auto decision = decide(editType_, fieldText(), user_.get());
  switch (decision.kind) {
    case KWLEditSaveDecision::Kind::Alert:
      ui::AlertView::alert(decision.alert, "", {}, KWLLocalizedString("我知道了"), {})->show();
      return;
    case KWLEditSaveDecision::Kind::FreeText:
      // The text is handed over before the pop, while the editor is still on screen. If the
      // delegate is gone, the editor closes all the same.
      if (auto d = editDelegate_.lock()) d->editViewControllerFinishEditText(*this, fieldText());
      backAction();
      return;
    case KWLEditSaveDecision::Kind::Send:
      updateProfile(decision.key, decision.value);
      return;
    default:
      return;
  }
}

// Runs for success and failure alike, so that Save can't stay disabled after the chain has ended.
void KWLEditViewController::finishSave(bool) {
  saving_ = false;
  if (saveButton_) saveButton_->setEnabled(true);
}

void KWLEditViewController::updateProfile(const std::string& key, const std::string& value) {
  // A live delegate is a precondition for sending: without one the call returns before the saving
  // flag is set, and the button stays usable.
  if (!delegate_.lock()) return;
  // Stays set through both requests; the update's success alone doesn't clear it.
  saving_ = true;
  saveButton_->setEnabled(false);
  std::weak_ptr<KWLEditViewController> weak = std::static_pointer_cast<KWLEditViewController>(shared_from_this());
  const bool link = editType_ == kPersonalLink;
  // Copied now and captured by value, so that the later callbacks use the link that was sent, not
  // whatever the field holds by then.
  const std::string sentLink = link ? value : std::string();
  request_ = KWLNetworkingManagerUser::updateMeWithParameters(foundation::Value{{key, value}}).subscribe(
      [weak, link, sentLink](const std::shared_ptr<KWLUser>&) {
        auto self = weak.lock();
        if (!self) return;
        // The user in the update's reply isn't used; the user is read anew. Storing this
        // subscription in request_ lets the destructor dispose the second step as well as the
        // first.
        self->request_ = KWLNetworkingManagerUser::readMe().subscribe(
            [weak, link, sentLink](const KWLOwnTuple& me) {
              auto self = weak.lock();
              if (!self) return;
              auto user = std::get<0>(me);
              // Comes before the null test, so a reply without a user still enables Save again and
              // leaves the editor open.
              self->finishSave(user != nullptr);
              if (!user) return;
              if (link) {
                // The adopted user carries the link exactly as sent, whatever the reread returned
                // for it; the logo alone is carried over from the reread, if it had a link.
                auto external = std::make_shared<KWLUserExternalLink>();
                external->setUrl(sentLink);
                if (user->externalLink()) external->setLogo_media(user->externalLink()->logo_media());
                user->setExternalLink(external);
              }
              // The opener gets the user before the pop, so its screen is already up to date when
              // it shows. The locked self keeps the editor alive until both calls are done.
              if (auto delegate = self->delegate_.lock()) delegate->updateMeWithUser(user);
              self->backAction();
            },
            [weak](const rx::Error&) {
              if (auto self = weak.lock()) self->finishSave(false);
            });
      },
      [weak](const rx::Error& error) {
        auto self = weak.lock();
        if (!self) return;
        self->finishSave(false);
        ui::TopBarMessageOptions options;
        options.offsetY = 0;
        ui::TopBarMessage::show(*self->view(), KWLNetworkingManager::errorMessage(error), options);
      });
}
