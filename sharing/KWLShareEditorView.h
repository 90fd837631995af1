#pragma once
// The Weibo share editor: a white card over everything, in a window of its own at the
// status-bar level, with cancel and send, the title "新浪微博", the editable text with its
// 120-letter counter and the share's picture. Send is enabled while the text is at most 120
// letters. Reports to a delegate. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

class KWLWeiBoEditTextView;
namespace ui {
class Button;
class ImageView;
class Label;
class Window;
}  // namespace ui

class KWLShareEditorViewDelegate {
 public:
  virtual ~KWLShareEditorViewDelegate() = default;
  virtual void shareWeiboText(const std::string& /*text*/, const std::optional<std::string>& /*imageURL*/) {}
  virtual void shareWeiboCancel() {}
};

class KWLShareEditorView : public ui::View {
 public:
  KWLShareEditorView();
  void setDelegate(std::weak_ptr<KWLShareEditorViewDelegate> d) { delegate_ = std::move(d); }

  // Nothing happens (and the completion is not called) while the editor is shown.
  void showShareEditorViewWithText(const std::string& text, const std::optional<std::string>& imageURL,
                                   std::function<void()> completion);
  void hideShareEditorViewWithCompletion(std::function<void()> completion);
  void cancelButtonAction();
  void sendButtonAction();

  bool isShow() const { return isShow_; }
  KWLWeiBoEditTextView* contentTextView() const { return contentTextView_.get(); }
  ui::Button* sendButton() const { return sendButton_.get(); }
  ui::ImageView* contentImageView() const { return contentImageView_.get(); }

 private:
  void buildContent();

  std::weak_ptr<KWLShareEditorViewDelegate> delegate_;
  std::shared_ptr<ui::Window> overlayWindow_;
  std::shared_ptr<ui::View> contentView_;
  std::shared_ptr<ui::Button> cancelButton_, sendButton_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<KWLWeiBoEditTextView> contentTextView_;
  std::shared_ptr<ui::ImageView> contentImageView_;
  std::optional<std::string> imageURL_;
  bool isShow_ = false;
};
