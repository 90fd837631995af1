#pragma once
// The VIP verification screen "直播台VIP认证": the server's status text, the bio to verify
// (its row opens the bio editor) and up to three supporting pictures (from the album and
// camera picker), submitted together. A waiting application is shown read-only. After a
// successful submission the screen hands the new record to commitSuccess and closes.
// Main queue only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/KWLBaseViewController.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/TableView.h"

class KWLVIP;
class KWLVIPAuthenticationFooter;
class KWLVIPAuthenticationViewModel;

class KWLVIPAuthenticationController : public KWLBaseViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
 public:
  // The free-text editor of the profile screens, given the text to start with and the
  // block that takes the finished text. The application shell installs it.
  using BioEditorFactory = std::function<std::shared_ptr<ui::ViewController>(
      const std::optional<std::string>& text, std::function<void(const std::string&)> finished)>;
  static void setBioEditorFactory(BioEditorFactory factory);

  static constexpr double kFooterHeight = 0.01;

  explicit KWLVIPAuthenticationController(std::shared_ptr<KWLVIPAuthenticationViewModel> viewModel);
  ~KWLVIPAuthenticationController() override;

  const std::shared_ptr<KWLVIPAuthenticationViewModel>& viewModel() const { return viewModel_; }
  ui::TableView& tableView() { return *tableView_; }
  // The submit footer, when the record may be submitted.
  KWLVIPAuthenticationFooter* footer() const { return footer_.get(); }
  std::function<void(const std::shared_ptr<KWLVIP>&)> commitSuccess;

  // The picker's and the editor's results.
  void selectedImage(std::shared_ptr<const ui::Image> image, ui::IndexPath path, bool change);
  void editViewControllerFinishEditText(const std::string& text);
  void showImagePickerAtIndexPath(ui::IndexPath path, bool changeIfNeeded);
  void submit();

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  long numberOfSections(ui::TableView&) override;
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForHeader(ui::TableView&, long section) override;
  std::optional<double> heightForFooter(ui::TableView&, long section) override;
  std::shared_ptr<ui::View> viewForHeader(ui::TableView&, long section) override;
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;

 private:
  void addTableViewFooterIfNeeded();
  void updateSubmitButton();

  std::shared_ptr<KWLVIPAuthenticationViewModel> viewModel_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<KWLVIPAuthenticationFooter> footer_;
  rx::ScopedDisposable reload_, bio_, uploading_, request_;
};
