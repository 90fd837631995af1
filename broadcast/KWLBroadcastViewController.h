#pragma once
// The broadcaster's live screen, presented by the root tab bar with a view model and the
// chat groups chosen for the broadcast's announcement; it closes through the tab bar.
// The camera and the publishing come with the broadcaster screens. Main queue.
#include <memory>
#include <optional>
#include <vector>

#include "app/ui/KWLBaseViewController.h"

class KWLBroadcastViewModel;
class KWLChatGroup;

class KWLBroadcastViewController : public KWLBaseViewController {
 public:
  explicit KWLBroadcastViewController(std::shared_ptr<KWLBroadcastViewModel> viewModel);

  const std::shared_ptr<KWLBroadcastViewModel>& viewModel() const { return viewModel_; }
  void setChatGroupArray(std::optional<std::vector<std::shared_ptr<KWLChatGroup>>> groups) {
    chatGroups_ = std::move(groups);
  }
  const std::optional<std::vector<std::shared_ptr<KWLChatGroup>>>& chatGroupArray() const { return chatGroups_; }

  // Leaves the screen through the root tab bar.
  void close();
  void viewDidLoad() override;

 private:
  std::shared_ptr<KWLBroadcastViewModel> viewModel_;
  std::optional<std::vector<std::shared_ptr<KWLChatGroup>>> chatGroups_;
};
