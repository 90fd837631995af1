/*
 * Shows a photo post as a table card and handles likes on it. The view model turns the photo into
 * display values; setViewModel copies them into the views and installs onChange, through which
 * later photoChanged calls reach refresh. A tap on the photo raises the local like count, updates
 * the card by that same path and then sends the like. Row heights are computed without a cell and
 * cached in the view model, so the numbers in cellHeightWithViewModel, layoutSubviews and
 * sizeForCommentArray have to agree.
 */
#include "photos/KWLHomePagePhotoCell.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/KWLPhoto+KWLAdditions.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLEnlargeButton.h"
#include "app/ui/KWLPaddingLabel.h"
#include "models/app/KWLMedia.h"
#include "models/app/KWLUser.h"
#include "models/photos/KWLPhoto.h"
#include "models/photos/KWLPhotoComment.h"
#include "network/KWLNetworkingManager+Photo.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"
#include "room/KWLHeartView.h"

namespace {

double screenWidth() { return ui::Screen::main().size().width; }

std::optional<std::string> sized(const std::optional<std::string>& address, int side) {
  return KWLUtility::imageURL(address.value_or(""), 1, side, side, std::string_view("jpg"));
}

}  // namespace

// With a null photo the fields keep their defaults, and photoChanged must not be called on such a
// model because it dereferences the photo.
KWLHomePagePhotoCellViewModel::KWLHomePagePhotoCellViewModel(std::shared_ptr<KWLPhoto> photo) : photo_(std::move(photo)) {
  if (!photo_) return;
  // Image sides are requested in pixels: at scale 3 the 30-point avatar asks for 90.
  const double scale = ui::Screen::main().scale();
  const auto& author = photo_->user();
  avatarURL = sized(author ? author->avatarURL() : std::nullopt, static_cast<int>(30 * scale));
  username = author ? author->userName().value_or("") : "";
  timeToDestroy = kwl_timeToDestroy(*photo_);
  photoURL = sized(photo_->media() ? photo_->media()->imageURL() : std::nullopt, static_cast<int>(screenWidth() * scale));
  attributedPhotoTitle = kwl_attributedDescription(*photo_);
  locationText = photo_->locationText().value_or("");
  // Fills the fields that can change later. onChange is still empty here, so no one is notified.
  photoChanged();
}

void KWLHomePagePhotoCellViewModel::photoChanged() {
  attributedLikeString = kwl_attributedLikeString(*photo_);
  const std::int64_t comments = photo_->comments().value_or(0);
  if (comments > 0) {
    commentInfo = KWLLocalizedString("所有%@条评论");
    // Only the first placeholder is replaced, and a translation without one is shown as it stands.
    if (auto at = commentInfo.find("%@"); at != std::string::npos) commentInfo.replace(at, 2, std::to_string(comments));
  }
  // value_or returns a copy, so the reversal below leaves the photo's own list in its order.
  newestComments = photo_->newestComments().value_or(std::vector<std::shared_ptr<KWLPhotoComment>>{});
  std::reverse(newestComments.begin(), newestComments.end());
  // Comes last so that the listener reads fields that are all up to date.
  if (onChange) onChange();
}

KWLPhotoCellCommentView::KWLPhotoCellCommentView() = default;

// The array is kept as well as drawn, because intrinsicContentSize measures it again on demand.
void KWLPhotoCellCommentView::setPhotoCommentArray(std::vector<std::shared_ptr<KWLPhotoComment>> comments) {
  comments_ = std::move(comments);
  setupCommentLabelsWithComments(comments_);
}

