#include "photos/KWLPhotoCommentsViewController.h"

#include <algorithm>

#include "account/KWLPhoneNumberLoginViewController.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "models/app/KWLUser.h"
#include "models/photos/KWLPhoto.h"
#include "models/photos/KWLPhotoComment.h"
#include "network/KWLNetworkingManager+Photo.h"
#include "photos/KWLPhotoCommentInputBar.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TopBarMessage.h"
#include "profile/KWLProfileCardView.h"

namespace {

constexpr double kContentLeft = 55;

double contentWidth() { return ui::Screen::main().size().width - 65; }

ui::Font contentFont() { return ui::Font::systemFont(14); }

}  // namespace

KWLPhotoCommentCell::KWLPhotoCommentCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  avatarButton_ = std::make_shared<ui::Button>(ui::Rect(10, 10, 35, 35));
  avatarButton_->layer().setCornerRadius(18);
  avatarButton_->layer().setBorderWidth(0);
  avatarButton_->setClipsToBounds(true);
  usernameButton_ = std::make_shared<ui::Button>(ui::Rect(kContentLeft, 8, 200, 20));
  usernameButton_->setTitleColor(ui::Color::rgb255(255, 83, 83));
  usernameButton_->titleLabel().setFont(ui::Font::systemFont(13));
  usernameButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
  timeLabel_ = std::make_shared<ui::Label>();
  timeLabel_->setFont(ui::Font::systemFont(11));
  timeLabel_->setTextColor(ui::Color::rgb255(178, 178, 178));
  timeLabel_->setTextAlignment(ui::TextAlignment::Right);
  contentLabel_ = std::make_shared<ui::Label>();
  contentLabel_->setFont(contentFont());
  contentLabel_->setTextColor(ui::Color::rgb255(64, 64, 64));
  contentLabel_->setNumberOfLines(0);
  contentLabel_->setPreferredMaxLayoutWidth(contentWidth());
  separator_ = std::make_shared<ui::View>();
  separator_->setBackgroundColor(KWLConfig::divideLineColor());
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{avatarButton_, usernameButton_, timeLabel_, contentLabel_, separator_}) {
    contentView().addSubview(v);
  }
}

void KWLPhotoCommentCell::setViewModel(std::shared_ptr<KWLPhotoCommentCellViewModel> viewModel) {
  viewModel_ = std::move(viewModel);
  if (!viewModel_) return;
  if (viewModel_->avatarURL) {
    avatarButton_->setBackgroundImageWithURL(*viewModel_->avatarURL, ui::ControlStates::Normal,
                                             ui::Image::named("default_user_icon"));
  } else {
    avatarButton_->setBackgroundImage(ui::Image::named("default_user_icon"));
  }
  usernameButton_->setTitle(viewModel_->username);
  timeLabel_->setText(viewModel_->createdOn);
  contentLabel_->setText(viewModel_->commentContent);
  setNeedsLayout();
}

void KWLPhotoCommentCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  avatarButton_->removeAllTargets();
  usernameButton_->removeAllTargets();
}

void KWLPhotoCommentCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const ui::Rect b = contentView().bounds();
  usernameButton_->setFrame({kContentLeft, 8, b.size.width - kContentLeft - 90, 20});
  timeLabel_->setFrame({b.size.width - 90, 8, 80, 20});
  const double h = ui::TextLayout::measure(contentLabel_->text(), contentFont(), contentWidth()).height;
  contentLabel_->setFrame({kContentLeft, 30, contentWidth(), h});
  const double pixel = 1 / ui::Screen::main().scale();
  separator_->setFrame({kContentLeft, b.size.height - pixel, b.size.width - kContentLeft, pixel});
}

double KWLPhotoCommentCell::cellHeightWithViewModel(KWLPhotoCommentCellViewModel& viewModel) {
  if (std::abs(viewModel.cellHeight) < 1.1920928955078125e-7) {
    const double text = ui::TextLayout::measure(viewModel.commentContent, contentFont(), contentWidth()).height;
    viewModel.cellHeight = std::max(55.0, 30 + text + 10);
  }
  return viewModel.cellHeight;
}

