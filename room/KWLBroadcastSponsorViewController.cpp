#include "room/KWLBroadcastSponsorViewController.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLDynamicCollectionView.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "room/KWLBroadcastSponsorCell.h"

KWLBroadcastSponsorViewController::KWLBroadcastSponsorViewController(std::vector<std::shared_ptr<KWLUser>> users)
    : users_(std::move(users)) {}

KWLBroadcastSponsorViewController::~KWLBroadcastSponsorViewController() {
  if (collectionView_) {
    collectionView_->setDataSource({});
    collectionView_->setDelegate(std::weak_ptr<ui::CollectionViewDelegate>{});
  }
}

void KWLBroadcastSponsorViewController::updateUsers(std::vector<std::shared_ptr<KWLUser>> users) {
  users_ = std::move(users);
  if (collectionView_) collectionView_->reloadData();
}

void KWLBroadcastSponsorViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  auto& v = *view();
  backgroundImageView_ = std::make_shared<ui::ImageView>(v.bounds());
  backgroundImageView_->setImage(kwl_stretchImageNamed("broadcast_sponsor_bg", 2, 0));
  backgroundImageView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  v.addSubview(backgroundImageView_);

  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
  layout->setItemSize({48, 40});
  collectionView_ = std::make_shared<KWLDynamicCollectionView>(ui::Rect{}, layout);
  collectionView_->setBackgroundColor(ui::Color::clearColor());
  collectionView_->setScrollEnabled(false);
  collectionView_->registerCellClass<KWLBroadcastSponsorCell>(KWLBroadcastSponsorCell::kIdentifier);
  auto self = sharedAs<KWLBroadcastSponsorViewController>();
  collectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
  collectionView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
  v.addSubview(collectionView_);

  showSponsorsButton_ = std::make_shared<ui::Button>(ui::Rect{});
  showSponsorsButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
  showSponsorsButton_->setTitle(KWLLocalizedString("赞助人"));
  showSponsorsButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(12));
  showSponsorsButton_->setImage(ui::Image::named("rank_bar_icon"));
  showSponsorsButton_->setImageEdgeInsets({0, 20, 0, 0});
  std::weak_ptr<KWLBroadcastSponsorViewController> weak = self;
  showSponsorsButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    auto s = weak.lock();
    if (!s) return;
    if (auto d = s->delegate_.lock()) d->broadcastSponsorViewControllerShowSponsors(*s);
  });
  v.addSubview(showSponsorsButton_);
}

void KWLBroadcastSponsorViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  const auto b = view()->bounds();
  const ui::Rect list{0, 0, std::max(0.0, b.width() - kButtonWidth), b.height()};
  collectionView_->setFrame(list);
  showSponsorsButton_->setFrame({list.maxX(), list.midY() - 10, kButtonWidth, 20});
}

long KWLBroadcastSponsorViewController::numberOfItems(ui::CollectionView&, long) { return long(users_.size()); }

std::shared_ptr<ui::CollectionViewCell> KWLBroadcastSponsorViewController::cellForItem(ui::CollectionView& view,
                                                                                       ui::IndexPath path) {
  auto cell = std::static_pointer_cast<KWLBroadcastSponsorCell>(
      view.dequeueReusableCell(KWLBroadcastSponsorCell::kIdentifier, path));
  if (path.item() >= 0 && std::size_t(path.item()) < users_.size()) {
    cell->updateWithUser(users_[std::size_t(path.item())], path.item());
  }
  return cell;
}

void KWLBroadcastSponsorViewController::didSelectItem(ui::CollectionView& view, ui::IndexPath path) {
  view.deselectItem(path, true);
  if (path.item() < 0 || std::size_t(path.item()) >= users_.size()) return;
  if (auto d = delegate_.lock()) d->broadcastSponsorViewControllerDidSelectUser(*this, users_[std::size_t(path.item())]);
}
