#pragma once
// One row of the account screens' table: a verification row (section 0: title, state text
// and its colour, the verification kind as tag: 1 phone, 2 real name, 4 video certificate)
// or a linked-account row (section 1: title, network icon, bound mark, the network's tag).
#include <string>

#include "platform/ui/Color.h"

struct KWLAccAuthenRow {
  std::string title;                 // accAuthenCellTitle
  std::string subTitle;              // accAuthenCellSubTitle
  ui::Color subTitleColor;           // accAuthenCellSubTitleColor
  long tag = 0;                      // accAuthenCellTag
  std::string image;                 // accAuthenCellImg
  bool bindMark = false;             // accAuthenCellBindMark
};
