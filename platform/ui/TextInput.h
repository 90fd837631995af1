#pragma once
// What a focused text control accepts from the keyboard: typed and committed input-method
// text, backspace, the composition in progress (marked text), cursor moves. The window host
// sends keyboard input to the first responder through this. Also the keyboard traits a
// text control carries. Main thread only.
#include <string>
#include <string_view>

namespace ui {

enum class KeyboardType : unsigned char {
  Default = 0,
  ASCIICapable,
  NumbersAndPunctuation,
  URL,
  NumberPad,
  PhonePad,
  NamePhonePad,
  EmailAddress,
  DecimalPad,
};
enum class KeyboardAppearance : unsigned char { Default = 0, Dark, Light };
enum class ReturnKeyType : unsigned char { Default = 0, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };

// Whether a keyboard of this type can type `text` (a number pad types digits only).
bool keyboardTypeAccepts(KeyboardType type, std::string_view text);

class TextInput {
 public:
  virtual ~TextInput() = default;
  // Typed or committed text replaces the selection; "\n" is the return key.
  virtual void insertText(const std::string& text) = 0;
  virtual void deleteBackward() = 0;
  // The input method's composition, shown but not yet part of the text.
  virtual void setMarkedText(const std::string& text) = 0;
  virtual void unmarkText() = 0;
  // Moves the insertion point by characters (negative: left).
  virtual void moveCursor(int delta) = 0;
  virtual void selectAll() = 0;
};

}  // namespace ui
