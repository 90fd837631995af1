/*
 * Builds the picker's screen and passes input between its search field, its follower table and the
 * caller. Typed text goes straight to the table, which keeps the rows and the choice, while this
 * class fetches the member ids and then starts the table's first load. bKeyboardShow_ links the
 * two keyboard handlers, so the navigation bar is put back by the amount it was shifted.
 * viewDidLoad has to run before the accessors, confirm, back or the keyboard handlers, since it
 * makes the views they dereference.
 */
#include "chat/KWLFollowerSelectViewController.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "chat/KWLConversationModel.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/ui/AffineTransform.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"

using foundation::Value;

namespace {

// Strips spaces, tabs, CR and LF at both ends. Once a first character is found a last one must
// exist too, so the length cannot wrap: for " ab " first is 1, last is 2 and the length is 2 - 1 +
// 1 = 2.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

KWLFollowerSelectViewController::KWLFollowerSelectViewController(int type, std::shared_ptr<KWLConversationModel> model)
    : type_(type), model_(std::move(model)) {}

KWLFollowerSelectViewController::~KWLFollowerSelectViewController() {
  // table_ is null if the view was never loaded. Otherwise the view tree may still share the
  // table, so its links are cleared here.
  if (table_) {
    table_->setDataSource({});
    table_->setDelegate({});
  }
}

void KWLFollowerSelectViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  styleNavigationBar();
  const ui::Rect screen = ui::Screen::main().bounds();
  const double W = screen.width(), H = screen.height();

  searchBar_ = std::make_shared<ui::TextField>(ui::Rect{0, 64, W, 42});
  searchBar_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
  searchBar_->setBackgroundColor(ui::Color::rgb255(240, 240, 240));
  searchBar_->setTintColor(KWLConfig::defaultTintColor());
  searchBar_->setFont(KWLConfig::baseRegularFontWithSize(14));
  searchBar_->setPlaceholder(KWLLocalizedString("查找用户"));
  searchBar_->setReturnKeyType(ui::ReturnKeyType::Search);
  searchBar_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
  // The field is owned by this screen and holds these actions, so a strong capture would form a
  // cycle and keep both alive.
  std::weak_ptr<KWLFollowerSelectViewController> weak = sharedAs<KWLFollowerSelectViewController>();
  searchBar_->addAction(ui::ControlEvent::EditingChanged, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->table_->searchFollowers(self->searchBar_->text());
  });
  searchBar_->addAction(ui::ControlEvent::EditingDidEndOnExit, [weak](ui::Control&) {
    auto self = weak.lock();
    // The search key hides the keyboard only for a text that is not blank.
    if (self && !trimmed(self->searchBar_->text()).empty()) self->searchBar_->resignFirstResponder();
  });
  view()->addSubview(searchBar_);

  // The table begins where the field ends, 64 + 42 = 106, and takes the rest: 561 points on a
  // screen 667 high. It must exist before loadMembersThenList, whose callbacks dereference table_,
  // and after searchBar_, which followerSelectTableScroll uses.
  table_ = KWLFollowerSelectTableView::create({0, 106, W, H - 106});
  table_->setFollowerSelectDelegate(std::weak_ptr<KWLFollowerSelectTableDelegate>(
      std::static_pointer_cast<KWLFollowerSelectTableDelegate>(sharedAs<KWLFollowerSelectViewController>())));
  view()->addSubview(table_);
  loadMembersThenList();
}

void KWLFollowerSelectViewController::styleNavigationBar() {
  titleLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 100, 40});
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  // The bar's own title look, so the title reads on this bar as on its neighbours'.
  if (auto* nav = navigationController()) {
    const auto& style = nav->navigationBar().style();
    // Used only when the bar sets no title colour of its own.
    const ui::Color fallback = style.barStyle == ui::BarStyle::Black ? ui::Color::whiteColor() : ui::Color::blackColor();
    titleLabel_->setTextColor(style.titleTextAttributes.foregroundColor.value_or(fallback));
  } else {
    titleLabel_->setTextColor(ui::Color::blackColor());
  }
  titleLabel_->setFont(KWLConfig::fontNavigationBarTitle());
  titleLabel_->setText(KWLLocalizedString("添加成员"));
  navigationItem().setTitleView(titleLabel_);
  confirmButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 40, 40});
  confirmButton_->setTitle(KWLLocalizedString("确定"));
  confirmButton_->titleLabel().setFont(KWLConfig::baseBoldFontWithSize(16));
  confirmButton_->setTitleColor(KWLConfig::defaultTintColor());
  std::weak_ptr<KWLFollowerSelectViewController> weak = sharedAs<KWLFollowerSelectViewController>();
  confirmButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->confirm();
  });
  hideNavigationItem(false);
}

// Hiding empties both item lists, so nothing is left to tap on the raised bar. Showing builds the
// items again but reuses confirmButton_, which keeps its action.
void KWLFollowerSelectViewController::hideNavigationItem(bool hide) {
  if (titleLabel_) titleLabel_->setHidden(hide);
  if (hide) {
    navigationItem().setLeftBarButtonItems({});
    navigationItem().setRightBarButtonItems({});
    return;
  }
  // The stock back button gives way to one that goes through back(), which also empties the search
  // field.
  navigationItem().setHidesBackButton(true);
  std::weak_ptr<KWLFollowerSelectViewController> weak = sharedAs<KWLFollowerSelectViewController>();
  kwl_addBackButtonWithAction(*this, [weak](std::shared_ptr<ui::BarButtonItem>) {
    if (auto self = weak.lock()) self->back();
  });
  navigationItem().setRightBarButtonItems(
      {ui::BarButtonItem::fixedSpace(-10), ui::BarButtonItem::withCustomView(confirmButton_)});
}

