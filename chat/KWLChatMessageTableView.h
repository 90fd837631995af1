#pragma once
// The messages of one conversation on the chat screen, oldest at the top, read from the
// messaging client 20 at a time: the newest page first, an earlier one each time the user
// pulls down at the top. Messages sent and received while the screen is open are appended
// at the bottom; a message more than 30 minutes from the one before it (and the first of
// each page) carries its time. Each kind of message has its row (text, gift, broadcast
// notice); avatar and link taps, and touches, go to the owner.
// A text's row starts at an estimated height; the table measures texts within a budget of
// measuring work for each frame it draws (kMeasuringWorkPerFrame characters laid out, a
// glyph read the first time weighing KWLChatMessageModel::kGlyphWork; the rows in view
// first, then from the newest up). A text dearer than what is left waits for the next frame,
// after having the glyphs of that many of its distinct characters read ahead, so a page of
// long texts, or of texts of many distinct characters, settles over frames instead of
// holding one. Heights that settle keep the rows in
// view where they were (at the bottom when the newest message showed). Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/ImTypes.h"
#include "platform/ui/TableView.h"

class KWLChatMessageModel;

class KWLChatMessageTableDelegate {
 public:
  virtual ~KWLChatMessageTableDelegate() = default;
  // The list was touched or started being dragged.
  virtual void scrollBegin() = 0;
  virtual void showTopError(const std::string& text) = 0;
  // An avatar was tapped: the user's id.
  virtual void getUserInfo(std::int64_t userId) = 0;
  virtual void showWebWiewWithURL(const std::string& url) = 0;
};

class KWLChatMessageTableView : public ui::TableView,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
 public:
  static constexpr int kPageSize = 20;
  // Measuring work in one frame, in characters laid out (some 1.5 us each; a glyph read from
  // its outline, 15-25 us, weighs KWLChatMessageModel::kGlyphWork): one text at the server's
  // bound of 2,000 characters, laid out twice, fits; a second waits for the next frame.
  static constexpr int kMeasuringWorkPerFrame = 5000;
  // A message more than this far from the one before it opens a time group (milliseconds).
  static constexpr double kTimeGroupMs = 1800 * 1000.0;

  static std::shared_ptr<KWLChatMessageTableView> create(const ui::Rect& frame);
  explicit KWLChatMessageTableView(const ui::Rect& frame);

  void setConversation(std::string conversationId) { conversationId_ = std::move(conversationId); }
  const std::string& conversationId() const { return conversationId_; }
  // The conversation model's kind: 0 one-to-one, otherwise a group kind.
  void setConversationType(int type) { conversationType_ = type; }
  int conversationType() const { return conversationType_; }
  void setChatDelegate(std::weak_ptr<KWLChatMessageTableDelegate> d) { chatDelegate_ = std::move(d); }

  // Loads the page of older messages (the newest page when empty); false when there were
  // none (the start of the history).
  bool tableViewLoadData();
  // Makes the rows of the messages listed again (the senders' names and pictures changed).
  void reloadModels();
  bool loadMessagesBeforeMessageID(const std::optional<std::string>& messageId, int count);
  // Appends one message of this conversation (others are ignored).
  void receiveMessage(const services::ImMessage& message);
  // Brings the row of a listed message to the message's send state.
  void receiveSendMessage(const services::ImMessage& message);
  void tableViewScrollCurrentIndexPathWithAnimation(bool animated);

  // The models of the messages shown, oldest first; the messages of the pages read.
  const std::vector<std::shared_ptr<KWLChatMessageModel>>& cellFrameArray() const { return cellFrameArray_; }
  const std::vector<services::ImMessage>& messages() const { return messages_; }
  double messageTimeIntervalTag() const { return messageTimeIntervalTag_; }

  // Messages the program shows (kinds it does not know are left out), and their models
  // with the time rule, against the tag, which then holds the last message's time.
  static std::vector<services::ImMessage> removeUnkonowTypeMessage(const std::vector<services::ImMessage>& messages);
  std::vector<std::shared_ptr<KWLChatMessageModel>> formatMessages(const std::vector<services::ImMessage>& messages);

  long numberOfSections(ui::TableView&) override { return 1; }
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  void didSelectRow(ui::TableView& table, ui::IndexPath path) override { table.deselectRow(path, true); }
  void scrollViewWillBeginDragging(ui::ScrollView&) override;
  void touchesBegan(const ui::TouchSet& touches) override;
  void layoutSubviews() override;
  void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

  // Rows whose text is not measured yet.
  std::size_t rowsToMeasure() const;

 private:
  void build();
  // Measures texts within what is left of this frame's budget; true when it measured one.
  bool measureWithinBudget();
  // measureWithinBudget, then the rows again with the rows in view kept in place.
  void settleHeights();

  std::string conversationId_;
  int conversationType_ = 0;
  std::weak_ptr<KWLChatMessageTableDelegate> chatDelegate_;
  std::vector<services::ImMessage> messages_;
  std::vector<std::shared_ptr<KWLChatMessageModel>> cellFrameArray_;
  double messageTimeIntervalTag_ = -1;
  bool built_ = false;
  int workThisFrame_ = 0;  // measuring work since the last frame drawn
  bool drawnSinceMeasuring_ = false;
};
