#include "account/KWLVIPAuthenticationController.h"

#include "account/KWLAuthMedia.h"
#include "account/KWLNetworkingManager+VIP.h"
#include "account/KWLRealNameAuthenticationViewController.h"
#include "account/KWLVIPAuthenticationCells.h"
#include "account/KWLVIPAuthenticationViewModel.h"
#include "app/core/KWLUtility.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "models/account/KWLVIP.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Log.h"
#include "platform/services/AdTrackingClient.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TopBarMessage.h"

namespace {
constexpr const char* kLog = "KWLVIPAuthenticationController";
const ui::Color kBackground = ui::Color::rgb255(239, 239, 244);

KWLVIPAuthenticationController::BioEditorFactory& editorFactory() {
  static auto* factory = new KWLVIPAuthenticationController::BioEditorFactory();
  return *factory;
}
}  // namespace

void KWLVIPAuthenticationController::setBioEditorFactory(BioEditorFactory factory) {
  editorFactory() = std::move(factory);
}

KWLVIPAuthenticationController::KWLVIPAuthenticationController(std::shared_ptr<KWLVIPAuthenticationViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

KWLVIPAuthenticationController::~KWLVIPAuthenticationController() {
  if (tableView_) {
    tableView_->setDataSource({});
    tableView_->setDelegate({});
  }
}

void KWLVIPAuthenticationController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  if (auto tracking = services::AdTrackingClient::shared()) tracking->customEvent(4);
  setTitle(KWLLocalizedString("直播台VIP认证"));
  std::weak_ptr<KWLVIPAuthenticationController> weak = sharedAs<KWLVIPAuthenticationController>();
  kwl_addBackButtonWithAction(*this, [weak](std::shared_ptr<ui::BarButtonItem>) {
    auto s = weak.lock();
    if (s && s->navigationController()) s->navigationController()->popViewController(true);
  });
  tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setBackgroundColor(kBackground);
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  tableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  tableView_->setContentInset({64, 0, 0, 0});
  tableView_->setContentOffset({0, -64});
  view()->addSubview(tableView_);
  addTableViewFooterIfNeeded();
  reload_ = viewModel_->reloadSubject.signal().subscribe([weak](const rx::Unit&) {
    if (auto s = weak.lock()) {
      s->tableView_->reloadData();
      s->updateSubmitButton();
    }
  });
}

void KWLVIPAuthenticationController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  tableView_->setFrame(view()->bounds());
}

void KWLVIPAuthenticationController::addTableViewFooterIfNeeded() {
  const double width = ui::Screen::main().bounds().width();
  if (!viewModel_->showFooter.get()) {
    auto plain = std::make_shared<ui::View>(ui::Rect{0, 0, width, 24});
    plain->setBackgroundColor(kBackground);
    tableView_->setTableFooterView(plain);
    return;
  }
  footer_ = std::make_shared<KWLVIPAuthenticationFooter>();
  footer_->setFrame({0, 0, width, KWLVIPAuthenticationFooter::kHeight});
  tableView_->setTableFooterView(footer_);
  std::weak_ptr<KWLVIPAuthenticationController> weak = sharedAs<KWLVIPAuthenticationController>();
  footer_->submitButton().addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->submit();
  });
  bio_ = viewModel_->VIPBio.signal().subscribe([weak](const std::optional<std::string>&) {
    if (auto s = weak.lock()) s->updateSubmitButton();
  });
  uploading_ = viewModel_->uploading.signal().subscribe([weak](bool uploading) {
    auto s = weak.lock();
    if (!s || !s->footer_) return;
    s->updateSubmitButton();
    if (uploading) s->footer_->indicator().startAnimating();
    else s->footer_->indicator().stopAnimating();
  });
}

void KWLVIPAuthenticationController::updateSubmitButton() {
  if (!footer_) return;
  const auto& vip = viewModel_->VIP();
  const bool hasBio = viewModel_->VIPBio.get() && !viewModel_->VIPBio.get()->empty();
  const bool hasPicture = vip && vip->credentialMedias() && !vip->credentialMedias()->empty();
  footer_->submitButton().setEnabled(hasBio && hasPicture && !viewModel_->uploading.get());
}

void KWLVIPAuthenticationController::submit() {
  const auto vip = viewModel_->VIP();
  if (!vip || viewModel_->uploading.get()) return;
  viewModel_->uploading.set(true);
  std::weak_ptr<KWLVIPAuthenticationController> weak = sharedAs<KWLVIPAuthenticationController>();
  request_ = KWLNetworkingManagerVIP::uploadVIPInfoWithVIPID(
                 vip->vipID(), viewModel_->VIPBio.get(),
                 vip->credentialMedias().value_or(std::vector<std::shared_ptr<KWLMedia>>()))
                 .subscribe(
                     [weak](const std::shared_ptr<KWLVIP>& updated) {
                       auto s = weak.lock();
                       if (!s) return;
                       s->viewModel_->uploading.set(false);
                       s->viewModel_->setVIP(updated);
                       if (s->commitSuccess) s->commitSuccess(updated);
                       if (auto* nav = s->navigationController()) nav->popViewController(true);
                     },
                     [weak](const rx::Error& error) {
                       auto s = weak.lock();
                       if (!s) return;
                       s->viewModel_->uploading.set(false);
                       ui::TopBarMessage::show(*s->view(), KWLNetworkingManager::errorMessage(error));
                     });
}

