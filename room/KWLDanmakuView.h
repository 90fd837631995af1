#pragma once
// A lane of room comments that stack up from the bottom and fade away, with floating
// hearts on its right. A join notice replaces a join notice just above it instead of
// pushing the lane up. Main queue only.
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "platform/ui/View.h"

class KWLBroadcastChatCell;
class KWLCommentModel;

class KWLDanmakuView : public ui::View {
 public:
  static constexpr double kCellSeconds = 6;
  static constexpr double kFadeSeconds = 4;

  explicit KWLDanmakuView(const ui::Rect& frame);

  void addDanmakuWithComment(const std::shared_ptr<KWLCommentModel>& comment);
  void willAddHeartView(std::optional<std::int64_t> colorNumber, bool currentUserTap, std::function<void()> willAdd,
                        std::function<void()> completion);
  const std::vector<std::shared_ptr<KWLBroadcastChatCell>>& visibleDanmakuArray() const { return visible_; }
  void seed(std::uint32_t value) { random_.seed(value); }

 private:
  void fadeCell(const std::shared_ptr<KWLBroadcastChatCell>& cell);
  std::vector<std::shared_ptr<KWLBroadcastChatCell>> visible_;
  std::mt19937 random_{std::random_device{}()};
};
