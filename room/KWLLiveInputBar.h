#pragma once
// A plain input bar for a live room: a comment field and one button that sends the text,
// or shares when there is none and the bar is idle. It makes no server calls: it reports to
// its delegate, and the owner clears the text and stops the button's indicator when the
// server answers. The keyboard drives `active`: the bar rises with it. Main queue only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class KWLKeyboardMan;
class KWLLiveInputBar;

namespace ui {
class ActivityIndicator;
class Button;
}  // namespace ui

// Both optional: the default does nothing.
class KWLLiveInputBarDelegate {
 public:
  virtual ~KWLLiveInputBarDelegate() = default;
  virtual void liveInputBarSendText(KWLLiveInputBar&, const std::string&) {}
  virtual void liveInputBarShare(KWLLiveInputBar&) {}
};

class KWLLiveInputBar : public ui::View, public ui::TextFieldDelegate {
 public:
  static constexpr double kHeight = 50;

  static std::shared_ptr<KWLLiveInputBar> make();
  ~KWLLiveInputBar() override;

  // Adds the bar to `view`, 50 points high along its bottom edge, left to right.
  void attatchToView(ui::View& view);
  bool active() const { return active_; }
  void setActive(bool active);
  void clearText();
  void startIndicatorAnimation();
  void stopIndicationAniamiton();
  void setDelegate(std::weak_ptr<KWLLiveInputBarDelegate> d) { delegate_ = std::move(d); }

  ui::TextField& textField() { return *textField_; }
  ui::Button& button() { return *button_; }
  ui::ActivityIndicator& indicator() { return *indicator_; }

  void layoutSubviews() override;
  bool textFieldShouldReturn(ui::TextField& field) override;

 private:
  KWLLiveInputBar();
  void setUp();
  void buttonTapped();
  void sendText(const std::string& text);
  void updateButtonTitle();
  // The bar's bottom `lift` points above the host view's bottom.
  void placeAbove(double lift);

  std::shared_ptr<ui::TextField> textField_;
  std::shared_ptr<ui::Button> button_;
  std::shared_ptr<ui::View> topLine_;
  std::shared_ptr<ui::ActivityIndicator> indicator_;
  std::unique_ptr<KWLKeyboardMan> keyboardMan_;
  ui::View* host_ = nullptr;
  bool active_ = false;
  std::weak_ptr<KWLLiveInputBarDelegate> delegate_;
};
