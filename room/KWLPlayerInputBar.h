#pragma once
// The bar at the bottom of the viewer's room overlay: a comment field, a danmaku switch
// that turns the next comments into paid ones, a send button, and the room details, share
// and gift buttons. It makes no server calls: it reports every action to blocks the overlay
// sets, and rearranges itself for typing (active) and idle. The keyboard drives `active`.
// Main queue only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class KWLKeyboardMan;

namespace ui {
class ActivityIndicator;
class Button;
}  // namespace ui

class KWLPlayerInputBar : public ui::View, public ui::TextFieldDelegate {
 public:
  using TextBlock = std::function<void(KWLPlayerInputBar& bar, const std::string& text)>;
  using BarBlock = std::function<void(KWLPlayerInputBar& bar)>;

  static constexpr double kHeight = 56;

  // A bar as wide as the screen; call setUp() once it is owned by a shared pointer.
  static std::shared_ptr<KWLPlayerInputBar> make();
  ~KWLPlayerInputBar() override;

  // Adds the bar to the view and pins it to all four edges.
  void attatchToView(ui::View& view);
  bool active() const { return active_; }
  void setActive(bool active);
  void clearText();
  void startIndicatorAnimation();
  void stopIndicationAniamiton();

  void setDanmuTips(std::string tips);
  const std::string& danmuTips() const { return danmuTips_; }
  void setSendTextBlock(TextBlock b) { sendTextBlock_ = std::move(b); }
  void setSponsorBlock(BarBlock b) { sponsorBlock_ = std::move(b); }
  void setShareBlock(BarBlock b) { shareBlock_ = std::move(b); }
  void setShowDetailBlock(BarBlock b) { showDetailBlock_ = std::move(b); }

  ui::TextField& textField() { return *textField_; }
  ui::Button& sendButton() { return *sendButton_; }
  ui::Button& showDetailButton() { return *showDetailButton_; }
  ui::Button& shareButton() { return *shareButton_; }
  ui::Button& sponsorButton() { return *sponsorButton_; }
  ui::Button& danmuButton() { return *danmuButton_; }
  ui::ActivityIndicator& indicator() { return *indicator_; }

  static ui::Color textFieldHighlightColor();
  static ui::Color textFieldNormalColor();

  void layoutSubviews() override;
  bool textFieldShouldReturn(ui::TextField& field) override;

 private:
  KWLPlayerInputBar();
  void setUp();
  void danmuAction();
  void sendText(const std::string& text);
  void showButtonsByActive();
  void layoutField();
  void updateColors();
  void updatePlaceholder();
  void updateDanmuInsets();

  std::shared_ptr<ui::TextField> textField_;
  std::shared_ptr<ui::Button> sendButton_, showDetailButton_, shareButton_, sponsorButton_, danmuButton_;
  std::shared_ptr<ui::ActivityIndicator> indicator_;
  std::unique_ptr<KWLKeyboardMan> keyboardMan_;
  ui::View* attachedView_ = nullptr;
  bool active_ = false;
  std::string danmuTips_;
  TextBlock sendTextBlock_;
  BarBlock sponsorBlock_, shareBlock_, showDetailBlock_;
};
