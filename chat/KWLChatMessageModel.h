#pragma once
// One message of the chat's list as its row shows it: the kind (1 text, 2 gift, 3 broadcast
// notice, 4 link), the text, the sender's name and avatar (one to one: read from the
// message's sender card only when the card is the real sender's; in a group: the server's
// member data for the real sender, KWLGroupMemberCards), the side, an optional link or broadcast,
// and the row height with the measured text size. A bubble shows the text with a bound on the
// work of measuring and drawing it (shownText). Measuring a text costs Pango its characters
// laid out (some 1.5 us each) and each distinct glyph's extents, read from its outline the
// first time (some 15-25 us), so the model starts with an estimate and its list measures it
// (measureText) within a budget of such work for each frame (KWLChatMessageTableView). Main
// queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/services/ImTypes.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

class KWLBroadcast;
struct KWLMessageContext;

class KWLChatMessageModel {
 public:
  KWLChatMessageModel(services::ImMessage message, std::optional<std::string> time);
  KWLChatMessageModel(services::ImMessage message, std::optional<std::string> time, const KWLMessageContext& context);

  const services::ImMessage& imMessage() const { return imMessage_; }
  // The message after a send-state change.
  void setImMessage(services::ImMessage m) { imMessage_ = std::move(m); }
  int msgType() const { return msgType_; }
  bool isSender() const { return isSender_; }
  bool isCustomerService() const { return isCustomerService_; }
  bool isGroup() const { return imMessage_.chatType != services::ImChatType::Chat; }
  const std::string& messageText() const { return messageText_; }
  // The text as its bubble measures and shows it: break opportunities in runs of more than
  // kMaxUnbrokenRun characters without one (Pango's wrapping of such a run costs the square
  // of its length), at most kMaxMarksPerCharacter combining marks on one character, and at
  // most kMaxShownCharacters characters (the server's bound on a text) then an ellipsis.
  const std::string& shownText() const { return shownText_; }
  static constexpr int kMaxUnbrokenRun = 24;
  static constexpr int kMaxMarksPerCharacter = 8;
  static constexpr int kMaxShownCharacters = 2000;
  static std::string boundedForShowing(std::string_view text);
  const std::optional<std::string>& messageTime() const { return messageTime_; }
  const std::optional<std::string>& senderName() const { return senderName_; }
  std::optional<std::int64_t> senderID() const;
  const std::optional<std::string>& selectedURL() const { return selectedURL_; }
  const std::optional<std::string>& avatarURL() const { return avatarURL_; }
  const std::shared_ptr<KWLBroadcast>& broadcast() const { return broadcast_; }
  void setBroadcast(std::shared_ptr<KWLBroadcast> b) { broadcast_ = std::move(b); }
  std::optional<std::int64_t> broadcastID() const;
  double cellHeight() const { return cellHeight_; }
  ui::Size messageSize() const { return messageSize_; }
  // Whether the text's size was measured (else cellHeight and messageSize are an estimate,
  // and the bubble shows no text yet).
  bool isMeasured() const { return measured_; }
  // Measuring work, in characters laid out: a glyph read the first time weighs as many.
  static constexpr int kGlyphWork = 10;
  // What measuring the shown text will cost (0 once measured): its characters laid out twice
  // (measured, then its label's layout at the measured width) and its distinct characters
  // not yet read ahead, kGlyphWork each.
  int measuringWork() const;
  // The shown text's distinct characters whose glyphs were not read ahead (0 once measured).
  int glyphsToRead() const { return measured_ ? 0 : glyphsToRead_; }
  // Measures the shown text and sets the row's height from it; returns the work done: the
  // characters laid out (none for layouts already made).
  int measureText();
  // Reads the glyphs of the shown text's next distinct characters, as many as `work` pays
  // for (at least one), each laid out once, so the measuring of a text of many distinct
  // characters spreads over frames (their extents stay cached); returns the work done.
  int readAhead(int work);
  // The colour of a text bubble's text (its label's layout is made when measuring).
  static ui::Color textColor();
  // The distinct characters of a text (the work of measuring it), counted up to `limit`.
  static int distinctCharacters(std::string_view text, int limit = 1 << 20);

  // The widest a text may be measured on a screen this wide.
  static double maxTextWidth(double screenWidth);

 private:
  void measure();
  void setSize(ui::Size text);
  void fillText(bool verified);

  services::ImMessage imMessage_;
  int msgType_ = 1;
  bool isSender_ = false;
  bool isCustomerService_ = false;
  std::string messageText_;
  std::string shownText_;
  std::optional<std::string> messageTime_;
  std::optional<std::string> senderName_;
  std::optional<std::string> selectedURL_;
  std::optional<std::string> avatarURL_;
  std::shared_ptr<KWLBroadcast> broadcast_;
  double cellHeight_ = 0;
  ui::Size messageSize_{};
  bool measured_ = true;
  int shownCharacters_ = 0;  // UTF-16 units, as layouts count them
  int glyphsToRead_ = 0;
  std::unordered_set<std::uint32_t> glyphsRead_;  // characters read ahead, until measured
};
