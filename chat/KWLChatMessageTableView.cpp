/*
 * Shows one conversation as a table and keeps its row heights right while texts are measured a
 * little per frame. messages_ holds what was read or received, cellFrameArray_ the models of those
 * shown, so their indexes need not match. Paging, an arriving message and a full reload take the
 * same path: format, measure within the budget, reload the table. After that, layoutSubviews
 * measures more and draw asks for another layout, until no row is left with an estimate.
 */
#include "chat/KWLChatMessageTableView.h"

#include <algorithm>

#include "app/ui/KWLConfig.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "chat/KWLChatCells.h"
#include "chat/KWLChatMessageModel.h"
#include "chat/KWLEaseSDK.h"
#include "chat/KWLMessageExtension.h"
#include "chat/KWLTimeInterval.h"
#include "platform/services/ImClient.h"
#include "platform/ui/Image.h"

using services::ImMessage;

// The table must be made here: build() needs shared_from_this(), which does not work yet inside
// the constructor.
std::shared_ptr<KWLChatMessageTableView> KWLChatMessageTableView::create(const ui::Rect& frame) {
  auto table = std::make_shared<KWLChatMessageTableView>(frame);
  table->build();
  return table;
}

KWLChatMessageTableView::KWLChatMessageTableView(const ui::Rect& frame) : ui::TableView(frame, ui::TableViewStyle::Plain) {}

void KWLChatMessageTableView::build() {
  // A second call would add another refresh header.
  if (built_) return;
  built_ = true;
  auto self = std::static_pointer_cast<KWLChatMessageTableView>(shared_from_this());
  setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
  setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
  setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  setBackgroundColor(KWLConfig::defaultBackgroudColor());
  auto background = std::make_shared<ui::View>();
  background->setBackgroundColor(ui::Color::patternImage(ui::Image::named("bg-pattern")));
  setBackgroundView(background);
  // The table keeps this handler, so a strong pointer in it would keep the table alive for good.
  std::weak_ptr<KWLChatMessageTableView> weak = self;
  // Pulling down at the top reads the page of earlier messages.
  kwl_addGifRefreshHeaderWithHandler(*this, [weak] {
    auto table = weak.lock();
    if (!table) return;
    table->tableViewLoadData();
    // The page is read synchronously, so the header can stop at once, also when there was nothing
    // earlier.
    kwl_refreshHeaderEndRefreshing(*table);
  });
}

std::vector<ImMessage> KWLChatMessageTableView::removeUnkonowTypeMessage(const std::vector<ImMessage>& messages) {
  std::vector<ImMessage> shown;
  const auto context = KWLMessageContext::current();
  for (const auto& m : messages) {
    // Kind 5 gets no row, but its messages stay in messages_, where they still count for paging
    // and for spotting duplicates.
    if (KWLMessageExtension::kwlBodyType(m, context) != 5) shown.push_back(m);
  }
  return shown;
}

// Reads and advances messageTimeIntervalTag_, so callers must set the tag first and pass messages
// in list order. Each message compares with the one just before it, not with the last time shown:
// three messages each 0.6 of kTimeGroupMs apart get a single time, on the first.
std::vector<std::shared_ptr<KWLChatMessageModel>> KWLChatMessageTableView::formatMessages(
    const std::vector<ImMessage>& messages) {
  std::vector<std::shared_ptr<KWLChatMessageModel>> models;
  const auto context = KWLMessageContext::current();
  for (const auto& m : messages) {
    const double stamp = static_cast<double>(m.timestampMs);
    const double apart = messageTimeIntervalTag_ - stamp;
    std::optional<std::string> time;
    // A negative tag means there is no message before, so the row gets a time. Both signs are
    // checked because timestamps may also run backwards.
    if (messageTimeIntervalTag_ < 0 || apart > kTimeGroupMs || apart < -kTimeGroupMs) {
      time = KWLTimeInterval::chatMessageFromTimeFromSecond(stamp);
    }
    models.push_back(std::make_shared<KWLChatMessageModel>(m, time, context));
    // The next message compares with this one, shown with a time or not.
    messageTimeIntervalTag_ = stamp;
  }
  return models;
}

