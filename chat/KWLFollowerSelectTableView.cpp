#include "chat/KWLFollowerSelectTableView.h"

#include "platform/foundation/Json.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/UniqueAppend.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

using foundation::Value;

namespace {

constexpr const char* kFollowedUsersPath = "/api/v4/searchMyFollowedUsers";
// Posted by the profile card after it removed a user from a group; userInfo "userID", "cvsID".
constexpr const char* kRemoveUserFromGroupNotification = "KWLChatRemoveUserFromPCardNotification";

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool isVip(const KWLUser& user) {
  const auto level = user.vipLevel();
  return level && (*level == "vip" || *level == "vvip");
}

std::optional<std::string> nextPath(const Value& reply) {
  const Value* next = foundation::findPath(reply, "meta.next_url");
  if (next && next->is_string() && !next->get<std::string>().empty()) return next->get<std::string>();
  return std::nullopt;
}

std::optional<std::int64_t> number(const Value* v) {
  if (v && v->is_number_integer()) return v->get<std::int64_t>();
  if (v && v->is_string()) {
    try {
      return std::stoll(v->get<std::string>());
    } catch (...) {
    }
  }
  return std::nullopt;
}

}  // namespace

// ---- Row

KWLFollowerSelectCell::KWLFollowerSelectCell(int, const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, reuseIdentifier) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  avatarContainerView_ = std::make_shared<ui::View>();
  avatarContainerView_->setBackgroundColor(ui::Color::clearColor());
  avatarImageView_ = std::make_shared<ui::ImageView>();
  avatarImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  avatarImageView_->layer().setCornerRadius(16);
  avatarImageView_->setClipsToBounds(true);
  avatarContainerView_->addSubview(avatarImageView_);
  userNameLabel_ = std::make_shared<ui::Label>();
  userNameLabel_->setFont(KWLConfig::baseRegularFontWithSize(14));
  userNameLabel_->setTextColor(KWLConfig::liveTitleColor());
  loveNumberButton_ = std::make_shared<ui::Button>();
  loveNumberButton_->setUserInteractionEnabled(false);
  loveNumberButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
  loveNumberButton_->setImage(ui::Image::named("icon_heart_like"));
  loveNumberButton_->titleLabel().setFont(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Medium")));
  loveNumberButton_->setTitleColor(KWLConfig::fieldLabelColor());
  loveNumberButton_->setTitleEdgeInsets({-1, 5, 0, 0});
  loveNumberButton_->setHidden(true);
  bioLabel_ = std::make_shared<ui::Label>();
  bioLabel_->setNumberOfLines(2);
  bioLabel_->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
  bioLabel_->setTextColor(KWLConfig::fieldLabelColor());
  followButton_ = std::make_shared<ui::Button>();
  followButton_->setUserInteractionEnabled(false);
  lineView_ = std::make_shared<ui::View>();
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{avatarContainerView_, userNameLabel_, loveNumberButton_,
                                                              bioLabel_, followButton_, lineView_}) {
    contentView().addSubview(v);
  }
}

void KWLFollowerSelectCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const double W = contentView().bounds().width();
  avatarContainerView_->setFrame({10, 20, 32, 32});
  avatarImageView_->setFrame({0, 0, 32, 32});
  userNameLabel_->setFrame({50, 18, W - 110, 18});
  loveNumberButton_->setFrame({50, 41, 150, 14});
  const double bioTop = 60;
  bioLabel_->setFrame({50, bioTop, W - 100, std::max(0.0, contentView().bounds().height() - bioTop - 4)});
  followButton_->setFrame({W - 55, 10, 52, 52});
  lineView_->setFrame({10, 0, W - 10, 0.5});
}

void KWLFollowerSelectCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  loveNumberButton_->setHidden(true);
  lineView_->setHidden(false);
  followButton_->setHidden(false);
}

void KWLFollowerSelectCell::followerSelectSelected() { followButton_->setSelected(!followButton_->isSelected()); }

