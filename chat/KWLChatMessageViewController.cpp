/*
 * Runs one chat screen: it stacks the message list over the input bar, sends what the user types
 * and feeds the list with what arrives. One of the two init methods sets the chat's id, model and
 * title before viewDidLoad builds the views, loads the newest page and registers the message
 * observers. Text passes from the bar through chatTextSendMessage to the sender, and the returned
 * message is appended at once; its send result comes back later as a notification that updates the
 * row. conversationType_ steers the navigation bar and the profile cards, while clientType()
 * steers sending. Network replies and notifications return on callbacks, most of which hold the
 * controller weakly.
 */
#include "chat/KWLChatMessageViewController.h"

#include <algorithm>

#include "platform/foundation/Json.h"

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLHotToast.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "chat/KWLChatConfig.h"
#include "chat/KWLChatMessageModel.h"
#include "chat/KWLGroupMemberCards.h"
#include "chat/KWLChatVCTextField.h"
#include "chat/KWLConversationModel.h"
#include "chat/KWLEaseSDK.h"
#include "chat/KWLEaseSDKHelper.h"
#include "chat/KWLGroupSettingsViewController.h"
#include "chat/KWLMessageExtension.h"
#include "models/app/KWLUser.h"
#include "models/chat/KWLChatGroup.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/services/ImClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

using foundation::Value;
using services::ImChatType;
using services::ImMessage;

namespace {

constexpr const char* kLog = "KWLChatMessageViewController";
// The status bar and the navigation bar together.
constexpr double kTopBars = 64;

// Accepts plain decimal digits only, so "-5", "12a" and " 12" give nullopt, although stoll alone
// would read a number from each of them. The length limit of 19 still lets through values above
// the 64-bit maximum: "9999999999999999999" passes both tests, makes stoll throw and ends as
// nullopt.
std::optional<std::int64_t> stringToNumber(const std::string& text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  try {
    return std::stoll(text);
  } catch (...) {
    return std::nullopt;
  }
}

// Gives nullopt when the notification carries no "message" object; both message observers then
// skip their work on the list.
std::optional<ImMessage> messageOf(const foundation::Notification& n) {
  const Value* m = foundation::find(n.userInfo(), "message");
  if (!m || !m->is_object()) return std::nullopt;
  return KWLEaseSDK::messageFromDictionary(*m);
}

}  // namespace

KWLChatMessageViewController::KWLChatMessageViewController() = default;
KWLChatMessageViewController::~KWLChatMessageViewController() = default;

// A null user or one without an id returns early with chatID_ empty and no model set here, and
// sendMessage and sendGift refuse to work in that state.
void KWLChatMessageViewController::chatMessageControllerInitWithUser(std::shared_ptr<KWLUser> user) {
  isAllowChat_ = false;
  chatUser_ = user;
  chatTextType_ = KWLChatTextView::Plain;
  if (!user || !user->userID()) return;
  chatID_ = std::to_string(*user->userID());
  // This blank one-to-one conversation is the fallback: a chat with someone never written to is
  // not in the client's list, yet the model must exist for sending. If the client has a
  // conversation with this id, the loop takes that one instead.
  services::ImConversation conversation;
  conversation.conversationId = chatID_;
  conversation.type = ImChatType::Chat;
  for (auto& c : services::ImClient::shared()->conversations()) {
    if (c.conversationId == chatID_) conversation = std::move(c);
  }
  KWLEaseSDKHelper::shareHelper().markConversationAsRead(chatID_);
  conversationModel_ = std::make_shared<KWLConversationModel>(conversation);
  chatTitle_ = user->userName().value_or("");
  // Without a picture address the array keeps its earlier content, here empty for a new
  // controller.
  if (user->avatarURL()) chatAvatarArray_ = {*user->avatarURL()};
  conversationType_ = 0;
}

