/*
 * Turns a message of the messaging client into what its chat row needs: kind, side, sender, text
 * and height. The constructor settles the kind first, then the sender and text, and a text ends in
 * measure(), which only estimates its size. The list later calls readAhead, which lays out some of
 * the text's characters early, and measureText, which replaces the estimate. Estimate and
 * measurement both pass through setSize, so the row height follows one formula. A broadcast notice
 * skips this: its height comes from the live card and it counts as measured from the start.
 */
#include "chat/KWLChatMessageModel.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Utf16.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "app/core/KWLLiveCardUIMark.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "chat/KWLGroupMemberCards.h"
#include "chat/KWLMessageExtension.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"

using foundation::Value;

namespace {

std::optional<std::string> textAt(const Value& v, std::string_view path) {
  const Value* x = foundation::findPath(v, path);
  if (x && x->is_string()) return x->get<std::string>();
  return std::nullopt;
}

// Takes an id sent as a JSON integer or as a string of digits. Text that does not start with a
// number, or one beyond 64 bits, makes stoll throw and ends as nullopt, as does any other JSON
// type.
std::optional<std::int64_t> integerAt(const Value& v, std::string_view path) {
  const Value* x = foundation::findPath(v, path);
  if (x && x->is_number_integer()) return x->get<std::int64_t>();
  if (x && x->is_string()) {
    try {
      return std::stoll(x->get<std::string>());
    } catch (...) {
    }
  }
  return std::nullopt;
}

}  // namespace

// The fixed parts take 138 points of the row, so a screen 375 wide leaves 237 for the text.
double KWLChatMessageModel::maxTextWidth(double screenWidth) { return std::floor(screenWidth - 10 - 40 - 4 - 17 - 12 - 55); }

KWLChatMessageModel::KWLChatMessageModel(services::ImMessage message, std::optional<std::string> time)
    : KWLChatMessageModel(std::move(message), std::move(time), KWLMessageContext::current()) {}

KWLChatMessageModel::KWLChatMessageModel(services::ImMessage message, std::optional<std::string> time,
                                         const KWLMessageContext& context)
    : imMessage_(std::move(message)), messageTime_(std::move(time)) {
  // The kind must be known before senderID() is called, since a broadcast notice has its sender's
  // id in the extension and the other kinds in `from`.
  msgType_ = KWLMessageExtension::kwlBodyType(imMessage_, context);
  const auto sender = senderID();
  // Without a signed-in user or a readable sender id the message counts as someone else's.
  isSender_ = sender && context.currentUserID && *sender == *context.currentUserID;
  const bool verified = KWLMessageExtension::isSenderVerified(imMessage_);
  switch (msgType_) {
    case 1:
      if (KWLMessageExtension::kwlChatType(imMessage_, context) == 4) {
        messageText_ = imMessage_.body;
        if (isSender_) {
          if (auto me = KWLUtility::currentUser()) {
            avatarURL_ = me->avatarURL();
            senderName_ = me->userName();
          }
        } else {
          // The account's own name and picture, never what its message's extension says.
          avatarURL_ = "chat_customer_icon";
          isCustomerService_ = true;
          senderName_ = KWLLocalizedString("直播小助手");
        }
        // Measured directly instead of through fillText, which could replace the name and picture
        // just set.
        measure();
      } else {
        fillText(verified);
      }
      break;
    case 2: fillText(verified); break;
    case 4:
      fillText(verified);
      // The link is kept only when it is not empty, so selectedURL() never holds an empty string.
      if (auto url = KWLMessageExtension::linkURL(imMessage_, context); url && !url->empty()) selectedURL_ = url;
      break;
    case 3: {
      // A notice without broadcast data keeps an empty text and a height of 0.
      if (!foundation::findPath(imMessage_.ext, "broadcast")) break;
      messageText_ = KWLLocalizedString("群主开播了");
      avatarURL_ = textAt(imMessage_.ext, "user.avatar_url");
      senderName_ = textAt(imMessage_.ext, "user.username");
      const double L = KWLLiveCardUIMark::liveCellSize().height;
      // A card 100 high gives 120, plus 30 under a time and 20 in a group: 170 at most. measured_
      // keeps its initial true, so the measuring budget passes over this row.
      cellHeight_ = (L > 40 ? L + 20 : 60) + (messageTime_ ? 30 : 0) + (isGroup() ? 20 : 0);
      break;
    }
    default:
      messageText_ = KWLLocalizedString("未知消息类型");
      // Set before measure(), because setSize reads the kind, and so that the list picks a text
      // cell for the row.
      msgType_ = 1;
      measure();
      break;
  }
}