double KWLFollowerSelectCell::followerSelectCellHeight(const std::shared_ptr<KWLUser>& user) {
  const std::string bio = user && user->bio() ? trimmed(*user->bio()) : std::string();
  if (bio.empty()) return 70;
  const double W = ui::Screen::main().bounds().width();
  ui::Label probe;
  probe.setFont(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")));
  probe.setNumberOfLines(0);
  probe.setText(*user->bio());
  const ui::Size size = probe.sizeThatFits({W - 100, 28});
  if (isVip(*user) && size.width > W - 120) return 100;
  if (size.height > 18) return 100;
  if (size.height > 9) return 90;
  return 70;
}

void KWLFollowerSelectCell::followerSelectCellWithSelectUser(const KWLSelectUser& row) {
  followButton_->setSelected(row.bSelected);
  followButton_->setImage(nullptr);
  followButton_->setImage(ui::Image::named(row.bSelectedEnable ? "icon_followed" : "icon_followed_disable"),
                          ui::ControlStates::Selected);
  const auto& user = row.user;
  if (!user) return;
  const auto avatar = KWLUtility::imageURL(user->avatarURL().value_or(""), 1, 96, 96);
  avatarImageView_->setImageWithURL(avatar.value_or(""), ui::Image::named("default_user_icon"));
  const std::string bio = user->bio() ? trimmed(*user->bio()) : std::string();
  const ui::Rect badge{0, -3, 15, 15};
  if (bio.empty()) {
    userNameLabel_->setAttributedText(KWLUtility::getLabelAttributedText(
        user, 18, KWLConfig::baseRegularFontWithSize(14), KWLConfig::liveTitleColor(), badge, ui::TextAlignment::Left,
        true));
    bioLabel_->setText("");
  } else {
    userNameLabel_->setText(user->userName().value_or(""));
    bioLabel_->setAttributedText(KWLUtility::getLabelAttributedText(
        user, 15, KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")), KWLConfig::fieldLabelColor(),
        badge, ui::TextAlignment::Left, false));
  }
  const std::int64_t likes = user->likeReceivedNumber().value_or(0);
  loveNumberButton_->setHidden(likes == 0);
  if (likes != 0) loveNumberButton_->setTitle(KWLUtility::numberConversion(likes));
  setNeedsLayout();
}

// ---- Table

std::shared_ptr<KWLFollowerSelectTableView> KWLFollowerSelectTableView::create(const ui::Rect& frame) {
  auto table = std::make_shared<KWLFollowerSelectTableView>(frame);
  table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(table));
  table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(table));
  std::weak_ptr<KWLFollowerSelectTableView> weak = table;
  table->removeObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      kRemoveUserFromGroupNotification, [weak](const foundation::Notification& n) {
        if (auto self = weak.lock()) self->removeUser(n);
      });
  return table;
}

KWLFollowerSelectTableView::KWLFollowerSelectTableView(const ui::Rect& frame)
    : ui::TableView(frame, ui::TableViewStyle::Plain) {
  setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  setBackgroundColor(ui::Color::rgb255(235, 235, 235));
  backView_ = std::make_shared<ui::View>();
  backView_->setBackgroundColor(ui::Color::whiteColor());
  backImage_ = std::make_shared<ui::ImageView>();
  backImage_->setImage(ui::Image::named("icon_private_people"));
  backLabel_ = std::make_shared<ui::Label>();
  backLabel_->setFont(KWLConfig::baseBoldFontWithSize(12));
  backLabel_->setTextColor(ui::Color::rgb255(217, 217, 217));
  backLabel_->setTextAlignment(ui::TextAlignment::Center);
  backLabel_->setText(KWLLocalizedString("正在加载"));
  backView_->addSubview(backImage_);
  backView_->addSubview(backLabel_);
  addSubview(backView_);
}

void KWLFollowerSelectTableView::layoutSubviews() {
  ui::TableView::layoutSubviews();
  const ui::Rect b = bounds();
  backView_->setFrame(b);
  const double w = b.width();
  backImage_->setFrame({100, 130, w - 200, w - 220});
  backLabel_->setFrame({100, 130 + (w - 220) + 13, w - 200, 40});
  bringSubviewToFront(backView_.get());
}