// A null model leaves chatID_ as it was. The title and the kind of input bar depend on whether the
// client calls this a group chat.
void KWLChatMessageViewController::chatMessageControllerInitwithConversation(std::shared_ptr<KWLConversationModel> model) {
  isAllowChat_ = false;
  conversationModel_ = std::move(model);
  if (!conversationModel_) return;
  chatID_ = conversationModel_->conversationId();
  KWLEaseSDKHelper::shareHelper().markConversationAsRead(chatID_);
  if (conversationModel_->conversation().type == ImChatType::GroupChat) {
    chatTitle_ = conversationModel_->conGroupName();
    const auto me = KWLUtility::currentUserId();
    const auto owner = conversationModel_->conOwner();
    // The broadcast button needs both ids known and equal; an unknown owner or a missing session
    // gives the plain bar.
    chatTextType_ = me && owner && *me == *owner ? KWLChatTextView::WithBroadcast : KWLChatTextView::Plain;
  } else {
    chatTitle_ = conversationModel_->conTitle().value_or("");
    chatTextType_ = KWLChatTextView::Plain;
    // Only the id is known on this path, so the other user is requested now; until the reply fills
    // chatUser_, a one-to-one text cannot be sent.
    readOneToOneUser(chatID_);
  }
  chatAvatarArray_ = conversationModel_->conAvatarArray();
  conversationType_ = conversationModel_->type();
}

// Falls back to a one-to-one chat without a model, so viewDidLoad would then ask the server to
// create the conversation. The send methods test the model themselves before they rely on this.
ImChatType KWLChatMessageViewController::clientType() const {
  return conversationModel_ ? conversationModel_->conversation().type : ImChatType::Chat;
}

// Does nothing for an id that is not a number. A failed request or a reply without a user leaves
// chatUser_ unchanged and shows nothing; sendMessage and sendGift call this again when they find
// chatUser_ still null.
void KWLChatMessageViewController::readOneToOneUser(const std::string& chatID) {
  const auto id = stringToNumber(chatID);
  if (!id) return;
  std::weak_ptr<KWLChatMessageViewController> weak = sharedAs<KWLChatMessageViewController>();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/readUser", Value{{"user_id", *id}},
      [weak](const Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        if (auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::findPath(reply, "data.user"))) {
          self->chatUser_ = user;
        }
      },
      [](const net::HttpError&) {});
}

void KWLChatMessageViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  const std::string& service = KWLChatConfig::shareInstance().customerServiceID();
  // The empty test keeps a chat without an id from matching a service id that is not set. This
  // must run before the input bar is created, because it can change the bar's kind.
  if (!service.empty() && chatID_ == service) {
    chatTextType_ = KWLChatTextView::Plain;
    isCustomerService_ = true;
  }
  const ui::Rect b = view()->bounds();
  chatMessageTableView_ = KWLChatMessageTableView::create({0, kTopBars, b.width(), b.height() - kTopBars - barHeight_});
  chatMessageTableView_->setChatDelegate(weakAs<KWLChatMessageTableDelegate>());
  chatMessageTableView_->setConversationType(conversationType_);
  view()->addSubview(chatMessageTableView_);
  textFieldBackView_ = KWLChatTextView::create({0, b.height() - barHeight_, b.width(), barHeight_}, chatTextType_);
  textFieldBackView_->setDelegate(weakAs<KWLChatTextViewDelegate>());
  view()->addSubview(textFieldBackView_);

  // A group or customer-service chat opens at once. In the other case the return key stays off and
  // isAllowChat_ false until createConversation succeeds.
  if (clientType() != ImChatType::Chat || isCustomerService_) {
    isAllowChat_ = true;
  } else {
    textFieldBackView_->enableReturnKey(false);
    createConversation();
  }
  styleNavigationBar();
  // The id has to be set before the load below, which reads that conversation's newest page.
  chatMessageTableView_->setConversation(chatID_);
  chatMessageTableView_->tableViewLoadData();

  std::weak_ptr<KWLChatMessageViewController> weak = sharedAs<KWLChatMessageViewController>();
  // A group's senders show with the names and pictures the server lists for its members.
  if (clientType() == ImChatType::GroupChat && conversationModel_) {
    // Rows loaded above may have been made before the member list was known, so they are made
    // again when it arrives. A group without this id keeps the names it has.
    if (const auto cvsID = conversationModel_->kwlConversationID()) {
      KWLGroupMemberCards::shareInstance().load(chatID_, *cvsID, [weak] {
        if (auto self = weak.lock()) self->chatMessageTableView_->reloadModels();
      });
    }
  }
  auto& center = foundation::NotificationCenter::defaultCenter();
  // The message is parsed where the notification is posted, and the list is touched only on the
  // main queue. The weak pointer is locked again there, since the screen may close between the two
  // steps.
  observers_.push_back(center.addObserver(KWLChatReceiveMessageNotification, [weak](const foundation::Notification& n) {
    auto message = messageOf(n);
    if (!message) return;
    foundation::mainQueue().async([weak, m = std::move(*message)] {
      auto self = weak.lock();
      // The notification is not tied to one chat, so messages of other conversations are dropped
      // here, before anything is marked as read.
      if (!self || m.conversationId != self->chatID_) return;
      // Messages of body type 5 get no row here, and their arrival does not mark the conversation
      // as read.
      if (KWLMessageExtension::kwlBodyType(m, KWLMessageContext::current()) == 5) return;
      // Shown here is read.
      KWLEaseSDKHelper::shareHelper().markConversationAsRead(self->chatID_);
      self->chatMessageTableView_->receiveMessage(m);
    });
  }));
  observers_.push_back(center.addObserver(KWLChatReceiveSendMessageNotification, [weak](const foundation::Notification& n) {
    auto message = messageOf(n);
    std::optional<std::string> error;
    // Three cases follow from this: no "error" string shows no strip, an empty one shows the
    // general network text, and any other is shown as it came. The row is brought to the message's
    // send state in all three.
    if (const Value* e = foundation::find(n.userInfo(), "error"); e && e->is_string()) error = e->get<std::string>();
    foundation::mainQueue().async([weak, message, error] {
      auto self = weak.lock();
      if (!self) return;
      if (message && message->conversationId == self->chatID_) {
        if (error) self->showTopError(error->empty() ? KWLLocalizedString("请检查网络连接") : *error);
        self->chatMessageTableView_->receiveSendMessage(*message);
      }
    });
  }));
}

// Called once from viewDidLoad for a one-to-one chat. Success alone opens the chat for writing;
// the reply's content is not read.
void KWLChatMessageViewController::createConversation() {
  const auto other = stringToNumber(chatID_);
  const auto me = KWLUtility::currentUserId();
  // Ids go in the order other user, then current user; one that is unknown is sent as null, so the
  // array always has two entries.
  const Value body = {{"user_ids", Value::array({other ? Value(*other) : Value(nullptr), me ? Value(*me) : Value(nullptr)})}};
  std::weak_ptr<KWLChatMessageViewController> weak = sharedAs<KWLChatMessageViewController>();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/createConversation", body,
      [weak](const Value&) {
        auto self = weak.lock();
        if (!self) return;
        self->isAllowChat_ = true;
        self->textFieldBackView_->enableReturnKey(true);
      },
      [weak](const net::HttpError& error) {
        if (!weak.lock()) return;
        const std::string message = KWLNetworkingManager::errorMessage(error);
        // An error without text raises no alert, and the chat stays closed for writing just the
        // same.
        if (message.empty()) return;
        ui::AlertView::alert("", message, {}, KWLLocalizedString("确定"), {})->show();
      });
}

// The first matching case wins, so a group opened from a profile card still gets the back and
// settings buttons rather than the close button.
void KWLChatMessageViewController::styleNavigationBar() {
  setTitle(chatTitle_);
  std::weak_ptr<KWLChatMessageViewController> weak = sharedAs<KWLChatMessageViewController>();
  if (conversationType_ != 0) {
    kwl_addBackButtonWithAction(*this, [weak](std::shared_ptr<ui::BarButtonItem>) {
      auto self = weak.lock();
      if (self && self->navigationController()) self->navigationController()->popViewController(true);
    });
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withImage(ui::Image::named("btn_chatgroup_setting"), [weak](ui::BarButtonItem&) {
          if (auto self = weak.lock()) self->showGroupSettings();
        }));
  } else if (isFromProfileCard_) {
    navigationItem().setHidesBackButton(true);
    navigationItem().setLeftBarButtonItems({});
    // closeAction, unlike the plain back action, also handles the chat being the only screen of
    // its navigation controller.
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withImage(ui::Image::named("btn_close"), [weak](ui::BarButtonItem&) {
          if (auto self = weak.lock()) self->closeAction();
        }));
  } else {
    kwl_addBackButtonWithAction(*this, [weak](std::shared_ptr<ui::BarButtonItem>) {
      auto self = weak.lock();
      if (self && self->navigationController()) self->navigationController()->popViewController(true);
    });
  }
}

void KWLChatMessageViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  // Passes the current height so that a layout pass while the keyboard is up does not drop the bar
  // behind it.
  layoutBars(barHeight_);
}

// Splits the view between list and bar and remembers the bar's height for later layout passes. In
// a view 667 high, a barHeight of 300 puts the bar at 367 and gives the list 667 - 64 - 300 = 303.
// Does nothing before viewDidLoad has made the list.
void KWLChatMessageViewController::layoutBars(double barHeight) {
  if (!chatMessageTableView_) return;
  barHeight_ = barHeight;
  const ui::Rect b = view()->bounds();
  // True only when the list had no height before this pass; scrolling to the newest message has to
  // wait for the new frame below.
  const bool wasAtEnd = chatMessageTableView_->bounds().height() <= 0;
  // The lower bound of 0 covers a view too short for the top bars and a raised input bar together.
  chatMessageTableView_->setFrame({0, kTopBars, b.width(), std::max(0.0, b.height() - kTopBars - barHeight)});
  textFieldBackView_->setFrame({0, b.height() - barHeight, b.width(), barHeight});
  if (wasAtEnd) chatMessageTableView_->tableViewScrollCurrentIndexPathWithAnimation(false);
}

void KWLChatMessageViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  if (conversationType_ != 0 && conversationModel_) {
    // A rename in the group's settings shows on return.
    for (auto& c : services::ImClient::shared()->conversations()) {
      // If the client no longer lists the group, the old model and its name stay in use.
      if (c.conversationId == chatID_) conversationModel_ = std::make_shared<KWLConversationModel>(std::move(c));
    }
    chatTitle_ = conversationModel_->conGroupName();
    setTitle(chatTitle_);
  }
  std::weak_ptr<KWLChatMessageViewController> weak = sharedAs<KWLChatMessageViewController>();
  auto& center = foundation::NotificationCenter::defaultCenter();
  // These observers live only from appearing to disappearing, so the keyboard of a screen pushed
  // on top does not move this one's bar.
  screenObservers_.push_back(center.addObserver(ui::kKeyboardWillShowNotification, [weak](const foundation::Notification& n) {
    if (auto self = weak.lock()) self->keyboardShow(n);
  }));
  screenObservers_.push_back(center.addObserver(ui::kKeyboardWillHideNotification, [weak](const foundation::Notification& n) {
    if (auto self = weak.lock()) self->keyboardHide(n);
  }));
  screenObservers_.push_back(center.addObserver(ui::kApplicationWillResignActiveNotification, [weak](const foundation::Notification&) {
    if (auto self = weak.lock(); self && self->textFieldBackView_) self->textFieldBackView_->resignFirstResponder();
  }));
}

void KWLChatMessageViewController::viewWillDisappear(bool animated) {
  KWLBaseViewController::viewWillDisappear(animated);
  // Each appearance adds three observers; without this, every return to the screen would add
  // another set and each keyboard notice would be handled several times.
  screenObservers_.clear();
  if (textFieldBackView_) textFieldBackView_->resignFirstResponder();
}

// Layout comes before the scroll, because the list must have its shorter frame for the newest
// message to end up above the bar. An unreadable notice changes nothing.
void KWLChatMessageViewController::keyboardShow(const foundation::Notification& n) {
  const auto notice = ui::KeyboardNotice::from(n);
  if (!notice) return;
  // The bar reaches from above the keyboard to the bottom edge.
  layoutBars(notice->frameEnd.height() + KWLChatTextView::kHeight);
  chatMessageTableView_->tableViewScrollCurrentIndexPathWithAnimation(false);
}

