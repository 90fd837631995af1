/*
 * Declares an editable control and the delegate that can veto or follow its edits. Focus, touches
 * and drawing reach the field through Control, while typed text, deletions and compositions reach
 * it through TextInput. The text, the selection and the composition in progress are held apart,
 * and the editing flag tells whether a session is open. Selection counts UTF-16 units but the
 * strings hold UTF-8 bytes, so a position must be converted before it can index a string.
 * Subclasses change the layout by overriding the rectangle methods.
 */
#pragma once
// A one-line text field: text or attributed text, placeholder, font, colour, alignment,
// keyboard traits, secure entry, clear button, left and right views with their modes,
// a border style. Editing: a tap or becomeFirstResponder starts it (the keyboard shows);
// typed text replaces the selection after the delegate's shouldChangeCharacters agrees
// (ranges in UTF-16 units), then kTextFieldTextDidChangeNotification is posted, the
// EditingChanged actions and the text observers run. Return asks shouldReturn and sends
// EditingDidEndOnExit. Text set by code posts nothing. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Utf16.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextInput.h"

namespace ui {

// Declared early because the delegate's methods take a TextField& before the class is defined.
class TextField;

inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "TextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "TextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "TextFieldTextDidEndEditingNotification";

// Optional methods.
class TextFieldDelegate {
 public:
  // The destructor is virtual so that an implementation can be destroyed through a pointer to this
  // base. Each default "should" answer is yes, so a delegate overrides just the questions it wants
  // to refuse.
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual bool textFieldShouldEndEditing(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
  // The range counts UTF-16 units, not bytes: in "é1" the digit sits at unit 1 but at byte 2.
  // Slicing the std::string with these numbers would cut in the wrong place once the text leaves
  // ASCII.
  virtual bool shouldChangeCharacters(TextField&, foundation::TextRange /*utf16Range*/, const std::string& /*replacement*/) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField&) { return true; }
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// Each accessory has its own mode of this type. All of them start as Never, so an accessory needs
// its mode set as well as its view.
enum class TextFieldViewMode : unsigned char { Never = 0, WhileEditing, UnlessEditing, Always };
enum class TextBorderStyle : unsigned char { None = 0, Line, Bezel, RoundedRect };

class TextField : public Control, public TextInput {
 public:
  TextField();
  explicit TextField(const Rect& frame);
  ~TextField() override;

  // The field does not own its delegate. The caller must keep the delegate alive elsewhere, and
  // must lock this pointer and test the result before use.
  std::weak_ptr<TextFieldDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }

  // Returns a reference to the field's own string, so what it reads changes with the next edit.
  // Copy it to keep an old value.
  const std::string& text() const { return text_; }
  void setText(std::string text);
  AttributedString attributedText() const;
  void setAttributedText(std::optional<AttributedString> text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string p);
  // An empty optional means no attributed placeholder is set, which differs from one holding an
  // empty string.
  std::optional<AttributedString> attributedPlaceholder() const { return attributedPlaceholder_; }
  void setAttributedPlaceholder(std::optional<AttributedString> p);
  const Font& font() const { return font_; }
  void setFont(Font f);
  const Color& textColor() const { return textColor_; }
  void setTextColor(Color c);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle s);

  KeyboardType keyboardType() const { return keyboardType_; }
  // Just stores the trait; nothing is redrawn and nobody is told. The same holds for the
  // appearance, return key and clears-on-begin setters.
  void setKeyboardType(KeyboardType t) { keyboardType_ = t; }
  KeyboardAppearance keyboardAppearance() const { return appearance_; }
  void setKeyboardAppearance(KeyboardAppearance a) { appearance_ = a; }
  ReturnKeyType returnKeyType() const { return returnKey_; }
  void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool on);
  TextFieldViewMode clearButtonMode() const { return clearMode_; }
  void setClearButtonMode(TextFieldViewMode m);
  bool clearsOnBeginEditing() const { return clearsOnBegin_; }
  void setClearsOnBeginEditing(bool on) { clearsOnBegin_ = on; }
  std::shared_ptr<View> leftView() const { return leftView_; }
  void setLeftView(std::shared_ptr<View> v);
  TextFieldViewMode leftViewMode() const { return leftMode_; }
  void setLeftViewMode(TextFieldViewMode m);
  std::shared_ptr<View> rightView() const { return rightView_; }
  void setRightView(std::shared_ptr<View> v);
  TextFieldViewMode rightViewMode() const { return rightMode_; }
  void setRightViewMode(TextFieldViewMode m);

  bool isEditing() const { return editing_; }
  // The selection in UTF-16 units (an insertion point has length 0).
  foundation::TextRange selectedRange() const { return selection_; }
  void setSelectedRange(foundation::TextRange r);
  const std::string& markedText() const { return marked_; }

  // Runs after every user edit with the new text (the reactive text signal builds on it).
  int addTextChangeObserver(std::function<void(const std::string&)> observer);
  void removeTextChangeObserver(int id);

  // Layout rectangles (overridable).
  virtual Rect textRectForBounds(const Rect& bounds) const;
  // This and the placeholder rectangle go through the virtual textRectForBounds, so a subclass
  // that overrides that one method moves all three together. Override these only where editing or
  // the placeholder needs a different area.
  virtual Rect editingRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
  virtual Rect placeholderRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
  virtual Rect clearButtonRectForBounds(const Rect& bounds) const;
  virtual Rect leftViewRectForBounds(const Rect& bounds) const;
  virtual Rect rightViewRectForBounds(const Rect& bounds) const;
  bool isClearButtonShown() const;
  // Needs both a view and a mode that allows it now: after setLeftView alone the answer is still
  // false, because leftMode_ starts as Never.
  bool isLeftViewShown() const { return leftView_ && modeShows(leftMode_); }
  bool isRightViewShown() const { return rightView_ && modeShows(rightMode_); }

  // TextInput.
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void setMarkedText(const std::string& text) override;
  void unmarkText() override;
  void moveCursor(int delta) override;
  void selectAll() override;
  // The clear button's action.
  void clearText();

  // A disabled field refuses focus.
  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void touchesEnded(const TouchSet& touches) override;
  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override;

 protected:
  void didResignFirstResponder() override;

 private:
  bool modeShows(TextFieldViewMode m) const;
  void replace(foundation::TextRange range, const std::string& replacement);
  void userEdited();
  std::string displayText() const;

  std::weak_ptr<TextFieldDelegate> delegate_;
  std::string text_;
  std::optional<AttributedString> attributed_;
  std::string placeholder_;
  std::optional<AttributedString> attributedPlaceholder_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Natural;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  KeyboardType keyboardType_ = KeyboardType::Default;
  KeyboardAppearance appearance_ = KeyboardAppearance::Default;
  ReturnKeyType returnKey_ = ReturnKeyType::Default;
  bool secure_ = false;
  TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
  bool clearsOnBegin_ = false;
  std::shared_ptr<View> leftView_, rightView_;
  TextFieldViewMode leftMode_ = TextFieldViewMode::Never, rightMode_ = TextFieldViewMode::Never;
  bool editing_ = false;
  // In UTF-16 units like every range in this interface, so any change to text_ can leave it
  // pointing past the end unless it is updated too.
  foundation::TextRange selection_;
  std::string marked_;
  int nextObserver_ = 1;
  // Keyed by id and walked in ascending id order. Whatever a callback captures lives as long as
  // its entry here.
  std::map<int, std::function<void(const std::string&)>> observers_;
};

}  // namespace ui