bool KWLFollowerSelectTableView::isRemoverUser(const KWLUser& user) const {
  if (!removerArray_ || !user.userID()) return false;
  return std::find(removerArray_->begin(), removerArray_->end(), *user.userID()) != removerArray_->end();
}

bool KWLFollowerSelectTableView::isSelectedUser(const KWLUser& user) const {
  return user.userID() && std::any_of(selectedArray_.begin(), selectedArray_.end(), [&](const auto& s) {
           return s->user && s->user->userID() == user.userID();
         });
}

std::shared_ptr<KWLSelectUser> KWLFollowerSelectTableView::rowFor(std::shared_ptr<KWLUser> user, bool member) const {
  auto row = std::make_shared<KWLSelectUser>();
  row->user = std::move(user);
  row->bSelected = member;
  row->bSelectedEnable = !member;
  return row;
}

std::vector<std::shared_ptr<KWLUser>> KWLFollowerSelectTableView::getSelectedUsers() const {
  std::vector<std::shared_ptr<KWLUser>> out;
  for (const auto& s : selectedArray_) out.push_back(s->user);
  return out;
}

void KWLFollowerSelectTableView::loadPeopleData(const std::optional<std::string>& next) {
  isLoading_ = true;
  const auto me = KWLUtility::currentUserId();
  if (!me) {
    isLoading_ = false;
    return;
  }
  const std::uint64_t generation = ++generation_;
  std::weak_ptr<KWLFollowerSelectTableView> weak = sharedAs<KWLFollowerSelectTableView>();
  const bool first = !next;
  KWLNetworkingManager::postRequestWithPath(
      next.value_or(kFollowedUsersPath), Value{{"user_id", *me}},
      [weak, generation, first](const Value& reply) {
        auto self = weak.lock();
        if (!self || generation != self->generation_) return;
        self->isLoading_ = false;
        const Value* users = foundation::findPath(reply, "data.users");
        if (!users || !users->is_array()) return;
        if (first) self->peopleArray_.clear();
        std::vector<std::shared_ptr<KWLSelectUser>> page;
        for (const auto& u : *users) {
          if (!u.is_object()) continue;
          auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(u);
          const bool member = self->isRemoverUser(*user);
          auto row = self->rowFor(user, member);
          if (!member && self->isSelectedUser(*user)) row->bSelected = true;
          page.push_back(row);
        }
        foundation::appendUnique(self->peopleArray_, page, [](const std::shared_ptr<KWLSelectUser>& r) { return r && r->user ? r->user->userID() : std::nullopt; });
        self->nextURL_ = nextPath(reply);
        self->backView_->setHidden(true);
        self->isSearch_ = false;
        self->reloadData();
      },
      [weak, generation](const net::HttpError&) {
        auto self = weak.lock();
        if (self && generation == self->generation_) self->isLoading_ = false;
      });
}

void KWLFollowerSelectTableView::loadSearchData(const std::optional<std::string>& next, const std::string& key) {
  isLoading_ = true;
  const auto me = KWLUtility::currentUserId();
  if (!me) {
    isLoading_ = false;
    return;
  }
  const std::uint64_t generation = ++generation_;
  std::weak_ptr<KWLFollowerSelectTableView> weak = sharedAs<KWLFollowerSelectTableView>();
  const bool first = !next;
  KWLNetworkingManager::postRequestWithPath(
      next.value_or(kFollowedUsersPath), Value{{"user_id", *me}, {"q", key}},
      [weak, generation, first](const Value& reply) {
        auto self = weak.lock();
        if (!self || generation != self->generation_) return;
        self->isLoading_ = false;
        const Value* users = foundation::findPath(reply, "data.users");
        if (!users || !users->is_array()) return;
        // The chosen users lead the results, as the same rows.
        if (first) self->searchArray_ = self->selectedArray_;
        for (const auto& u : *users) {
          if (!u.is_object()) continue;
          auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(u);
          if (self->isRemoverUser(*user)) {
            self->searchArray_.push_back(self->rowFor(user, true));
          } else if (!self->isSelectedUser(*user)) {
            self->searchArray_.push_back(self->rowFor(user, false));
          }
        }
        self->nextSearchURL_ = nextPath(reply);
        self->backView_->setHidden(true);
        self->isSearch_ = true;
        self->reloadData();
      },
      [weak, generation](const net::HttpError&) {
        auto self = weak.lock();
        if (self && generation == self->generation_) self->isLoading_ = false;
      });
}

