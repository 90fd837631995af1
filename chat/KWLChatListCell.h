#pragma once
// A row of the conversation list: the avatar, the title, the last message's text and
// time, the unread badge ("···" from 100) and two swipe buttons behind the row, "标为已读"
// (mark read) and "聊天删除" (delete). In the broadcaster's group picker (reuse identifier
// "KWLBroadSelectGroupController") the same row shows a chat group with a check mark while
// selected, and no swipe buttons. Main queue.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableViewCell.h"

class KWLChatGroup;
class KWLGroupHeadView;
namespace ui {
class ImageView;
class Label;
}

struct KWLChatListRow {
  std::string conversationId;
  std::string title;
  std::string message;
  std::string time;
  std::string avatarURL;  // empty: the default picture
  // A group's member pictures (up to four are shown); empty for a person.
  std::vector<std::string> avatarURLs;
  int unread = 0;
  bool customerService = false;
  bool group = false;
};

class KWLChatListCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "ChatListCell";
  static constexpr const char* kPickerReuseIdentifier = "KWLBroadSelectGroupController";
  static constexpr double kRowHeight = 66;

  explicit KWLChatListCell(const std::string& reuseIdentifier = kReuseIdentifier);

  void setupChatListCellWithConversation(const KWLChatListRow& row);
  void unReadNum(long count);
  // Applies the swipe buttons' widths (0 hides one); the same widths again change nothing.
  void editButtonsWidth(const std::vector<double>& widths);
  // One button's width (0 hides it), when the widths were set; otherwise nothing.
  void showButtonIndex(std::size_t index, double width);
  void hideButtonIndex(std::size_t index) { showButtonIndex(index, 0); }
  const std::vector<double>& buttonWidths() const { return widths_; }
  // A picker row: the group's heads and name, no time, no badge.
  void setupSelectFollowerGroupCell(const KWLChatGroup& group);
  void setSelected(bool selected, bool animated = false) override;
  // Only in picker rows.
  ui::ImageView* checkImageView() { return checkImageView_.get(); }
  // The badge text of a count: "" for none, the number below 100, "···" from 100.
  static std::string badgeText(long count);

  ui::Label& nickNameLabel() { return *nickNameLabel_; }
  ui::Label& messageLabel() { return *messageLabel_; }
  ui::Label& timeLabel() { return *timeLabel_; }
  ui::Label& numberLabel() { return *numberLabel_; }
  ui::ImageView& logoImageView() { return *logoImageView_; }
  KWLGroupHeadView& headView() { return *coverImageView_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<KWLGroupHeadView> coverImageView_;
  std::shared_ptr<ui::ImageView> logoImageView_;
  std::shared_ptr<ui::Label> nickNameLabel_;
  std::shared_ptr<ui::Label> messageLabel_;
  std::shared_ptr<ui::Label> timeLabel_;
  std::shared_ptr<ui::Label> numberLabel_;
  std::shared_ptr<ui::View> lineView_;
  std::shared_ptr<ui::ImageView> checkImageView_;
  std::vector<double> widths_;
  bool badgeShown_ = false;
};