long KWLVIPAuthenticationController::numberOfSections(ui::TableView&) { return viewModel_->numberOfSections(); }

long KWLVIPAuthenticationController::numberOfRows(ui::TableView&, long section) {
  return viewModel_->numberOfRowsInSection(section);
}

std::shared_ptr<ui::TableViewCell> KWLVIPAuthenticationController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  if (path.section == 0) {
    auto cell = std::dynamic_pointer_cast<KWLVIPAuthenticationHintCell>(
        table.dequeueReusableCell(KWLVIPAuthenticationHintCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<KWLVIPAuthenticationHintCell>();
    cell->setControllerViewModel(viewModel_);
    return cell;
  }
  if (path.section == 1) {
    auto cell = std::dynamic_pointer_cast<KWLVIPAuthenticationBriefCell>(
        table.dequeueReusableCell(KWLVIPAuthenticationBriefCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<KWLVIPAuthenticationBriefCell>();
    cell->setControllerViewModel(viewModel_);
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<KWLVIPAuthenticationPictureCell>(
      table.dequeueReusableCell(KWLVIPAuthenticationPictureCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<KWLVIPAuthenticationPictureCell>();
  const auto& vip = viewModel_->VIP();
  const auto& list = vip ? vip->credentialMedias() : std::nullopt;
  std::shared_ptr<KWLMedia> media =
      list && path.row >= 0 && std::size_t(path.row) < list->size() ? (*list)[std::size_t(path.row)] : nullptr;
  const bool waiting = viewModel_->VIPStatus() == 1;
  cell->setMedia(media);
  cell->setHideTrashButton(waiting || (!kwl_authImage(media) && !kwl_authImageURL(media)));
  cell->setControllerViewModel(viewModel_);
  std::weak_ptr<KWLVIPAuthenticationController> weak = sharedAs<KWLVIPAuthenticationController>();
  cell->onPicture = [weak, path, waiting, local = kwl_authImage(media) != nullptr] {
    if (auto s = weak.lock(); s && !waiting) s->showImagePickerAtIndexPath(path, local);
  };
  cell->onTrash = [weak, path] {
    if (auto s = weak.lock()) s->viewModel_->deleteImageAtIndexPath(path);
  };
  return cell;
}

std::optional<double> KWLVIPAuthenticationController::heightForRow(ui::TableView&, ui::IndexPath path) {
  if (path.section == 0) return 24;
  if (path.section == 1) return 36;
  return ui::Screen::main().bounds().width() - 20;
}

std::optional<double> KWLVIPAuthenticationController::heightForHeader(ui::TableView&, long section) {
  return section == 0 ? 0.01 : 36;
}

std::optional<double> KWLVIPAuthenticationController::heightForFooter(ui::TableView&, long) { return kFooterHeight; }

std::shared_ptr<ui::View> KWLVIPAuthenticationController::viewForHeader(ui::TableView& table, long section) {
  if (section == 0) return nullptr;
  auto header = std::dynamic_pointer_cast<KWLVIPAuthenticationSectionHeader>(
      table.dequeueReusableHeaderFooterView(KWLVIPAuthenticationSectionHeader::kReuseIdentifier));
  if (!header) header = std::make_shared<KWLVIPAuthenticationSectionHeader>();
  if (section == 1) {
    header->titleLabel().setText(KWLLocalizedString("要认证的个人简介"));
    header->contentView().setBackgroundColor(kBackground);
  } else {
    header->titleLabel().setText(KWLLocalizedString("请上传相关图片来认证你的个人简介："));
    header->contentView().setBackgroundColor(ui::Color::redColor());
  }
  return header;
}

void KWLVIPAuthenticationController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  table.deselectRow(path, true);
  if (path.section != 1 || viewModel_->uploading.get() || viewModel_->VIPStatus() == 1) return;
  if (!editorFactory()) {
    foundation::logWarning(kLog, "no bio editor installed");
    return;
  }
  std::weak_ptr<KWLVIPAuthenticationController> weak = sharedAs<KWLVIPAuthenticationController>();
  auto editor = editorFactory()(viewModel_->VIPBio.get(), [weak](const std::string& text) {
    if (auto s = weak.lock()) s->editViewControllerFinishEditText(text);
  });
  if (editor && navigationController()) navigationController()->pushViewController(editor, true);
}

void KWLVIPAuthenticationController::editViewControllerFinishEditText(const std::string& text) {
  viewModel_->setBio(text);
}

void KWLVIPAuthenticationController::showImagePickerAtIndexPath(ui::IndexPath path, bool changeIfNeeded) {
  const auto& factory = KWLRealNameAuthenticationViewController::photoPickerFactory();
  if (!factory) {
    foundation::logWarning(kLog, "no photo picker installed");
    return;
  }
  std::weak_ptr<KWLVIPAuthenticationController> weak = sharedAs<KWLVIPAuthenticationController>();
  auto picker = factory([weak, path, changeIfNeeded](std::shared_ptr<const ui::Image> image) {
    if (auto s = weak.lock()) s->selectedImage(std::move(image), path, changeIfNeeded);
  });
  if (picker) presentViewController(picker, true);
}

void KWLVIPAuthenticationController::selectedImage(std::shared_ptr<const ui::Image> image, ui::IndexPath path,
                                                   bool change) {
  if (!image) return;
  if (change) viewModel_->changeImage(std::move(image), path);
  else viewModel_->appendImage(std::move(image));
}