KWLPhotoCommentLoadMoreCell::KWLPhotoCommentLoadMoreCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  textLabel().setText(KWLLocalizedString("查看更早的评论"));
  textLabel().setTextAlignment(ui::TextAlignment::Center);
  textLabel().setFont(ui::Font::systemFont(14));
  textLabel().setTextColor(KWLConfig::defaultTintColor());
  separator_ = std::make_shared<ui::View>();
  separator_->setBackgroundColor(KWLConfig::divideLineColor());
  contentView().addSubview(separator_);
}

void KWLPhotoCommentLoadMoreCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const ui::Rect b = contentView().bounds();
  const double pixel = 1 / ui::Screen::main().scale();
  separator_->setFrame({0, b.size.height - pixel, b.size.width, pixel});
}

KWLPhotoCommentsViewController::KWLPhotoCommentsViewController(std::shared_ptr<KWLPhotoCommentsViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

KWLPhotoCommentsViewController::~KWLPhotoCommentsViewController() {
  if (tableView_) {
    tableView_->setDataSource({});
    tableView_->setDelegate({});
  }
  for (auto& s : subscriptions_) s->dispose();
}

void KWLPhotoCommentsViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(KWLLocalizedString("评论"));
  auto self = std::static_pointer_cast<KWLPhotoCommentsViewController>(shared_from_this());
  std::weak_ptr<KWLPhotoCommentsViewController> weak = self;
  view()->setBackgroundColor(ui::Color::whiteColor());

  tableView_ = std::make_shared<ui::TableView>(ui::Screen::main().bounds(), ui::TableViewStyle::Plain);
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  tableView_->setBackgroundColor(ui::Color::whiteColor());
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setContentInset({64, 0, 50, 0});
  tableView_->setContentOffset({0, -64});  // the first row under the navigation bar
  tableView_->setKeyboardDismissOnDrag(true);
  auto background = std::make_shared<ui::View>(view()->bounds());
  background->setBackgroundColor(ui::Color::patternImage(ui::Image::named("bg-pattern")));
  tableView_->setBackgroundView(background);
  tableView_->registerCell(KWLPhotoCommentCell::kIdentifier,
                           [](const std::string& id) { return std::make_shared<KWLPhotoCommentCell>(id); });
  tableView_->registerCell(KWLPhotoCommentLoadMoreCell::kIdentifier,
                           [](const std::string& id) { return std::make_shared<KWLPhotoCommentLoadMoreCell>(id); });
  tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
  tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  view()->addSubview(tableView_);

  indicator_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  indicator_->setFrame({0, 0, 30, 30});
  indicator_->setHidesWhenStopped(true);
  navigationItem().setRightBarButtonItems({ui::BarButtonItem::fixedSpace(-12), ui::BarButtonItem::withCustomView(indicator_)});

  inputBar_ = KWLPhotoCommentInputBar::load();
  inputBar_->attachToView(*view());
  inputBar_->setSendTextBlock([weak](KWLPhotoCommentInputBar& bar, const std::string& text) {
    if (auto s = weak.lock()) s->send(bar, text);
  });

  keyboardMan_ = std::make_unique<KWLKeyboardMan>();
  keyboardMan_->setAnimateWhenKeyboardAppear([weak](double height, double) {
    auto s = weak.lock();
    if (!s) return;
    auto inset = s->tableView_->contentInset();
    inset.bottom = 50 + height;
    s->tableView_->setContentInset(inset);
    kwl_scrollToBottomAnimated(*s->tableView_, false);
  });
  keyboardMan_->setAnimateWhenKeyboardDisappear([weak](double) {
    auto s = weak.lock();
    if (!s) return;
    auto inset = s->tableView_->contentInset();
    inset.bottom = 50;
    s->tableView_->setContentInset(inset);
  });

  subscriptions_.push_back(viewModel_->reloadSubject().signal().subscribe([weak](const std::optional<bool>& scroll) {
    auto s = weak.lock();
    if (!s) return;
    s->tableView_->reloadData();
    if (scroll && *scroll) kwl_scrollToBottomAnimated(*s->tableView_, true);
    if (s->viewModel_->commentImmediately()) {
      foundation::mainQueue().after(foundation::seconds(0.5), [weak] {
        auto s2 = weak.lock();
        if (!s2) return;
        s2->inputBar_->setActive(true);
        s2->viewModel_->setCommentImmediately(false);
      });
    }
  }));
  subscriptions_.push_back(viewModel_->loading().signal().subscribe([weak](const bool& loading) {
    auto s = weak.lock();
    if (!s) return;
    if (loading) {
      s->indicator_->startAnimating();
    } else {
      s->indicator_->stopAnimating();
    }
  }));
  viewModel_->setActive(true);
}