// A group member without a card, or a one-to-one sender who is not verified, leaves the name and
// avatar unset; the body is shown all the same.
void KWLChatMessageModel::fillText(bool verified) {
  const std::string prefix = "from.";
  if (isGroup()) {
    // The server's member data for the sender's verified id; nothing the message says.
    const auto sender = senderID();
    if (auto card = sender ? KWLGroupMemberCards::shareInstance().card(imMessage_.conversationId, *sender) : std::nullopt) {
      senderName_ = card->name;
      avatarURL_ = card->avatarURL;
    }
  } else if (verified) {
    const Value* avatars = foundation::findPath(imMessage_.ext, prefix + "avatar_urls");
    if (avatars && avatars->is_array() && !avatars->empty() && avatars->front().is_string()) {
      avatarURL_ = avatars->front().get<std::string>();
    }
    senderName_ = textAt(imMessage_.ext, prefix + "title");
  }
  messageText_ = imMessage_.body;
  measure();
}

std::string KWLChatMessageModel::boundedForShowing(std::string_view text) {
  return ui::TextLayout::boundedForShowing(text, {kMaxUnbrokenRun, kMaxMarksPerCharacter, kMaxShownCharacters});
}

namespace {

ui::Font bubbleFont() { return KWLConfig::baseFontWithSize(16, KWLConfig::fontWeight("Regular")); }

}  // namespace

int KWLChatMessageModel::distinctCharacters(std::string_view text, int limit) {
  std::unordered_set<std::uint32_t> seen;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end && int(seen.size()) < limit) {
    // The bytes of one character (valid UTF-8: shownText is).
    std::uint32_t c = *p++;
    // The lead byte tells how many bytes follow. They are packed as they stand: "é" (C3 A9)
    // becomes 0xC3A9, which is enough to tell characters apart without decoding them.
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    for (int i = 0; i < more && p < end; ++i) c = (c << 8) | *p++;
    seen.insert(c);
  }
  return int(seen.size());
}

// The shown text and an estimate of its size, in time linear in its length and without
// Pango: a 16 pt letter about 9 pt wide, any other character 16 (a break opportunity none),
// lines the font's line height.
void KWLChatMessageModel::measure() {
  shownText_ = boundedForShowing(messageText_);
  shownCharacters_ = static_cast<int>(foundation::utf16Length(shownText_));
  glyphsToRead_ = distinctCharacters(shownText_);
  glyphsRead_.clear();
  measured_ = false;
  const double width = maxTextWidth(ui::Screen::main().bounds().width());
  const double lineHeight = ui::TextLayout::fontMetrics(bubbleFont()).lineHeight;
  double lines = 0, widest = 0, line = 0;
  // Runs one step past the end so that the last line is closed like one ended by a newline. An
  // empty text therefore still counts as one line.
  for (std::size_t i = 0; i <= shownText_.size(); ++i) {
    if (i == shownText_.size() || shownText_[i] == '\n') {
      // `line` counts in units of 16 points. Thirty ASCII letters make 270 points, which at a
      // width of 237 gives two lines and a widest of 237.
      const double points = line * 16;
      widest = std::max(widest, std::min(points, width));
      lines += std::max(1.0, std::ceil(points / std::max(1.0, width)));
      line = 0;
    } else if (shownText_.compare(i, 3, "\u200B") == 0) {
      // The break opportunity is three bytes long: two are skipped here and the third by the loop.
      i += 2;
    } else if (const auto byte = static_cast<unsigned char>(shownText_[i]); (byte & 0xC0) != 0x80) {
      line += byte < 0x80 ? 9.0 / 16 : 1;
    }
  }
  setSize({std::ceil(widest), std::ceil(lines * lineHeight)});
}