void KWLChatMessageViewController::keyboardHide(const foundation::Notification& n) {
  const auto notice = ui::KeyboardNotice::from(n);
  std::weak_ptr<KWLChatMessageViewController> weak = sharedAs<KWLChatMessageViewController>();
  // The frames are set inside the animation block so the bar sinks along with the keyboard.
  // Without a readable notice the bar still goes down, over 0.25 seconds.
  ui::View::animate(notice ? notice->duration : 0.25, [weak] {
    if (auto self = weak.lock()) self->layoutBars(KWLChatTextView::kHeight);
  });
}

void KWLChatMessageViewController::didMoveToParentViewController(ui::ViewController* parent) {
  KWLBaseViewController::didMoveToParentViewController(parent);
  // A null parent means the screen has left its container, for example after a pop; the owner then
  // learns which chat was closed.
  if (!parent && returnBlock_ && !chatID_.empty()) returnBlock_(chatID_);
}

void KWLChatMessageViewController::closeAction() {
  auto* nav = navigationController();
  if (!nav) return;
  // As the only screen, the whole navigation controller is dismissed and the return block is
  // called here. On the pop path that call is left to didMoveToParentViewController, so it is not
  // made twice.
  if (nav->viewControllers().size() <= 1) {
    if (returnBlock_ && !chatID_.empty()) returnBlock_(chatID_);
    nav->dismissViewController(true);
  } else {
    nav->popViewController(true);
  }
}

void KWLChatMessageViewController::showGroupSettings() {
  auto* nav = navigationController();
  if (!nav || !conversationModel_) return;
  if (textFieldBackView_) textFieldBackView_->resignFirstResponder();
  auto settings = KWLGroupSettingsViewController::create(conversationModel_);
  // Has to be set before the push, which is when the navigation controller reads it.
  settings->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(settings, true);
}

// Null means there is no session id; the send methods then show the network banner and send
// nothing.
std::shared_ptr<KWLUser> KWLChatMessageViewController::currentUser() const {
  auto me = KWLUtility::currentUser();
  if (me && me->userID()) return me;
  // The stored session without the full record: its id and name do for the sender.
  const auto id = KWLUtility::currentUserId();
  if (!id) return nullptr;
  me = std::make_shared<KWLUser>();
  me->setUserID(*id);
  me->setUserName(KWLUtility::currentUserName());
  return me;
}

// Looks the text up in the localized strings itself, so callers pass the raw text; showTopError,
// in contrast, shows its text as given.
void KWLChatMessageViewController::showBanner(const std::string& text) {
  KWLHotToast::shareInstance().showMessage(KWLLocalizedString(text), view(), 2, nullptr);
}

// Customer service is tested first because it has its own send path. A one-to-one text entered
// before the server confirmed the conversation goes nowhere.
void KWLChatMessageViewController::chatTextSendMessage(const std::string& text) {
  if (isCustomerService_) {
    sendCustomerServiceMessage(text);
  } else if (isAllowChat_) {
    sendMessage(text);
  }
}

void KWLChatMessageViewController::sendMessage(const std::string& text) {
  if (chatID_.empty() || !conversationModel_) return;
  auto me = currentUser();
  if (!me) {
    showBanner("请检查网络连接");
    return;
  }
  std::optional<ImMessage> sent;
  switch (clientType()) {
    case ImChatType::GroupChat:
      sent = KWLEaseSDK::shareInstance().sendGroupChatMessage(text, *me, *conversationModel_);
      break;
    case ImChatType::Chat:
      // The sender takes the other user's record along with the text, so a one-to-one text needs
      // chatUser_; a group text does not.
      if (chatUser_) {
        sent = KWLEaseSDK::shareInstance().sendChatMessage(text, *me, *chatUser_, chatID_);
      } else {
        // The other user is not read yet: their relation is unknown, so nothing is sent.
        showBanner("请检查网络连接");
        readOneToOneUser(chatID_);
      }
      break;
    default:
      break;
  }
  textFieldBackView_->clearText();
  // The row appears without waiting for delivery. The result arrives later through
  // KWLChatReceiveSendMessageNotification, which updates this same row.
  if (sent) chatMessageTableView_->receiveMessage(*sent);
}