// The list waits for this reply because the table needs the member ids before the first page
// arrives to mark its rows. With no model or no id the request still goes out, with a null
// conversation id.
void KWLFollowerSelectViewController::loadMembersThenList() {
  const auto id = model_ ? model_->kwlConversationID() : std::nullopt;
  std::weak_ptr<KWLFollowerSelectViewController> weak = sharedAs<KWLFollowerSelectViewController>();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/getAllConversationUserIds", Value{{"conversation_id", id ? Value(*id) : Value(nullptr)}},
      [weak](const Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        const Value* ids = foundation::findPath(reply, "data.user_ids");
        // A reply without the array leaves the table's member list unset, while an empty array
        // sets an empty one; the list loads in both cases.
        if (ids && ids->is_array()) {
          std::vector<std::int64_t> members;
          for (const auto& v : *ids) {
            // Entries that are not integers are skipped, not converted: [5, "7", 9] gives 5 and 9.
            if (v.is_number_integer()) members.push_back(v.get<std::int64_t>());
          }
          self->table_->setRemoverArray(std::move(members));
        }
        self->table_->loadPeopleData(std::nullopt);
      },
      [weak](const net::HttpError&) {
        if (auto self = weak.lock()) self->table_->loadPeopleData(std::nullopt);
      });
}

void KWLFollowerSelectViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  auto& center = foundation::NotificationCenter::defaultCenter();
  std::weak_ptr<KWLFollowerSelectViewController> weak = sharedAs<KWLFollowerSelectViewController>();
  // Keeps a single set of observers if this runs twice without a disappearance between; with two
  // sets each notice would be handled twice.
  keyboardObservers_.clear();
  keyboardObservers_.push_back(center.addObserver(ui::kKeyboardWillShowNotification, [weak](const auto& n) {
    if (auto self = weak.lock()) self->keyboardWillShow(n);
  }));
  keyboardObservers_.push_back(center.addObserver(ui::kKeyboardWillHideNotification, [weak](const auto& n) {
    if (auto self = weak.lock()) self->keyboardWillHide(n);
  }));
  keyboardObservers_.push_back(center.addObserver(ui::kApplicationDidEnterBackgroundNotification, [weak](const auto&) {
    if (auto self = weak.lock()) self->searchBar_->endEditing(true);
  }));
}

void KWLFollowerSelectViewController::viewWillDisappear(bool animated) {
  KWLBaseViewController::viewWillDisappear(animated);
  keyboardObservers_.clear();
}

void KWLFollowerSelectViewController::keyboardWillShow(const foundation::Notification& n) {
  const auto notice = ui::KeyboardNotice::from(n);
  // A notice that cannot be read, or a keyboard lower than the 44 point shift, leaves the screen
  // as it is.
  if (!notice || notice->frameEnd.height() < 44) return;
  hideNavigationItem(true);
  // The notice can come again while the keyboard is up. The bar's move is relative, so without
  // this check a bar at y 20 would go to -24 and then to -68.
  if (bKeyboardShow_) return;
  bKeyboardShow_ = true;
  auto* nav = navigationController();
  std::weak_ptr<KWLFollowerSelectViewController> weak = sharedAs<KWLFollowerSelectViewController>();
  ui::View::animate(notice->duration, [weak, nav] {
    auto self = weak.lock();
    if (!self) return;
    if (nav) {
      ui::Rect f = nav->navigationBar().frame();
      nav->navigationBar().setFrame({f.x(), f.y() - 44, f.width(), f.height()});
    }
    // This shift is absolute, so repeating it adds nothing. The field's top goes from 64 to 20.
    self->view()->setTransform(ui::AffineTransform::translation(0, -44));
  });
}

void KWLFollowerSelectViewController::keyboardWillHide(const foundation::Notification& n) {
  const auto notice = ui::KeyboardNotice::from(n);
  hideNavigationItem(false);
  // Read before the flag is reset, because the animation block needs the old value: a bar that was
  // never raised must not be moved down 44 points.
  const bool wasShown = bKeyboardShow_;
  bKeyboardShow_ = false;
  auto* nav = navigationController();
  std::weak_ptr<KWLFollowerSelectViewController> weak = sharedAs<KWLFollowerSelectViewController>();
  // The layout has to come back even when the notice cannot be read, so a default duration stands
  // in.
  ui::View::animate(notice ? notice->duration : 0.25, [weak, nav, wasShown] {
    auto self = weak.lock();
    if (!self) return;
    if (wasShown && nav) {
      ui::Rect f = nav->navigationBar().frame();
      nav->navigationBar().setFrame({f.x(), f.y() + 44, f.width(), f.height()});
    }
    self->view()->setTransform(ui::AffineTransform::identity());
  });
}

// Ending the edit puts the keyboard away, and keyboardWillHide then restores the bar.
void KWLFollowerSelectViewController::followerSelectTableScroll() { searchBar_->endEditing(true); }

void KWLFollowerSelectViewController::confirm() {
  // Editing ends while the keyboard observers are still registered; viewWillDisappear drops them,
  // and keyboardWillHide would not run after that.
  searchBar_->endEditing(true);
  const auto chosen = table_->getSelectedUsers();
  // The pop may release the last other owner of this screen, and completionBlock_ is still read
  // after it.
  auto keep = sharedAs<KWLFollowerSelectViewController>();
  if (auto* nav = navigationController()) nav->popViewController(true);
  if (completionBlock_) completionBlock_(chosen);
}

// completionBlock_ is not called, so the caller can tell leaving from a confirmed empty choice.
void KWLFollowerSelectViewController::back() {
  searchBar_->setText("");
  if (auto* nav = navigationController()) nav->popViewController(true);
}