// Discards the old labels and stacks new ones from the top. The width is the screen less the
// 10-point margins that the cell's layout leaves on both sides. Null comments take no space here,
// and sizeForCommentArray skips them too.
void KWLPhotoCellCommentView::setupCommentLabelsWithComments(const std::vector<std::shared_ptr<KWLPhotoComment>>& comments) {
  while (!subviews().empty()) subviews().back()->removeFromSuperview();
  const double width = screenWidth() - 20;
  double y = 0;
  for (const auto& comment : comments) {
    if (!comment) continue;
    auto label = std::make_shared<ui::Label>();
    label->setUserInteractionEnabled(true);
    label->setNumberOfLines(0);
    label->setPreferredMaxLayoutWidth(width);
    const auto text = kwl_attributedContent(*comment);
    label->setAttributedText(text);
    ui::TextLayoutOptions options;
    options.width = width;
    const double h = ui::TextLayout::measure(text, options).height;
    label->setFrame({0, y, width, h});
    // shared_from_this needs the view to be owned by a shared_ptr already. The closure ends up
    // inside one of this view's own labels, so a strong pointer there would form a cycle.
    std::weak_ptr<KWLPhotoCellCommentView> weak = std::static_pointer_cast<KWLPhotoCellCommentView>(shared_from_this());
    std::weak_ptr<KWLPhotoComment> weakComment = comment;
    label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak, weakComment](ui::GestureRecognizer&) {
      auto s = weak.lock();
      auto c = weakComment.lock();
      // The action is looked up at tap time, so it may be set after the labels were built.
      if (s && c && s->clickCommentAction) s->clickCommentAction(c);
    }));
    addSubview(label);
    // Two points separate neighbours: labels 18 and 36 high start at 0 and 20.
    y += h + 2;
  }
  invalidateIntrinsicContentSize();
}

// Must measure with the same width, options and gaps as the label setup, or the row height and the
// drawn comments drift apart. It is static so that a height can be found before any view exists.
ui::Size KWLPhotoCellCommentView::sizeForCommentArray(const std::vector<std::shared_ptr<KWLPhotoComment>>& comments) {
  const double width = screenWidth() - 20;
  double height = 0;
  std::size_t shown = 0;
  for (const auto& comment : comments) {
    if (!comment) continue;
    ui::TextLayoutOptions options;
    options.width = width;
    height += ui::TextLayout::measure(kwl_attributedContent(*comment), options).height;
    ++shown;
  }
  // The gap counts only between labels: heights 18 and 36 give 18 + 36 + 2 = 56, and a single
  // comment adds none.
  if (shown > 1) height += 2.0 * static_cast<double>(shown - 1);
  return {width, height};
}

// Creates the views once per cell; their final frames come from layoutSubviews and their content
// from setViewModel.
KWLHomePagePhotoCell::KWLHomePagePhotoCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  const double W = screenWidth();
  coverImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, W, W));
  coverImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  coverImageView_->setClipsToBounds(true);
  coverImageView_->setUserInteractionEnabled(true);
  coverImageView_->setAccessibilityIdentifier("photocard.photo");
  likeLabel_ = std::make_shared<ui::Label>();
  titleLabel_ = std::make_shared<ui::Label>();
  titleLabel_->setNumberOfLines(1);
  titleLabel_->setUserInteractionEnabled(true);
  commentInfoLabel_ = std::make_shared<ui::Label>();
  commentInfoLabel_->setFont(ui::Font::systemFont(13));
  commentInfoLabel_->setTextColor(ui::Color::rgb255(153, 153, 153));
  commentInfoLabel_->setUserInteractionEnabled(true);
  photoCommentView_ = std::make_shared<KWLPhotoCellCommentView>();
  commentButton_ = std::make_shared<KWLEnlargeButton>();
  commentButton_->setImage(ui::Image::named("btn_photo_comment"));
  commentButton_->setAccessibilityIdentifier("photocard.comment");
  moreButton_ = std::make_shared<KWLEnlargeButton>();
  moreButton_->setImage(ui::Image::named("btn_photo_more"));
  timeLabel_ = std::make_shared<KWLPaddingLabel>();
  timeLabel_->setPadding({1, 4, 1, 4});
  timeLabel_->setBackgroundColor(ui::Color::rgb255(244, 153, 153));
  timeLabel_->setTextColor(ui::Color::whiteColor());
  timeLabel_->setFont(ui::Font::systemFont(12));
  // The time label is added last because it overlaps the top right of the photo, which was added
  // first.
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{coverImageView_, likeLabel_, titleLabel_, commentInfoLabel_,
                                                                photoCommentView_, commentButton_, moreButton_, timeLabel_}) {
    contentView().addSubview(v);
  }
  // shared_from_this is not usable in a constructor, hence the plain this. The point is taken in
  // the photo's coordinates, which addHeartFromPoint expects.
  tap_ = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) {
    addHeartFromPoint(g.locationInView(coverImageView_.get()));
  });
  coverImageView_->addGestureRecognizer(tap_);
}

