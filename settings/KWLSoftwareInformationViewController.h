#pragma once
// Software information: three rows that open the product's about, help and terms pages
// (in the app language) in the in-app web page. Main queue only.
#include <memory>

#include "app/ui/KWLBaseViewController.h"
#include "platform/ui/TableView.h"

class KWLSoftwareInformationViewController : public KWLBaseViewController,
                                             public ui::TableViewDataSource,
                                             public ui::TableViewDelegate {
 public:
  ~KWLSoftwareInformationViewController() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewDidAppear(bool animated) override;

  void showAboutWebView();
  void showHelpWebView();
  void showTermsWebView();
  ui::TableView& tableView() { return *tableView_; }

  long numberOfRows(ui::TableView&, long) override { return 3; }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 55; }
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;

 private:
  void showPage(const char* title, const char* path);
  std::shared_ptr<ui::TableView> tableView_;
};
