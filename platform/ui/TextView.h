#pragma once
// A multi-line editable text view on a scroll view: text or attributed text, a placeholder
// shown while it is empty, font, colour, alignment, keyboard traits. Editing: a tap or
// becomeFirstResponder starts it (the keyboard shows); typed text, input-method text and
// the return key ("\n") replace the selection after the delegate's shouldChangeText agrees
// (ranges in UTF-16 units), then textViewDidChange runs, kTextViewTextDidChangeNotification
// is posted and the text observers run. Text set by code posts nothing. The content size
// follows the wrapped text, and the view scrolls to keep the insertion point in sight as
// the text grows. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Utf16.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInput.h"

namespace ui {

class TapGestureRecognizer;
class TextView;
struct TextLayoutOptions;

inline constexpr const char* kTextViewTextDidBeginEditingNotification = "TextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "TextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "TextViewTextDidEndEditingNotification";

// Optional methods.
class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(TextView&) { return true; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual bool textViewShouldEndEditing(TextView&) { return true; }
  virtual void textViewDidEndEditing(TextView&) {}
  virtual bool shouldChangeText(TextView&, foundation::TextRange /*utf16Range*/, const std::string& /*replacement*/) {
    return true;
  }
  virtual void textViewDidChange(TextView&) {}
  virtual void textViewDidChangeSelection(TextView&) {}
};

class TextView : public ScrollView, public TextInput {
 public:
  TextView();
  explicit TextView(const Rect& frame);
  ~TextView() override;

  std::weak_ptr<TextViewDelegate> textViewDelegate() const { return delegate_; }
  // Also the scroll view's delegate.
  void setDelegate(std::weak_ptr<TextViewDelegate> d);

  const std::string& text() const { return text_; }
  void setText(std::string text);
  AttributedString attributedText() const;
  void setAttributedText(std::optional<AttributedString> text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string p);
  std::optional<AttributedString> attributedPlaceholder() const { return attributedPlaceholder_; }
  void setAttributedPlaceholder(std::optional<AttributedString> p);
  const Color& placeholderColor() const { return placeholderColor_; }
  void setPlaceholderColor(Color c);
  // Shown while there is neither text nor a composition in progress.
  bool isPlaceholderShown() const;
  const Font& font() const { return font_; }
  void setFont(Font f);
  const Color& textColor() const { return textColor_; }
  void setTextColor(Color c);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  // Around the text inside the content; the text also keeps lineFragmentPadding from each side.
  EdgeInsets textContainerInset() const { return containerInset_; }
  void setTextContainerInset(EdgeInsets i);
  double lineFragmentPadding() const { return padding_; }
  void setLineFragmentPadding(double p);

  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType t) { keyboardType_ = t; }
  KeyboardAppearance keyboardAppearance() const { return appearance_; }
  void setKeyboardAppearance(KeyboardAppearance a) { appearance_ = a; }
  ReturnKeyType returnKeyType() const { return returnKey_; }
  void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }
  bool isEditable() const { return editable_; }
  void setEditable(bool on);

  bool isEditing() const { return editing_; }
  // The selection in UTF-16 units (an insertion point has length 0).
  foundation::TextRange selectedRange() const { return selection_; }
  void setSelectedRange(foundation::TextRange r);
  const std::string& markedText() const { return marked_; }
  // The insertion point in content coordinates.
  Rect caretRect() const;

  // Runs after every user edit with the new text (the reactive text signal builds on it).
  int addTextChangeObserver(std::function<void(const std::string&)> observer);
  void removeTextChangeObserver(int id);

  // TextInput.
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void setMarkedText(const std::string& text) override;
  void unmarkText() override;
  void moveCursor(int delta) override;
  void selectAll() override;

  bool canBecomeFirstResponder() const override { return editable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override;

 protected:
  void didResignFirstResponder() override;
  void boundsSizeDidChange(Size oldSize) override;

 private:
  void commonInit();
  void replace(foundation::TextRange range, const std::string& replacement);
  bool edit(foundation::TextRange range, const std::string& replacement);
  void textChanged();
  void updateContentSize();
  void scrollToCaret();
  double textWidth() const;
  TextLayoutOptions layoutOptions() const;
  AttributedString shownText() const;

  std::weak_ptr<TextViewDelegate> delegate_;
  std::string text_;
  std::optional<AttributedString> attributed_;
  std::string placeholder_;
  std::optional<AttributedString> attributedPlaceholder_;
  Color placeholderColor_ = Color::white(0.7);
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Natural;
  EdgeInsets containerInset_{8, 0, 8, 0};
  double padding_ = 5;
  KeyboardType keyboardType_ = KeyboardType::Default;
  KeyboardAppearance appearance_ = KeyboardAppearance::Default;
  ReturnKeyType returnKey_ = ReturnKeyType::Default;
  bool editable_ = true;
  bool editing_ = false;
  foundation::TextRange selection_;
  std::string marked_;
  std::shared_ptr<TapGestureRecognizer> tap_;
  int nextObserver_ = 1;
  std::map<int, std::function<void(const std::string&)>> observers_;
};

}  // namespace ui