void KWLChatMessageTableView::reloadModels() {
  messageTimeIntervalTag_ = -1;
  cellFrameArray_ = formatMessages(removeUnkonowTypeMessage(messages_));
  // formatMessages left the tag at the last message shown; a hidden one may be newer.
  if (!messages_.empty()) messageTimeIntervalTag_ = static_cast<double>(messages_.back().timestampMs);
  measureWithinBudget();
  reloadData();
}

bool KWLChatMessageTableView::tableViewLoadData() {
  // Cleared so that the oldest row of the page gets a time.
  messageTimeIntervalTag_ = -1;
  std::optional<std::string> anchor;
  // The anchor is the oldest message read, shown or not. A page of hidden messages alone still
  // moves it back, so the next pull goes on from there.
  if (!messages_.empty()) anchor = messages_.front().messageId;
  return loadMessagesBeforeMessageID(anchor, kPageSize);
}

bool KWLChatMessageTableView::loadMessagesBeforeMessageID(const std::optional<std::string>& messageId, int count) {
  if (conversationId_.empty()) return false;
  auto client = services::ImClient::shared();
  auto page = messageId ? client->loadMessagesBefore(conversationId_, *messageId, count)
                        : client->loadMessages(conversationId_, count);
  if (page.empty()) return false;
  const double newest = static_cast<double>(page.back().timestampMs);
  auto models = formatMessages(removeUnkonowTypeMessage(page));
  // The tag is the newest message read, also when that one is not shown.
  messageTimeIntervalTag_ = newest;
  const std::size_t added = models.size();
  messages_.insert(messages_.begin(), page.begin(), page.end());
  cellFrameArray_.insert(cellFrameArray_.begin(), models.begin(), models.end());
  measureWithinBudget();
  reloadData();
  // The new rows must be laid out before the offset is set. This layout may also measure more
  // texts, so the heights are summed only afterwards.
  layoutIfNeeded();
  if (messageId) {
    // The rows that were on top stay in view under the new ones.
    double y = 0;
    for (std::size_t i = 0; i < added && i < cellFrameArray_.size(); ++i) y += cellFrameArray_[i]->cellHeight();
    // New rows of 60, 80 and 100 under a top inset of 64 give an offset of 176, which puts the old
    // first row just below the bar.
    setContentOffset({0, y - contentInset().top});
  } else {
    tableViewScrollCurrentIndexPathWithAnimation(false);
  }
  return true;
}

void KWLChatMessageTableView::receiveMessage(const ImMessage& message) {
  if (conversationId_.empty() || message.conversationId != conversationId_) return;
  for (const auto& m : messages_) {
    if (m.messageId == message.messageId) return;  // already listed
  }
  messages_.push_back(message);
  auto models = formatMessages(removeUnkonowTypeMessage({message}));
  // The message was of a hidden kind: it is remembered, but no row changes.
  if (models.size() != 1) return;
  cellFrameArray_.push_back(models.front());
  measureWithinBudget();
  reloadData();
  tableViewScrollCurrentIndexPathWithAnimation(false);
}

// Only the send state is taken over. It goes into messages_, from which reloadModels builds, and
// into the model's own copy, which the cell shows. The height does not depend on it, so no reload
// is needed.
void KWLChatMessageTableView::receiveSendMessage(const ImMessage& message) {
  for (auto& m : messages_) {
    if (m.messageId == message.messageId) m.status = message.status;
  }
  for (std::size_t i = 0; i < cellFrameArray_.size(); ++i) {
    auto& model = cellFrameArray_[i];
    if (model->imMessage().messageId != message.messageId) continue;
    ImMessage updated = model->imMessage();
    updated.status = message.status;
    model->setImMessage(std::move(updated));
    // The base class is named because the data source method cellForRow of this class hides it. A
    // row without a cell is skipped and picks up the state when it is next laid out.
    if (auto cell = std::dynamic_pointer_cast<KWLChatBaseCell>(ui::TableView::cellForRow({0, static_cast<long>(i)}))) {
      cell->layoutChatCell(model);
    }
    return;
  }
}

