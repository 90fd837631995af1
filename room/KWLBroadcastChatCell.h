#pragma once
// One comment bubble of the danmaku lane: text, gift or system notice, with the sender's
// avatar, an optional gift picture and the gift's sound, sized to its text. Main queue only.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

class KWLCommentModel;

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class KWLBroadcastChatCell : public ui::View {
 public:
  // The cell knows types 0 (text), 1 (gift), 3 (a join notice) and 4 (system).
  static constexpr unsigned long kJoinType = 3;

  KWLBroadcastChatCell(const ui::Rect& frame, std::shared_ptr<KWLCommentModel> chat);
  ~KWLBroadcastChatCell() override;

  const std::shared_ptr<KWLCommentModel>& comment() const { return comment_; }
  bool isJoin() const { return isJoin_; }
  double avatarHeight() const { return avatarHeight_; }
  ui::Size needSize() const { return needSize_; }
  ui::Label& chatLabel() { return *chatLabel_; }
  ui::Label& nickNameLabel() { return *nickNameLabel_; }
  // The gift sound being played, if any.
  std::optional<std::uint64_t> soundID() const { return sound_; }

  // The cell's text for its comment (line height 18, regular 14 unless said).
  std::optional<ui::AttributedString> chatAttributedString() const;

 private:
  void prepareForDisplayWithComment();
  unsigned long cellType() const;

  std::shared_ptr<KWLCommentModel> comment_;
  bool isJoin_ = false;
  double avatarHeight_ = 26;
  ui::Size needSize_;
  std::optional<std::uint64_t> sound_;
  std::shared_ptr<ui::ImageView> bubbleBGImageView_, giftImageView_, avatarImageView_;
  std::shared_ptr<ui::Label> chatLabel_, nickNameLabel_;
  std::shared_ptr<ui::Button> coverBtn_;
};