void KWLFollowerSelectTableView::searchFollowers(const std::string& text) {
  searchStr_ = text;
  if (text.empty()) {
    loadPeopleData(std::nullopt);
  } else {
    loadSearchData(std::nullopt, text);
  }
}

long KWLFollowerSelectTableView::numberOfRows(ui::TableView&, long) { return static_cast<long>(shownArray().size()); }

std::shared_ptr<ui::TableViewCell> KWLFollowerSelectTableView::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<KWLFollowerSelectCell>(
      table.dequeueReusableCell(KWLFollowerSelectCell::kReuseIdentifier, path));
  if (!cell) cell = std::make_shared<KWLFollowerSelectCell>();
  const auto& rows = shownArray();
  if (path.row >= 0 && static_cast<std::size_t>(path.row) < rows.size()) {
    cell->followerSelectCellWithSelectUser(*rows[static_cast<std::size_t>(path.row)]);
  }
  return cell;
}

std::optional<double> KWLFollowerSelectTableView::heightForRow(ui::TableView&, ui::IndexPath path) {
  const auto& rows = shownArray();
  if (path.row < 0 || static_cast<std::size_t>(path.row) >= rows.size()) return 70.0;
  return KWLFollowerSelectCell::followerSelectCellHeight(rows[static_cast<std::size_t>(path.row)]->user);
}

void KWLFollowerSelectTableView::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  const auto rows = shownArray();
  if (path.row < 0 || static_cast<std::size_t>(path.row) >= rows.size()) return;
  const auto row = rows[static_cast<std::size_t>(path.row)];
  if (!row->bSelectedEnable) return;
  if (auto cell = std::dynamic_pointer_cast<KWLFollowerSelectCell>(table.cellForRow(path))) cell->followerSelectSelected();
  row->bSelected = !row->bSelected;
  if (row->bSelected) {
    selectedArray_.push_back(row);
  } else {
    const auto id = row->user ? row->user->userID() : std::nullopt;
    auto it = std::find_if(selectedArray_.begin(), selectedArray_.end(),
                           [&](const auto& s) { return s->user && s->user->userID() == id; });
    if (it != selectedArray_.end()) selectedArray_.erase(it);
  }
  if (auto d = delegate_.lock()) d->followerSelectTableSelectUser(selectedArray_);
  table.deselectRow(path, true);
}

void KWLFollowerSelectTableView::didHighlightRow(ui::TableView& table, ui::IndexPath path) {
  if (auto cell = table.cellForRow(path)) cell->contentView().setBackgroundColor(KWLConfig::defaultCellHighlightedColor());
}

void KWLFollowerSelectTableView::didUnhighlightRow(ui::TableView& table, ui::IndexPath path) {
  if (auto cell = table.cellForRow(path)) cell->contentView().setBackgroundColor(ui::Color::whiteColor());
}

void KWLFollowerSelectTableView::scrollViewDidScroll(ui::ScrollView&) {
  const auto& next = isSearch_ ? nextSearchURL_ : nextURL_;
  if (!next || isLoading_) return;
  if (contentOffset().y + bounds().height() <= contentSize().height - 40) return;
  if (isSearch_) loadSearchData(next, searchStr_);
  else loadPeopleData(next);
}

void KWLFollowerSelectTableView::scrollViewWillBeginDragging(ui::ScrollView&) {
  if (auto d = delegate_.lock()) d->followerSelectTableScroll();
}

void KWLFollowerSelectTableView::removeUser(const foundation::Notification& n) {
  const auto id = number(foundation::findPath(n.userInfo(), "userID"));
  if (!id) return;
  auto it = std::find_if(peopleArray_.begin(), peopleArray_.end(),
                         [&](const auto& s) { return s->user && s->user->userID() == id; });
  if (it == peopleArray_.end()) return;
  peopleArray_.erase(it);
  reloadData();
}
