#pragma once
// Small enums and structs shared by text and controls. Value types; any thread.
#include <cstdint>

namespace ui {

enum class TextAlignment : std::uint8_t { Natural = 0, Left, Center, Right, Justified };

enum class LineBreakMode : std::uint8_t {
  WordWrap = 0,
  CharWrap,
  Clip,
  TruncatingHead,
  TruncatingTail,
  TruncatingMiddle,
};

}  // namespace ui