void KWLChatMessageTableView::tableViewScrollCurrentIndexPathWithAnimation(bool animated) {
  // Brings contentSize up to date with rows just added; the offset below is computed from it.
  layoutIfNeeded();
  const double visible = bounds().height();
  if (cellFrameArray_.empty() || visible <= 0) return;
  // The newest message at the bottom edge; a short conversation stays at the top.
  const double bottom = std::max(-contentInset().top, contentSize().height - visible);
  setContentOffset({0, bottom}, animated);
}

long KWLChatMessageTableView::numberOfRows(ui::TableView&, long section) {
  return section == 0 ? static_cast<long>(cellFrameArray_.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> KWLChatMessageTableView::cellForRow(ui::TableView& table, ui::IndexPath path) {
  std::shared_ptr<KWLChatMessageModel> model;
  if (path.row >= 0 && static_cast<std::size_t>(path.row) < cellFrameArray_.size()) {
    model = cellFrameArray_[static_cast<std::size_t>(path.row)];
  }
  const int kind = model ? model->msgType() : 1;
  // Text and link messages share the text cell.
  const char* identifier = kind == 2   ? KWLChatGiftCell::kReuseIdentifier
                           : kind == 3 ? KWLChatBroadcastCell::kReuseIdentifier
                                       : KWLChatMessageCell::kReuseIdentifier;
  auto cell = std::dynamic_pointer_cast<KWLChatBaseCell>(table.dequeueReusableCell(identifier, path));
  if (!cell) {
    if (kind == 2) cell = std::make_shared<KWLChatGiftCell>();
    else if (kind == 3) cell = std::make_shared<KWLChatBroadcastCell>();
    else cell = std::make_shared<KWLChatMessageCell>();
    // What is set from here on belongs to the cell and stays when it is reused for another row.
    // The callbacks therefore take the id, link or model as an argument and capture no row.
    cell->setIsGroupChat(kind == 3 || conversationType_ != 0);
    std::weak_ptr<KWLChatMessageTableView> weak = std::static_pointer_cast<KWLChatMessageTableView>(shared_from_this());
    cell->setGetUserInfoBlock([weak](std::int64_t id) {
      auto self = weak.lock();
      if (!self) return;
      if (auto d = self->chatDelegate_.lock()) d->getUserInfo(id);
    });
    if (auto text = std::dynamic_pointer_cast<KWLChatMessageCell>(cell)) {
      text->setShowWebViewWithURL([weak](const std::string& url) {
        auto self = weak.lock();
        if (!self || url.empty()) return;
        if (auto d = self->chatDelegate_.lock()) d->showWebWiewWithURL(url);
      });
      text->setResend([](const std::shared_ptr<KWLChatMessageModel>& m) {
        KWLEaseSDK::shareInstance().resendMessage(m->imMessage());
      });
    }
  }
  cell->layoutChatCell(model);
  return cell;
}

std::optional<double> KWLChatMessageTableView::heightForRow(ui::TableView&, ui::IndexPath path) {
  if (path.row < 0 || static_cast<std::size_t>(path.row) >= cellFrameArray_.size()) return 44.0;
  // Until the text is measured this is the estimate; settleHeights corrects the offset when it
  // changes.
  return cellFrameArray_[static_cast<std::size_t>(path.row)]->cellHeight();
}

void KWLChatMessageTableView::scrollViewWillBeginDragging(ui::ScrollView&) {
  if (auto d = chatDelegate_.lock()) d->scrollBegin();
}

void KWLChatMessageTableView::touchesBegan(const ui::TouchSet& touches) {
  ui::TableView::touchesBegan(touches);
  if (auto d = chatDelegate_.lock()) d->scrollBegin();
}

std::size_t KWLChatMessageTableView::rowsToMeasure() const {
  return static_cast<std::size_t>(
      std::count_if(cellFrameArray_.begin(), cellFrameArray_.end(), [](const auto& m) { return !m->isMeasured(); }));
}

// Returns whether any text was measured, which tells settleHeights whether heights may have
// changed. The work adds up over all calls until the table is drawn, so several loads or layouts
// before one draw share one budget.
bool KWLChatMessageTableView::measureWithinBudget() {
  if (drawnSinceMeasuring_) {
    workThisFrame_ = 0;
    drawnSinceMeasuring_ = false;
  }
  // The rows in view first, then from the newest up (where the list opens and where earlier
  // pages join it).
  std::vector<std::size_t> order;
  for (const auto& path : indexPathsForVisibleRows()) {
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < cellFrameArray_.size()) {
      order.push_back(static_cast<std::size_t>(path.row));
    }
  }
  // Rows in view are listed twice; the second time they are already measured, or the budget has
  // ended the loop.
  for (std::size_t i = cellFrameArray_.size(); i-- > 0;) order.push_back(i);
  int measured = 0;
  for (const std::size_t i : order) {
    auto& model = *cellFrameArray_[i];
    while (!model.isMeasured()) {
      const int left = kMeasuringWorkPerFrame - workThisFrame_;
      if (left <= 0) return measured > 0;
      // A text dearer than the whole budget is measured alone in its frame, once its glyphs
      // are read.
      if (model.measuringWork() <= left || (workThisFrame_ == 0 && model.glyphsToRead() == 0)) {
        // Layouts already made cost 0 but count as 1, so a dear text after them no longer passes
        // as the first of its frame.
        workThisFrame_ += std::max(1, model.measureText());
        ++measured;
      } else if (model.glyphsToRead() > 0) {
        // What is left of this frame's budget reads ahead some of the text's glyphs.
        workThisFrame_ += std::max(KWLChatMessageModel::kGlyphWork, model.readAhead(left));
      } else {
        return measured > 0;  // measured in the next frame
      }
    }
  }
  return measured > 0;
}

void KWLChatMessageTableView::settleHeights() {
  if (cellFrameArray_.empty() || rowsToMeasure() == 0) return;
  const ui::Point offset = contentOffset();
  const double visible = bounds().height();
  // Taken before measuring, while offset and content size still belong to the old heights. The one
  // point allows for rounding.
  const bool atBottom = offset.y >= contentSize().height - visible - 1;
  // The first row in view (below the bar the list scrolls under).
  const auto anchor = indexPathForRowAtPoint({0, std::max(0.0, offset.y + contentInset().top)});
  const double anchorTop = anchor ? rectForRow(*anchor).y() : 0;
  if (!measureWithinBudget()) return;
  // Unmeasured rows show their bubbles without text: those measured now show it.
  reloadData();
  if (atBottom) {
    setContentOffset({offset.x, std::max(-contentInset().top, contentSize().height - visible)});
  } else if (anchor) {
    // If rows above grew and the anchor's top went from 500 to 540, the offset grows by 40 too, so
    // what the user is reading does not jump.
    setContentOffset({offset.x, offset.y + rectForRow(*anchor).y() - anchorTop});
  }
}

void KWLChatMessageTableView::layoutSubviews() {
  ui::TableView::layoutSubviews();
  // Runs after the base layout, so that the rows in view are those of the current offset.
  settleHeights();
}

void KWLChatMessageTableView::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
  ui::TableView::draw(context, rect);
  // Only a draw opens a new budget; a layout alone does not.
  drawnSinceMeasuring_ = true;
  // The next frame measures more.
  if (rowsToMeasure() > 0) setNeedsLayout();
}