void KWLPhotoCommentsViewController::send(KWLPhotoCommentInputBar& bar, const std::string& text) {
  auto user = KWLUtility::currentUser();
  if (!user || !user->kwl_isPhoneNumberBinded()) {
    showBindPhoneViewController();
    return;
  }
  const auto& photo = viewModel_->photo();
  if (!photo || !photo->photoID() || commentInFlight_) return;
  commentInFlight_ = true;
  bar.startIndicatorAnimation();
  std::weak_ptr<KWLPhotoCommentsViewController> weak =
      std::static_pointer_cast<KWLPhotoCommentsViewController>(shared_from_this());
  subscriptions_.push_back(KWLNetworkingManagerPhoto::commentOnPhotoByID(*photo->photoID(), text)
                               .subscribe(
                                   [weak](const std::shared_ptr<KWLPhotoComment>& comment) {
                                     auto s = weak.lock();
                                     if (!s) return;
                                     s->commentInFlight_ = false;
                                     s->viewModel_->appendComment(comment);
                                     s->inputBar_->clearText();
                                     s->inputBar_->setActive(false);
                                     s->inputBar_->stopIndicationAniamiton();
                                   },
                                   [weak](const rx::Error&) {
                                     auto s = weak.lock();
                                     if (!s) return;
                                     s->commentInFlight_ = false;
                                     s->inputBar_->stopIndicationAniamiton();
                                   }));
}

void KWLPhotoCommentsViewController::showProfileCard(const std::shared_ptr<KWLUser>& user) {
  KWLProfileCardView::showProfileCardWithUser(user, {});
}

void KWLPhotoCommentsViewController::showBindPhoneViewController() {
  auto bind = std::make_shared<KWLPhoneNumberLoginViewController>();
  bind->setType(KWLPhoneNumberLoginViewController::kTypeBind);
  bind->setShowCloseButton(true);
  std::weak_ptr<KWLPhotoCommentsViewController> weak =
      std::static_pointer_cast<KWLPhotoCommentsViewController>(shared_from_this());
  bind->setBindComplete([weak](bool bound) {
    auto s = weak.lock();
    if (s && bound) ui::TopBarMessage::show(*s->view(), KWLLocalizedString("手机绑定成功"));
  });
  presentViewController(std::make_shared<ui::NavigationController>(bind), true);
}

long KWLPhotoCommentsViewController::numberOfRows(ui::TableView&, long) { return viewModel_->numberOfRows(); }

std::shared_ptr<ui::TableViewCell> KWLPhotoCommentsViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto row = viewModel_->cellViewModelAtIndexPath(path);
  if (row && row->type == KWLPhotoCommentCellViewModel::kTypeLoadMore) {
    return table.dequeueReusableCell(KWLPhotoCommentLoadMoreCell::kIdentifier, path);
  }
  auto cell = std::static_pointer_cast<KWLPhotoCommentCell>(table.dequeueReusableCell(KWLPhotoCommentCell::kIdentifier, path));
  cell->setViewModel(row);
  std::weak_ptr<KWLPhotoCommentsViewController> weak =
      std::static_pointer_cast<KWLPhotoCommentsViewController>(shared_from_this());
  auto owner = row && row->photoComment ? row->photoComment->owner() : nullptr;
  for (ui::Button* button : {&cell->avatarButton(), &cell->usernameButton()}) {
    button->addAction(ui::ControlEvent::TouchUpInside, [weak, owner](ui::Control&) {
      auto s = weak.lock();
      if (s && owner) s->showProfileCard(owner);
    });
  }
  return cell;
}

std::optional<double> KWLPhotoCommentsViewController::heightForRow(ui::TableView&, ui::IndexPath path) {
  auto row = viewModel_->cellViewModelAtIndexPath(path);
  if (!row) return 0.0;
  if (row->type == KWLPhotoCommentCellViewModel::kTypeLoadMore) return 60.0;
  return KWLPhotoCommentCell::cellHeightWithViewModel(*row);
}

void KWLPhotoCommentsViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  table.deselectRow(path, true);
  auto row = viewModel_->cellViewModelAtIndexPath(path);
  if (row && row->type == KWLPhotoCommentCellViewModel::kTypeLoadMore) viewModel_->fetchPhotoComments();
}
