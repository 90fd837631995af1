/*
 * Plays timed animations on four reusable stages that are built on first use. start claims a stage
 * with a fresh run number, play queues that run's steps through at, and the last step puts the
 * stage at rest and calls finish, which releases it. Each delayed step compares its run number
 * with the stage's, so steps of an ended run do nothing. Different kinds may run together, while
 * one kind has a single run at a time.
 */
#include "gifts/KWLGiftPreciousView.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AffineTransform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "room/KWLRoomSound.h"

namespace {

constexpr const char* kGiftSoundOnKey = "KWLGiftSoundOnKey";
constexpr double kFadeSeconds = 0.5;

// These values index kKinds, kParts and stages_, so all must keep the same order. The switches
// below treat seaIsland as the default case in layOut and play.
enum StageIndex : std::size_t { aircraft = 0, castle = 1, ship = 2, seaIsland = 3 };

// The fields are code, soundAt, holdEndsAt and length. The gap between the last two must hold the
// exit: one fade of 0.5 s for most kinds, and 1.0 s for the aircraft, which flies out and then
// fades.
constexpr KWLGiftPreciousView::Kind kKinds[] = {
    {"aircraft", 0.5, 5.6, 6.6},
    {"castle", 0.5, 3.5, 4.0},
    {"ship", 1.0, 5.5, 6.0},
    {"sea_island", 1.55, 8.0, 8.5},
};

// The pictures of each stage: [0] moves; GIFs play by themselves.
struct Part {
  const char* name;
  bool gif;
};
// The order within a stage matters too: layOut, rest and play address the parts by index.
const std::vector<std::vector<Part>> kParts = {
    {{"gift_aircraft_img", true}, {"gift_aircraft_clouds", false}},
    {{"gift_castle", true}},
    {{"gift_ship_img", true}, {"gift_ship_sea", true}},
    {{"gift_island_img", true},
     {"gift_island_sun", true},
     {"gift_island_cloud", false},
     {"gift_island_cloud", false},
     {"gift_island_cloud", false},
     {"gift_island_cloud", false},
     {"gift_island_cloud", false}},
};

using T = ui::AffineTransform;
T matrix(double a, double b, double c, double d, double tx, double ty) { return T{a, b, c, d, tx, ty}; }
// Rounds to float precision: 0.7 becomes about 0.69999999.
float single(double v) { return static_cast<float>(v); }

// A scale about the middle of the bottom edge of a picture `height` high (the ship grows out
// of the sea): linear between two such matrices, it stays anchored there all the way.
T bottomScale(double s, double height) { return matrix(s, 0, 0, s, 0, height / 2 * (1 - s)); }

void setAlphas(const std::vector<std::shared_ptr<ui::View>>& views, double alpha) {
  for (const auto& v : views) v->setAlpha(alpha);
}

}  // namespace

const KWLGiftPreciousView::Kind* KWLGiftPreciousView::kindFor(const std::string& code) {
  for (const auto& kind : kKinds) {
    // The pointer leads into the static table, so it stays valid and callers get the stage index
    // by subtracting kKinds.
    if (code == kind.code) return &kind;
  }
  return nullptr;
}

std::shared_ptr<const ui::Image> KWLGiftPreciousView::gifImageWithName(const std::string& name) {
  auto bytes = foundation::readFile(ui::Image::imageDirectory() + "/" + name + ".gif");
  // An unreadable file and undecodable bytes both end in null, which lets stage() fall back to the
  // named picture.
  if (!bytes.ok()) return nullptr;
  auto image = ui::Image::fromBytes(*bytes);
  return image.ok() ? *image : nullptr;
}

KWLGiftPreciousView::KWLGiftPreciousView(const ui::Rect& frame) : ui::View(frame) {
  // Touches pass through the layer until start turns them on.
  setUserInteractionEnabled(false);
}