KWLHomePagePhotoCell::~KWLHomePagePhotoCell() {
  // The view model may outlive the cell: it must not call back into it.
  if (viewModel_) viewModel_->onChange = nullptr;
}

// Defined here rather than in the header, where KWLEnlargeButton is only declared and its
// conversion to ui::Button would not compile.
ui::Button& KWLHomePagePhotoCell::commentButton() { return *commentButton_; }
ui::Button& KWLHomePagePhotoCell::moreButton() { return *moreButton_; }

// The old model is disconnected first, otherwise its next change would still refresh this cell. A
// null model only disconnects.
void KWLHomePagePhotoCell::setViewModel(std::shared_ptr<KWLHomePagePhotoCellViewModel> viewModel) {
  if (viewModel_) viewModel_->onChange = nullptr;
  viewModel_ = std::move(viewModel);
  if (!viewModel_) return;
  if (viewModel_->photoURL) {
    coverImageView_->setImageWithURL(*viewModel_->photoURL, ui::Image::named("photo_cell_cover_placeholder"));
  }
  titleLabel_->setAttributedText(viewModel_->attributedPhotoTitle);
  timeLabel_->setText(viewModel_->timeToDestroy);
  ui::TableViewCell* raw = this;
  // The callback holds a bare pointer, so it must be cleared before the cell goes away; the
  // destructor does that for the current model.
  viewModel_->onChange = [raw] { static_cast<KWLHomePagePhotoCell*>(raw)->refresh(); };
  refresh();
}

// Copies only the values that photoChanged rewrites; title, time and photo are set once per model.
// Needs a non-null view model.
void KWLHomePagePhotoCell::refresh() {
  likeLabel_->setAttributedText(viewModel_->attributedLikeString);
  commentInfoLabel_->setText(viewModel_->commentInfo);
  photoCommentView_->setPhotoCommentArray(viewModel_->newestComments);
  setNeedsLayout();
}

// Removes the previous recognizer first, so that a cell given a new one does not answer to both.
// Null just removes it.
void KWLHomePagePhotoCell::setTapCommentInfo(std::shared_ptr<ui::TapGestureRecognizer> tap) {
  if (tapCommentInfo_) commentInfoLabel_->removeGestureRecognizer(tapCommentInfo_.get());
  tapCommentInfo_ = std::move(tap);
  if (tapCommentInfo_) commentInfoLabel_->addGestureRecognizer(tapCommentInfo_);
}

void KWLHomePagePhotoCell::setTapTitleLabel(std::shared_ptr<ui::TapGestureRecognizer> tap) {
  if (tapTitleLabel_) titleLabel_->removeGestureRecognizer(tapTitleLabel_.get());
  tapTitleLabel_ = std::move(tap);
  if (tapTitleLabel_) titleLabel_->addGestureRecognizer(tapTitleLabel_);
}

void KWLHomePagePhotoCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  setTapCommentInfo(nullptr);
  setTapTitleLabel(nullptr);
  commentButton_->removeAllTargets();
  moreButton_->removeAllTargets();
  // The model pointer stays, but changes no longer reach the cell until setViewModel is called
  // again.
  if (viewModel_) viewModel_->onChange = nullptr;
}

// Everything hangs below a square photo of side W. At W = 375 the like line starts at 385, the
// title at 423, the comment count at 447 and the comments at 467.
void KWLHomePagePhotoCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const double W = screenWidth();
  coverImageView_->setFrame({0, 0, W, W});
  const ui::Size time = timeLabel_->intrinsicContentSize();
  timeLabel_->setFrame({W - 10 - time.width, 0, time.width, time.height});
  likeLabel_->setFrame({10, W + 10, W - 100, 20});
  commentButton_->setFrame({W - 80, W + 8, 24, 24});
  moreButton_->setFrame({W - 40, W + 8, 24, 24});
  titleLabel_->setFrame({10, W + 48, W - 20, 20});
  // A cell without a model is laid out as if it had comments. With none, the count line collapses
  // to zero height and the comment view moves up by 20 points.
  const bool hasComments = !viewModel_ || !viewModel_->newestComments.empty();
  commentInfoLabel_->setFrame({10, W + 72, W - 20, hasComments ? 16.0 : 0.0});
  const ui::Size comments = photoCommentView_->intrinsicContentSize();
  photoCommentView_->setFrame({10, W + (hasComments ? 92.0 : 72.0), comments.width, comments.height});
}

