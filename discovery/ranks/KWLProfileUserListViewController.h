#pragma once
// What the own follow lists share on top of the ranked list screen: the title, the back
// button that pops the screen, and search-friend rows ("KWLSearchFriendCell", the separator
// hidden on the last row only) measured by their row model. Main queue only.
#include <memory>
#include <string>

#include "discovery/ranks/KWLRankViewController.h"

class KWLProfileUserListViewController : public KWLRankViewController {
 public:
  static constexpr const char* kReuseIdentifier = "KWLSearchFriendCell";

  KWLProfileUserListViewController(std::shared_ptr<KWLRankBaseViewModel> viewModel, std::string title);
  ~KWLProfileUserListViewController() override;

  void viewDidLoad() override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView& table, ui::IndexPath path) override;

 private:
  std::string untranslatedTitle_;
};