KWLGiftPreciousView::Stage& KWLGiftPreciousView::stage(std::size_t index) {
  Stage& s = stages_.at(index);
  // A stage is built once and then reused, so its views and any run in progress survive later
  // calls.
  if (s.root) return s;
  s.root = std::make_shared<ui::View>(bounds());
  for (const Part& part : kParts.at(index)) {
    auto view = std::make_shared<ui::ImageView>();
    view->setContentMode(ui::ContentMode::ScaleAspectFit);
    auto image = part.gif ? gifImageWithName(part.name) : nullptr;
    view->setImage(image ? image : ui::Image::named(part.name));
    s.parts.push_back(view);
  }
  // Back to front: clouds and sea behind the moving picture.
  for (std::size_t i = s.parts.size(); i-- > 0;) s.root->addSubview(s.parts[i]);
  // Label and button are added after the pictures so that they lie over them, with the button on
  // top to take the touch.
  s.topInfo = std::make_shared<ui::Label>();
  s.topInfo->setTextAlignment(ui::TextAlignment::Center);
  s.root->addSubview(s.topInfo);
  s.topInfoBtn = std::make_shared<ui::Button>();
  // The view owns the button through its stage, so a strong reference in the handler would keep
  // the view alive for good.
  std::weak_ptr<KWLGiftPreciousView> weak = weakAs<KWLGiftPreciousView>();
  // The block is read at the moment of the touch, so it may be set or replaced after the stage was
  // built.
  s.topInfoBtn->addTarget(weak, ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    auto self = weak.lock();
    if (self && self->showUserInfo_) self->showUserInfo_();
  });
  s.root->addSubview(s.topInfoBtn);
  // Has to come before rest, which computes its starting transforms from the places set here.
  layOut(index);
  rest(index);
  return s;
}

const std::vector<std::shared_ptr<ui::ImageView>>& KWLGiftPreciousView::stageParts(const std::string& code) {
  // An unknown code falls back to the aircraft stage, since a reference has to be returned.
  const Kind* kind = kindFor(code);
  return stage(kind ? static_cast<std::size_t>(kind - kKinds) : 0).parts;
}

// Where each picture rests, by the layer's size.
void KWLGiftPreciousView::layOut(std::size_t index) {
  // Each case must give at least as many places as the stage has parts, in the order of kParts,
  // because the loop below indexes both together.
  Stage& s = stages_.at(index);
  const double w = bounds().width(), h = bounds().height();
  switch (index) {
    case aircraft:
      s.places = {{w / 2 - 150, h * 0.32 - 75, 300, 150}, {0, 0, w, h * 0.45}};
      break;
    case castle:
      s.places = {{w / 2 - 140, h * 0.42 - 140, 280, 280}};
      break;
    case ship:
      s.places = {{w / 2 - 120, h - 360, 240, 200}, {0, h - 220, w, 220}};
      break;
    default:
      s.places = {{w / 2 - 140, h * 0.45 - 100, 280, 200}, {w - 130, 80, 100, 100},
                  {20, 120, 120, 60},                      {60, 230, 120, 60},
                  {10, 330, 100, 50},                      {w - 150, 200, 120, 60},
                  {w - 130, 310, 110, 55}};
      break;
  }
  s.root->setFrame(bounds());
  for (std::size_t i = 0; i < s.parts.size(); ++i) {
    const ui::Rect& r = s.places[i];
    // Bounds and centre are set instead of the frame because a part may carry a transform from
    // rest.
    s.parts[i]->setBounds({0, 0, r.width(), r.height()});
    s.parts[i]->setCenter({r.midX(), r.midY()});
  }
  s.topInfo->setBounds({0, 0, w, 24});
  s.topInfo->setCenter({w / 2, 102});
  s.topInfoBtn->setFrame({w / 4, 90, w / 2, 24});
}