void KWLChatMessageViewController::sendCustomerServiceMessage(const std::string& text) {
  auto me = currentUser();
  if (!me) {
    showBanner("请检查网络连接");
    return;
  }
  // chatUser_ may be null here and is passed as a pointer for that reason, whereas sendMessage
  // insists on it for a one-to-one chat.
  const ImMessage sent = KWLEaseSDK::shareInstance().sendCustomerServiceMessage(text, *me, chatUser_.get(), chatID_);
  textFieldBackView_->clearText();
  chatMessageTableView_->receiveMessage(sent);
}

// Asks the server first and sends the gift message only once the request succeeds; on failure no
// message is sent and no row appears.
void KWLChatMessageViewController::sendGift(const KWLGiftPackage& gift) {
  if (chatID_.empty() || !conversationModel_ || !gift.gift()) return;
  auto me = currentUser();
  if (!me) {
    showBanner("请检查网络连接");
    return;
  }
  Value body;
  const ImChatType type = clientType();
  if (type == ImChatType::GroupChat) {
    // A group is addressed by this id, not by chatID_. A one-to-one chat uses chatID_ turned into
    // a number, so "12345" becomes 12345.
    const auto id = conversationModel_->kwlConversationID();
    body = {{"target_type", "group"}, {"target_id", id ? Value(*id) : Value(nullptr)}};
  } else if (type == ImChatType::Chat) {
    // Checked before the request because the success callback dereferences chatUser_. Replies to
    // readUser only ever put another non-null user in its place.
    if (!chatUser_) {
      showBanner("请检查网络连接");
      readOneToOneUser(chatID_);
      return;
    }
    const auto id = stringToNumber(chatID_);
    body = {{"target_type", "one_to_one"}, {"target_id", id ? Value(*id) : Value(nullptr)}};
  } else {
    return;
  }
  const auto giftID = gift.gift()->giftID();
  body["sponsor_product_id"] = giftID ? Value(*giftID) : Value(nullptr);
  body["n_sponsor_products"] = gift.gpCount();
  std::weak_ptr<KWLChatMessageViewController> weak = sharedAs<KWLChatMessageViewController>();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/sponsorConversation", body,
      [weak, gift, me, type](const Value&) {
        auto self = weak.lock();
        if (!self) return;
        const ImMessage sent = type == ImChatType::GroupChat
                                   ? KWLEaseSDK::shareInstance().sendGroupChatGift(gift, *me, *self->conversationModel_)
                                   : KWLEaseSDK::shareInstance().sendChatGift(gift, *me, *self->chatUser_, self->chatID_);
        self->chatMessageTableView_->receiveMessage(sent);
      },
      [](const net::HttpError&) {});
}

void KWLChatMessageViewController::chatTextCreateBroadcast() {
  if (!conversationModel_) return;
  view()->endEditing(true);
  Value avatars = Value::array();
  for (const auto& a : chatAvatarArray_) avatars.push_back(a);
  const auto id = conversationModel_->kwlConversationID();
  // The group is decoded from a key-value object built out of this screen's own title, id and
  // pictures, so no request is needed. A missing id goes in as null.
  auto group = KWLBaseModel::objectWithKeyValues<KWLChatGroup>(
      Value{{"name", chatTitle_}, {"id", id ? Value(*id) : Value(nullptr)}, {"avatar_urls", avatars}});
  if (!group) return;
  KWLShellHooks::showBroadcastWithChatGroups({group});
}

void KWLChatMessageViewController::chatTextShowError(const std::string& text) { showBanner(text); }

void KWLChatMessageViewController::scrollBegin() {
  // Asking for view() on an unloaded controller would load it, hence the test.
  if (isViewLoaded()) view()->endEditing(true);
}

