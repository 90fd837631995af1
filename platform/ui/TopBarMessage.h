#pragma once
// A one-line banner that slides in under the top of a view: at a given distance from the
// view's top it stays 4 s, at its default position (the top of the view) 2 s, unless a
// duration is given. Optional colours, font, icon and tap action. One banner per view: a new
// message replaces the one showing. Every message is logged for tests. Times run on
// foundation::Clock. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace ui {

class Image;

struct TopBarMessageOptions {
  std::optional<double> offsetY;  // distance from the view's top; none: the default position
  std::optional<double> durationSeconds;
  std::optional<Color> backgroundColor;
  std::optional<Color> textColor;
  std::optional<Font> font;
  std::shared_ptr<const Image> icon;
  std::function<void()> tapHandler;
};

class TopBarMessage : public View {
 public:
  struct Record {
    std::weak_ptr<View> view;
    std::string text;
    std::optional<double> offsetY;
    double durationSeconds = 0;
    std::optional<Color> backgroundColor;
  };

  static constexpr double kHeight = 32;
  static constexpr double kSlideSeconds = 0.25;
  static constexpr double kDurationWithOffset = 4;
  static constexpr double kDefaultDuration = 2;
  static inline const Color kDefaultBackground = Color::rgb255(0, 0, 0, 0.75);

  static std::shared_ptr<TopBarMessage> show(View& view, const std::string& text, TopBarMessageOptions options = {});
  // The banner showing on a view, or null.
  static std::shared_ptr<TopBarMessage> current(const View& view);
  static const std::vector<Record>& log();
  static void clearLog();

  const std::string& text() const { return text_; }
  double durationSeconds() const { return duration_; }
  void hide();
  // Acts as a tap (test helper); runs the tap action once and hides.
  void tap();

  void touchesEnded(const TouchSet& touches) override;
  void layoutSubviews() override;

 private:
  TopBarMessage() = default;
  std::string text_;
  double duration_ = 0;
  std::function<void()> tapHandler_;
  std::shared_ptr<View> label_;
  std::shared_ptr<View> icon_;
  std::shared_ptr<void> timer_;
  bool hiding_ = false;
};

}  // namespace ui
