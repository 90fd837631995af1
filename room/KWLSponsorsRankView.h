#pragma once
// The small strip of a room's top sponsors: at most three avatars in rank order (the top
// sponsor leftmost) with gold, silver and bronze badges, before a gold-bar mark and an
// arrow that lead to the full ranking. The strip only draws the list its host gives it: a
// tap on an avatar reports that sponsor, a tap anywhere else asks for the ranking. Every
// update and every layout pass rebuilds the content from the current list and frame; an
// empty list leaves what was shown (the host hides the strip). Main queue only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

class KWLLivePatronButton;
class KWLUser;

namespace ui {
class Button;
class ImageView;
}  // namespace ui

class KWLSponsorsRankView : public ui::View {
 public:
  using ClickUserBlock = std::function<void(const std::shared_ptr<KWLUser>&)>;
  using ShowRankingBlock = std::function<void()>;
  static constexpr std::size_t kMaxShown = 3;
  static constexpr double kTailWidth = 37;

  // A strip without sponsors, which builds nothing.
  explicit KWLSponsorsRankView(const ui::Rect& frame = {});
  // A strip built at once with its list and blocks.
  static std::shared_ptr<KWLSponsorsRankView> initWithFrame(const ui::Rect& frame,
                                                            std::vector<std::shared_ptr<KWLUser>> userArray,
                                                            ClickUserBlock clickUserBlock,
                                                            ShowRankingBlock showRankingBlock);

  void updateWithUserArray(std::vector<std::shared_ptr<KWLUser>> userArray);
  const std::vector<std::shared_ptr<KWLUser>>& userArray() const { return userArray_; }
  void setClickUserBlock(ClickUserBlock block) { clickUserBlock_ = std::move(block); }
  void setShowRankingBlock(ShowRankingBlock block) { showRankingBlock_ = std::move(block); }

  void clickUserAction(KWLLivePatronButton& button);
  void showRankingAction();

  // The parts of the last build (null before the first one).
  const std::shared_ptr<ui::View>& containerView() const { return container_; }
  const std::shared_ptr<ui::ImageView>& bgImageView() const { return bgImageView_; }
  const std::shared_ptr<ui::Button>& bgButton() const { return bgButton_; }
  const std::shared_ptr<ui::ImageView>& goldBarImageView() const { return goldBarImageView_; }
  const std::shared_ptr<ui::ImageView>& arrowImageView() const { return arrowImageView_; }
  const std::vector<std::shared_ptr<KWLLivePatronButton>>& patronButtons() const { return patronButtons_; }
  const std::vector<std::shared_ptr<ui::ImageView>>& badgeImageViews() const { return badgeImageViews_; }

  void layoutSubviews() override;

 private:
  void setupContainer();

  std::vector<std::shared_ptr<KWLUser>> userArray_;
  ClickUserBlock clickUserBlock_;
  ShowRankingBlock showRankingBlock_;
  std::shared_ptr<ui::View> container_;
  std::shared_ptr<ui::ImageView> bgImageView_, goldBarImageView_, arrowImageView_;
  std::shared_ptr<ui::Button> bgButton_;
  std::vector<std::shared_ptr<KWLLivePatronButton>> patronButtons_;
  std::vector<std::shared_ptr<ui::ImageView>> badgeImageViews_;
};