// The resting state a run starts from and returns to.
void KWLGiftPreciousView::rest(std::size_t index) {
  Stage& s = stages_.at(index);
  const double w = bounds().width();
  // Applied at once, so that returning to the start position is not itself seen as a movement.
  ui::View::performWithoutAnimation([&] {
    for (const auto& part : s.parts) part->setAlpha(0);
    s.topInfo->setAlpha(0);
    switch (index) {
      case aircraft:
        s.parts[0]->setTransform(matrix(0.1, 0, 0, 0.1, w / 2, -200));
        break;
      case ship:
        // For a height of 200, scale 0 comes with a shift of 100 down, so the ship starts as a
        // point on its bottom edge.
        s.parts[0]->setTransform(bottomScale(0, s.places[0].height()));
        break;
      case seaIsland:
        // A tenth of the size and lifted by its own maxY. In a layer 800 high the island rests
        // with its centre at 360 and maxY at 460, so it starts centred at -100, above the top
        // edge.
        s.parts[0]->setTransform(matrix(0.1, 0, 0, 0.1, 0, -s.places[0].maxY()));
        // Clouds 2 to 4 wait off the left side and 5 and 6 off the right. A cloud at x 20, 120
        // wide, moves by -140, which puts its right edge at 0.
        for (std::size_t c = 2; c < 7; ++c) {
          const ui::Rect& r = s.places[c];
          s.parts[c]->setTransform(c < 5 ? T::translation(-r.maxX(), 0) : T::translation(w - r.minX(), 0));
        }
        break;
      default:
        break;
    }
  });
}

void KWLGiftPreciousView::layoutSubviews() {
  for (std::size_t i = 0; i < stages_.size(); ++i) {
    // A running stage is left alone, because new places would shift its pictures in the middle of
    // their animation.
    if (stages_[i].root && stages_[i].run == 0) layOut(i);
  }
}

const std::string& KWLGiftPreciousView::topText() const {
  // Static, so that a reference can be returned when no kind has started yet.
  static const std::string none;
  const Kind* kind = kindFor(code_);
  if (!kind) return none;
  const Stage& s = stages_.at(static_cast<std::size_t>(kind - kKinds));
  return s.topInfo ? s.topInfo->text() : none;
}

std::shared_ptr<ui::Button> KWLGiftPreciousView::topInfoButton() const {
  // code_ is empty until the first successful start, and the result is null until then.
  const Kind* kind = kindFor(code_);
  return kind ? stages_.at(static_cast<std::size_t>(kind - kKinds)).topInfoBtn : nullptr;
}

std::shared_ptr<ui::ImageView> KWLGiftPreciousView::pictureView() const {
  const Kind* kind = kindFor(code_);
  if (!kind) return nullptr;
  const Stage& s = stages_.at(static_cast<std::size_t>(kind - kKinds));
  return s.parts.empty() ? nullptr : s.parts[0];
}

bool KWLGiftPreciousView::start(const std::string& code, const ui::AttributedString& topText,
                                std::function<void()> completed) {
  const Kind* kind = kindFor(code);
  if (!kind) return false;
  const auto index = static_cast<std::size_t>(kind - kKinds);
  Stage& s = stage(index);
  // Refused before anything is changed, so the run in progress keeps its text and completion.
  if (s.run != 0) return false;  // that stage is in a run
  // Numbers start at 1, so a run never equals the 0 of a resting stage, and each new run differs
  // from the earlier ones.
  s.run = ++run_;
  s.completed = std::move(completed);
  // Counts stages, not starts of one kind: with castle and ship running it is 2.
  ++running_;
  code_ = code;
  if (!s.root->superview()) addSubview(s.root);
  s.topInfo->setAttributedText(topText);
  setUserInteractionEnabled(true);  // touches stop here until the run ends
  play(index, s.run);
  return true;
}

void KWLGiftPreciousView::at(double seconds, std::size_t stageIndex, std::uint64_t run,
                             std::function<void(Stage&)> step) {
  // A pending step does not keep the view alive; it is dropped if the view has gone by then.
  std::weak_ptr<KWLGiftPreciousView> weak = weakAs<KWLGiftPreciousView>();
  foundation::afterSeconds(seconds, [weak, stageIndex, run, step = std::move(step)] {
    auto self = weak.lock();
    if (!self || self->stages_.at(stageIndex).run != run) return;
    step(self->stages_[stageIndex]);
  });
}