// The hairline at W + 40 runs between the buttons, which end at W + 32, and the title, which
// starts at W + 48.
void KWLHomePagePhotoCell::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
  ui::TableViewCell::draw(context, rect);
  const double W = screenWidth();
  context.setStrokeColor(ui::Color::rgb255(216, 216, 216));
  context.setLineWidth(0.5);
  context.beginPath();
  context.moveTo({10, W + 40});
  context.lineTo({W - 10, W + 40});
  context.strokePath();
}

double KWLHomePagePhotoCell::cellHeightWithViewModel(KWLHomePagePhotoCellViewModel& viewModel) {
  // A height of practically zero means not measured yet; setting cellHeight back to 0 forces a new
  // measurement.
  if (std::abs(viewModel.cellHeight) < 0.00000012) {
    const double W = screenWidth();
    const double c = KWLPhotoCellCommentView::sizeForCommentArray(viewModel.newestComments).height;
    // For W = 375 and 56 points of comments this gives 375 + 56 + 124 = 555, and without comments
    // 375 + 108 = 483. The constants include the space below the comment view: 124 - 92 = 32, or
    // 108 - 72 = 36.
    viewModel.cellHeight = W + c + (viewModel.newestComments.empty() ? 108 : 124);
  }
  return viewModel.cellHeight;
}

// The result lies between 0 and 17895697, the whole part of 4294967295 / 240.
std::int64_t KWLHomePagePhotoCell::heartColor() {
  std::uniform_int_distribution<std::uint32_t> any;
  return static_cast<std::int64_t>(any(random_) / 240);
}

// Does nothing without a photo. The same number colours the heart and goes out with the like
// request.
void KWLHomePagePhotoCell::addHeartFromPoint(ui::Point p) {
  if (!viewModel_ || !viewModel_->photo()) return;
  const std::int64_t n = heartColor();
  // The heart goes into a window rather than the cell so it can fly beyond the card. With no
  // window at all the like still counts, just without a heart.
  ui::Window* window = ui::Application::shared().keyWindow();
  if (!window) window = this->window();
  if (window) {
    auto heart = std::make_shared<KWLHeartView>(n);
    heart->setCenter(coverImageView_->convertPointToView(p, window));
    window->addSubview(heart);
    // Shifts the end position by -5 to +4 points from the tap.
    const int d = std::uniform_int_distribution<int>(0, 9)(random_);
    // Integer division leaves 0, 1, 2 or 3, so the final rotation lies between about -1.57 and
    // 1.43 radians.
    const int q = std::uniform_int_distribution<int>(0, 314)(random_) / 100;
    const double x = p.x + d - 5;
    ui::View::animate(
        5.0, 0, ui::AnimationOption::CurveLinear,
        [heart, x, q] {
          heart->setAlpha(0);
          heart->setCenter({x, -64});
          heart->setTransform(ui::AffineTransform::rotation(q - std::numbers::pi / 2));
        },
        [heart](bool) { heart->removeFromSuperview(); });
  }
  // The count is raised before the request is made, so the card responds at once; a missing count
  // starts from 0.
  auto photo = viewModel_->photo();
  photo->setLikes(photo->likes().value_or(0) + 1);
  viewModel_->photoChanged();
  // A photo without an ID gets the local like only.
  if (photo->photoID()) {
    // Each tap is one like; the reply and any failure are not shown.
    KWLNetworkingManagerPhoto::likePhotoByID(*photo->photoID(), foundation::Value(n)).subscribe([](const foundation::Value&) {},
                                                                                               [](const rx::Error&) {});
  }
}

KWLHomePagePhotoTitleHeader::KWLHomePagePhotoTitleHeader(std::string reuseIdentifier)
    : ui::TableViewHeaderFooterView(std::move(reuseIdentifier)) {
  titleLabel_ = std::make_shared<ui::Label>(ui::Rect(10, 0, screenWidth() - 20, 30));
  titleLabel_->setText(KWLLocalizedString("限时照片"));
  titleLabel_->setFont(ui::Font::systemFont(14));
  titleLabel_->setTextColor(ui::Color::rgb255(114, 114, 114));
  contentView().addSubview(titleLabel_);
}