// Each call adds its own strip under the top bars, which fades over 3 seconds and is then removed.
// A second error within that time lies over the first.
void KWLChatMessageViewController::showTopError(const std::string& text) {
  if (!isViewLoaded()) return;
  const double width = view()->bounds().width();
  auto strip = std::make_shared<ui::View>(ui::Rect{0, kTopBars, width, 32});
  strip->setBackgroundColor(ui::Color::blackColor().withAlpha(0.6));
  auto label = std::make_shared<ui::Label>(ui::Rect{10, 6, width - 20, 20});
  label->setTextColor(ui::Color::whiteColor());
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setFont(KWLConfig::baseRegularFontWithSize(12));
  label->setText(text);
  strip->addSubview(label);
  view()->addSubview(strip);
  // The superview keeps a strip alive and this list holds it weakly, so strips already gone are
  // cleared out before the new one is added.
  std::erase_if(errorStrips_, [](const auto& s) { return s.expired(); });
  errorStrips_.push_back(strip);
  std::weak_ptr<ui::View> weakStrip = strip;
  ui::View::animate(3.0, [strip] { strip->setAlpha(0); }, [weakStrip](bool) {
    if (auto s = weakStrip.lock()) s->removeFromSuperview();
  });
}

std::vector<std::shared_ptr<ui::View>> KWLChatMessageViewController::errorStrips() const {
  std::vector<std::shared_ptr<ui::View>> shown;
  for (const auto& s : errorStrips_) {
    // A strip can outlive its removal while something still holds it, so having a superview is
    // checked as well.
    if (auto strip = s.lock(); strip && strip->superview()) shown.push_back(strip);
  }
  return shown;
}

void KWLChatMessageViewController::showCard(const std::shared_ptr<KWLUser>& user) {
  if (conversationType_ != 0 && conversationModel_) {
    // In a group the card knows the owner and the group, so the owner can remove a member.
    KWLShellHooks::showGroupProfileCard(user, conversationModel_->conOwner(), conversationModel_->kwlConversationID());
  } else {
    KWLShellHooks::showProfileCard(user);
  }
}

// Tries the cheapest source first: the user's own record, then the user held in chatUser_, and
// only then the server. A failed read opens no card.
void KWLChatMessageViewController::getUserInfo(std::int64_t userId) {
  const auto me = KWLUtility::currentUserId();
  if (me && *me == userId) {
    KWLShellHooks::showProfileCard(currentUser());
    return;
  }
  if (chatUser_ && chatUser_->userID() == userId) {
    showCard(chatUser_);
    return;
  }
  // Captured strongly, unlike in the other requests here, so the controller stays alive until the
  // reply or the failure is handled.
  std::shared_ptr<KWLChatMessageViewController> self = sharedAs<KWLChatMessageViewController>();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/readUser", Value{{"user_id", userId}},
      [self](const Value& reply) {
        if (auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::findPath(reply, "data.user"))) {
          // Keeping the user lets a second tap on the same avatar open the card without a request.
          // In a one-to-one chat it can also supply the record that sendMessage needs.
          self->chatUser_ = user;
          self->showCard(user);
        }
      },
      [](const net::HttpError&) {});
}

void KWLChatMessageViewController::showWebWiewWithURL(const std::string& url) {
  KWLShellHooks::skipURL(url, sharedAs<KWLChatMessageViewController>(), KWLURLSkipSource::InApp);
}

// This and the accessors below dereference views made in viewDidLoad, so they may be called only
// once the view is loaded.
const std::vector<ImMessage>& KWLChatMessageViewController::messages() const { return chatMessageTableView_->messages(); }

const std::vector<std::shared_ptr<KWLChatMessageModel>>& KWLChatMessageViewController::models() const {
  return chatMessageTableView_->cellFrameArray();
}

bool KWLChatMessageViewController::loadEarlier() { return chatMessageTableView_->tableViewLoadData(); }

ui::TextField& KWLChatMessageViewController::inputField() { return textFieldBackView_->textView(); }

ui::Button& KWLChatMessageViewController::sendButton() { return textFieldBackView_->sendMessageButton(); }

ui::TableView& KWLChatMessageViewController::tableView() { return *chatMessageTableView_; }