// A text of 50 characters, 20 of them distinct and unread, costs 2 * 50 + 10 * 20 = 300.
int KWLChatMessageModel::measuringWork() const {
  return measured_ ? 0 : 2 * shownCharacters_ + kGlyphWork * glyphsToRead_;
}

int KWLChatMessageModel::measureText() {
  if (measured_) return 0;
  // The work is the growth of the layout engine's own counter, so it covers both layouts made
  // below.
  const std::uint64_t before = ui::TextLayout::charactersLaidOut();
  const double width = maxTextWidth(ui::Screen::main().bounds().width());
  ui::Label probe;
  probe.setFont(bubbleFont());
  probe.setTextColor(textColor());
  probe.setNumberOfLines(0);
  probe.setText(shownText_);
  const ui::Size fit = probe.sizeThatFits({width, std::numeric_limits<float>::max()});
  setSize({std::ceil(static_cast<float>(fit.width)), std::ceil(static_cast<float>(fit.height))});
  measured_ = true;
  glyphsToRead_ = 0;
  glyphsRead_ = {};
  // The layout the bubble's label draws (at the measured width), made while the glyphs'
  // extents are at hand: the first frame that shows the bubble only draws it.
  if (msgType_ != 2 && !shownText_.empty()) probe.sizeThatFits({messageSize_.width, std::numeric_limits<float>::max()});
  return static_cast<int>(ui::TextLayout::charactersLaidOut() - before);
}

// Each character costs its glyph and one character laid out, 11 in all, so a work of 330 reads 30
// characters. Taking at least one means that repeated calls always get to the end.
int KWLChatMessageModel::readAhead(int work) {
  if (measured_ || glyphsToRead_ == 0) return 0;
  const int wanted = std::max(1, work / (kGlyphWork + 1));
  // The next distinct characters not read, each once: their glyphs are what is read.
  std::string characters;
  int taken = 0;
  // Each call scans from the start of the text; glyphsRead_ skips what earlier calls took. The key
  // is packed as in distinctCharacters, so glyphsToRead_ reaches 0 just when the set holds every
  // distinct character.
  for (std::size_t at = 0; at < shownText_.size() && taken < wanted;) {
    const auto lead = static_cast<unsigned char>(shownText_[at]);
    const std::size_t length = std::min(shownText_.size() - at, std::size_t(lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1));
    std::uint32_t key = 0;
    for (std::size_t k = 0; k < length; ++k) key = (key << 8) | static_cast<unsigned char>(shownText_[at + k]);
    if (glyphsRead_.insert(key).second) {
      characters.append(shownText_, at, length);
      ++taken;
    }
    at += length;
  }
  const std::uint64_t before = ui::TextLayout::charactersLaidOut();
  if (!characters.empty()) ui::TextLayout::measure(characters, bubbleFont());
  glyphsToRead_ = std::max(0, glyphsToRead_ - taken);
  return static_cast<int>(ui::TextLayout::charactersLaidOut() - before) + kGlyphWork * taken;
}

ui::Color KWLChatMessageModel::textColor() { return ui::Color::rgb255(114, 114, 114); }

void KWLChatMessageModel::setSize(ui::Size text) {
  messageSize_ = text;
  // The text gets 11 points above and below. A text 40 high makes a bubble of 62 and a row of 82,
  // plus 30 with a time and 5 one to one: 117. Bubbles up to 40 share the minimum of 60, which
  // meets the other formula at 40 + 20.
  const double h = messageSize_.height + 11 + 11;
  const double nameRow = isGroup() ? 20 : (msgType_ == 2 ? 10 : 5);
  cellHeight_ = (h > 40 ? h + 20 : 60) + (messageTime_ ? 30 : 0) + nameRow;
}

std::optional<std::int64_t> KWLChatMessageModel::senderID() const {
  if (msgType_ == 3) return integerAt(imMessage_.ext, "user.id");
  if (imMessage_.from.empty()) return std::nullopt;
  try {
    return std::stoll(imMessage_.from);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::int64_t> KWLChatMessageModel::broadcastID() const {
  if (msgType_ != 3) return std::nullopt;
  return integerAt(imMessage_.ext, "broadcast.id");
}
