#pragma once
// The common body of the share sheet's four panels: a title ("分享到"), a row of network
// buttons each with its icon and caption, and the share block that a tap reports its share
// type to (nothing happens while no block is set). A button's type may be read again at
// each tap (the domestic panels follow the app language). Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "sharing/KWLShareType.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class KWLSharePanel : public ui::View {
 public:
  using ShareBlock = std::function<void(KWLShareType type)>;

  void shareBlock(ShareBlock block) { shareBlock_ = std::move(block); }
  bool hasShareBlock() const { return static_cast<bool>(shareBlock_); }
  ui::Label& titleLabel() { return *titleLabel_; }
  // The types the buttons report now, left to right.
  std::vector<KWLShareType> shareTypes() const;
  // The button that reports `type` now, or nullptr.
  ui::Button* buttonForType(KWLShareType type) const;
  ui::Label* labelForType(KWLShareType type) const;

  void layoutSubviews() override;

 protected:
  KWLSharePanel();
  struct Item {
    std::shared_ptr<ui::Button> button;
    std::shared_ptr<ui::Label> label;
    std::function<KWLShareType()> type;
  };
  // A button with its image and caption; the caption goes through the app's strings.
  Item addItem(const std::string& imageName, const std::string& text, std::function<KWLShareType()> type);

 private:
  void tapped(std::size_t index);
  std::shared_ptr<ui::Label> titleLabel_;
  std::vector<Item> items_;
  ShareBlock shareBlock_;
};
