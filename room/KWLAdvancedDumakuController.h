#pragma once
// Paid comments crossing a band of the room from right to left on two lines (line 1 at
// y 0, line 0 at y 45, bubbles 35 high): a queue of waiting comments, the two lines' free
// flags and the bubbles on screen. A bubble takes its line for 0.3 of its crossing time; a
// crossing lasts the screen width over the comment's speed, at most kMaxDurationSeconds, so
// a tiny server speed cannot hold a line for ever. Each queue attempt waits 0 to 0.9 s.
// Main queue only.
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

class KWLCommentModel;
class KWLAdvancedDanmakuView;
class KWLUser;

class KWLAdvancedDumakuController : public ui::ViewController {
 public:
  static constexpr double kMaxDurationSeconds = 30;
  static constexpr double kLine0Y = 45;
  static constexpr double kLine1Y = 0;

  KWLAdvancedDumakuController();
  ~KWLAdvancedDumakuController() override;

  void loadView() override;

  void addDanmakuWithComment(const std::shared_ptr<KWLCommentModel>& comment);
  void clearDanmaku();
  void danmakuClikedResponse(std::function<void(const std::shared_ptr<KWLUser>&)> block) {
    danmakuClicked_ = std::move(block);
  }

  bool line_0_free() const { return line0Free_; }
  bool line_1_free() const { return line1Free_; }
  void setLine_0_free(bool free);
  void setLine_1_free(bool free);
  const std::vector<std::shared_ptr<KWLCommentModel>>& commentArray() const { return commentArray_; }
  const std::vector<std::shared_ptr<KWLAdvancedDanmakuView>>& cellArray() const { return cellArray_; }

  // Seconds a comment takes to cross: screen width / speed, bounded.
  static double animationDurationFromComment(const KWLCommentModel& comment);
  // A tap at a point of the view: the oldest bubble under it (as drawn in mid-move) reports
  // its sender.
  void handleTap(ui::Point point);
  void seed(std::uint32_t value) { random_.seed(value); }

 private:
  void loadCommentTask();
  int lineCoordinator() const;
  void addCommentTask(const std::shared_ptr<KWLCommentModel>& comment, int line);
  void setLineFree(int line, bool free);

  bool line0Free_ = true;
  bool line1Free_ = true;
  std::vector<std::shared_ptr<KWLCommentModel>> commentArray_;
  std::vector<std::shared_ptr<KWLAdvancedDanmakuView>> cellArray_;
  std::function<void(const std::shared_ptr<KWLUser>&)> danmakuClicked_;
  std::mt19937 random_{std::random_device{}()};
};