void KWLGiftPreciousView::play(std::size_t index, std::uint64_t run) {
  const Kind& kind = kKinds[index];
  // The castle's sound, for example, is "gift_castle_sound".
  const std::string sound = std::string("gift_") + kind.code + "_sound";
  // The switch is read at the sound's moment; the sound is ours, named by the kind.
  at(kind.soundAt, index, run, [sound](Stage&) {
    if (foundation::UserDefaults::standard().boolean(kGiftSoundOnKey)) kwl_playRoomSound(sound);
  });
  at(kind.holdEndsAt, index, run,
     [](Stage&) { foundation::NotificationCenter::defaultCenter().post(KWLBegainAutoScreenShotsNotification); });
  // The plain this is valid here because at calls the step only while it holds a strong reference
  // to the view. rest comes first because finish calls the completion, which may start the same
  // kind again at once.
  at(kind.length, index, run, [this, index](Stage&) {
    rest(index);
    finish(index);
  });

  Stage& s = stages_.at(index);
  const double w = bounds().width();
  const auto& p = s.parts;
  const std::shared_ptr<ui::View> info = s.topInfo;
  switch (index) {
    case aircraft: {
      ui::View::animate(kFadeSeconds, [cloud = p[1]] { cloud->setAlpha(1); });
      // Each crossing starts when the one before has ended, flipped at once.
      std::weak_ptr<KWLGiftPreciousView> weak = weakAs<KWLGiftPreciousView>();
      // The crossings are chained by animation completions, which do not pass through at, so they
      // need this same check of the run themselves.
      auto still = [weak, index, run]() -> Stage* {
        auto self = weak.lock();
        return self && self->stages_.at(index).run == run ? &self->stages_[index] : nullptr;
      };
      auto cross = [](const std::shared_ptr<ui::ImageView>& plane, double seconds, T to,
                      std::function<void(bool)> then) {
        ui::View::animateKeyframes(seconds, 0, ui::AnimationOption::None, [plane, to] {
          ui::View::addKeyframe(0, 1, [plane, to] { plane->setTransform(to); });
        }, std::move(then));
      };
      // Mirrors the plane where it is. After the first crossing its horizontal scale becomes -0.4
      // and the next target has -0.8; without the flip the signs would differ and the picture
      // would shrink through zero width on its way.
      auto flip = [](const std::shared_ptr<ui::ImageView>& plane) {
        ui::View::performWithoutAnimation([&] { plane->setTransform(plane->transform().scaled(-1, 1)); });
      };
      // The crossings take 1.6, 1.0 and 0.5 s, so a start at 0.5 s brings the plane to its place
      // at 3.6 s, where it stays until holdEndsAt at 5.6 s.
      at(0.5, index, run, [w, still, cross, flip](Stage& st) {
        auto plane = st.parts[0];
        setAlphas({plane, st.topInfo}, 1);
        // The plane rests centred at w / 2, so this target puts its centre at -100; at 0.4 of 300
        // it is 120 wide and wholly past the left edge.
        cross(plane, single(1.6), matrix(0.4, 0, 0, 0.4, -w / 2 - 100, -130), [w, still, cross, flip, plane](bool) {
          if (!still()) return;
          flip(plane);
          cross(plane, 1.0, matrix(-0.8, 0, 0, 0.8, w / 2 + 100, -50), [still, cross, flip, plane](bool) {
            if (!still()) return;
            flip(plane);
            cross(plane, 0.5, T::identity(), {});
          });
        });
      });
      at(kind.holdEndsAt, index, run, [](Stage& st) {
        auto plane = st.parts[0];
        // Moving left by maxX brings the plane's right edge to 0, just out of the layer.
        const double right = st.places[0].maxX();
        ui::View::animate(kFadeSeconds, [plane, right] { plane->setTransform(T::translation(-right, 0)); });
      });
      // Starts when the flight out has ended, at 6.1 s, and is done at 6.6 s, the length of the
      // run.
      at(kind.holdEndsAt + kFadeSeconds, index, run, [](Stage& st) {
        ui::View::animate(kFadeSeconds, [&st] { setAlphas({st.parts[0], st.parts[1], st.topInfo}, 0); });
      });
      break;
    }
    // The castle never moves: it just fades in, and out again from 3.5 s.
    case castle:
      ui::View::animate(kFadeSeconds, [castleV = p[0], info] { setAlphas({castleV, info}, 1); });
      at(kind.holdEndsAt, index, run, [](Stage& st) {
        ui::View::animate(kFadeSeconds, [&st] { setAlphas({st.parts[0], st.topInfo}, 0); });
      });
      break;
    case ship:
      ui::View::animate(1.0, [sea = p[1]] { sea->setAlpha(single(0.9)); });
      // The ship is made opaque at once, which is not seen because its scale is still 0. It grows
      // from 1.0 to 3.0 s, beginning with the sound, and holds until 5.5 s.
      at(1.0, index, run, [](Stage& st) {
        setAlphas({st.parts[0], st.topInfo}, 1);
        ui::View::animate(2.0, [shipV = st.parts[0]] { shipV->setTransform(T::identity()); });
      });
      at(kind.holdEndsAt, index, run, [](Stage& st) {
        ui::View::animate(kFadeSeconds, [&st] { setAlphas({st.parts[0], st.parts[1], st.topInfo}, 0); });
      });
      break;
    default: {
      ui::View::animateKeyframes(kFadeSeconds, 0, ui::AnimationOption::None, [p] {
        ui::View::addKeyframe(0, 1, [p] {
          // Index 1 is the sun, which only fades in; the clouds from index 2 on also slide to
          // their places.
          for (std::size_t i = 1; i < p.size(); ++i) p[i]->setAlpha(1);
          for (std::size_t c = 2; c < p.size(); ++c) p[c]->setTransform(T::identity());
        });
      });
      // The drop takes 0.7 of 1.5 s, that is 1.05 s, so the island lands at 1.55 s, the moment of
      // its sound.
      at(0.5, index, run, [](Stage& st) {
        auto island = st.parts[0];
        setAlphas({island, st.topInfo}, 1);
        // It drops into place and bounces: squashed, stretched, less, less, at rest.
        ui::View::animateKeyframes(1.5, 0, ui::AnimationOption::None, [island] {
          // Keyframe times are fractions of the 1.5 s. Each step begins about where the one before
          // ends, and the last ends at 1.0, leaving the island untransformed.
          ui::View::addKeyframe(0, single(0.7), [island] { island->setTransform(T::identity()); });
          ui::View::addKeyframe(single(0.7), single(0.08),
                                [island] { island->setTransform(matrix(single(1.2), 0, 0, single(0.8), 0, 0)); });
          ui::View::addKeyframe(0.78, 0.08,
                                [island] { island->setTransform(matrix(single(0.8), 0, 0, single(1.2), 0, -10)); });
          ui::View::addKeyframe(0.86, single(0.05),
                                [island] { island->setTransform(matrix(single(1.15), 0, 0, single(0.85), 0, 0)); });
          ui::View::addKeyframe(0.91, 0.05,
                                [island] { island->setTransform(matrix(single(0.9), 0, 0, single(1.1), 0, -5)); });
          ui::View::addKeyframe(0.96, single(0.04), [island] { island->setTransform(T::identity()); });
        });
      });
      // Everything, sun and clouds included, fades together; the transforms are reset afterwards
      // by rest, out of sight.
      at(kind.holdEndsAt, index, run, [](Stage& st) {
        ui::View::animate(kFadeSeconds, [&st] {
          for (const auto& part : st.parts) part->setAlpha(0);
          st.topInfo->setAlpha(0);
        });
      });
      break;
    }
  }
}

// The run is over: the stage leaves the layer, touches pass again, the owner hears of it.
void KWLGiftPreciousView::finish(std::size_t index) {
  Stage& s = stages_.at(index);
  // Cleared before the completion is called, so that late steps no longer match and the stage can
  // be started again.
  s.run = 0;
  --running_;
  // Touches stay on while another kind is still running.
  if (running_ == 0) setUserInteractionEnabled(false);
  // Only taken out of the layer; stages_ keeps the root for the next run.
  s.root->removeFromSuperview();
  // Moved into a local first, because the completion may start this stage again and store a new
  // one in the same field.
  if (auto done = std::move(s.completed)) done();
}
