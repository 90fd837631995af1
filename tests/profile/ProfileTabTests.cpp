// The own profile tab's rows, header, level slider and one-field editor: the section order
// as a table, the editor's save decisions as a table, the header's ride with the table and
// the slider and avatar geometry as small tables, and the tab's combined read against the
// fake API server (a late older read is dropped; a failed half applies nothing; Save stays
// disabled while its request runs).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLRemoteNotificationUserInfo.h"
#include "models/app/KWLUser.h"
#include "models/profile/KWLProfileModel.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "profile/KWLProfileViewController.h"
#include "profile/card/KWLProfileCardSponorView.h"
#include "profile/card/KWLTopThreeView.h"
#include "profile/edit/KWLEditProfileViewController.h"
#include "profile/edit/KWLEditViewController.h"
#include "profile/tab/KWLProfileCell.h"
#include "profile/tab/KWLProfileSections.h"
#include "profile/tab/KWLProfileTableViewHeaderView.h"
#include "profile/tab/KWLRankSlider.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

std::shared_ptr<KWLUser> userFrom(const std::string& json) {
  return KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::parseJson(json).value_or(foundation::Value()));
}

// "title,title|title|…": the rows' titles, sections split by "|".
std::string shape(const KWLProfileSections::Sections& sections) {
  std::string out;
  for (const auto& section : sections) {
    if (!out.empty()) out += "|";
    for (std::size_t i = 0; i < section.size(); ++i) out += (i ? "," : "") + section[i]->titleLabelText();
  }
  return out;
}

using ProfileTabTest = RoomTest;

TEST_F(ProfileTabTest, SectionOrderFollowsEditionSponsorsCampaignsAndKeys) {
  struct Row {
    bool international, sponsors, campaigns, taiNote, customGift;
    const char* expected;
  };
  const Row rows[] = {
      {false, false, false, false, false, "我的等级|开播资格|直播时长,我的关注,我的粉丝|收到的赞,购置金条|设置"},
      {false, true, true, true, true,
       "我的等级|开播资格|我的赞助人|直播时长,我的关注,我的粉丝|收到的赞,我的台券,购置金条,自定义礼物|A,B|设置"},
      {true, true, false, false, false, "我的等级|我的赞助人|直播时长,我的关注,我的粉丝|收到的赞,购置金条|设置"},
      {true, false, true, false, true, "我的等级|直播时长,我的关注,我的粉丝|收到的赞,购置金条,自定义礼物|A,B|设置"},
      {false, true, false, true, false, "我的等级|开播资格|我的赞助人|直播时长,我的关注,我的粉丝|收到的赞,我的台券,购置金条|设置"},
      {true, true, true, true, false,
       "我的等级|我的赞助人|直播时长,我的关注,我的粉丝|收到的赞,我的台券,购置金条|A,B|设置"},
  };
  for (const auto& row : rows) {
    KWLProfileSectionInputs in;
    in.user = userFrom(std::string(R"({"id": 7, "user_level": 4, "n_sponsors": 9, "has_user_sponsor_product": )") +
                       (row.customGift ? "1" : "0") + "}");
    if (row.sponsors) in.topSponsors = {userFrom(R"({"id": 1, "avatar_url": "http://a/1.jpg"})")};
    if (row.campaigns) {
      in.campaigns = {KWLProfileSections::campaignRow(foundation::Value{{"title", "A"}, {"action", "share_qrcode"}}),
                      KWLProfileSections::campaignRow(foundation::Value{{"title", "B"}})};
    }
    in.international = row.international;
    in.taiNoteEnabled = row.taiNote;
    EXPECT_EQ(shape(KWLProfileSections::build(in)), row.expected)
        << "intl " << row.international << " sponsors " << row.sponsors << " campaigns " << row.campaigns;
  }
}

TEST_F(ProfileTabTest, SponsorRowShowsTheCountAndTheFirstThreeAvatarsTopSponsorLeftmost) {
  auto user = userFrom(R"({"id": 7, "n_sponsors": 12})");
  std::vector<std::shared_ptr<KWLUser>> five;
  for (int i = 1; i <= 5; ++i) five.push_back(userFrom(R"({"id": )" + std::to_string(i) + R"(, "avatar_url": "http://a/)" + std::to_string(i) + R"(.jpg"})"));
  auto row = KWLProfileSections::sponsorRow(user, five);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->numberLabelText().text(), "12");  // the count, not the list's length
  EXPECT_EQ(row->firstAvatarURLString(), "http://a/1.jpg");
  EXPECT_EQ(row->thirdAvatarURLString(), "http://a/3.jpg");
  EXPECT_EQ(KWLProfileSections::sponsorRow(userFrom(R"({"id": 7, "n_sponsors": 0})"), five)->numberLabelText().text(), "");
  EXPECT_FALSE(KWLProfileSections::sponsorRow(user, {}));

  // The cell: avatars grow leftwards from 15 left of the value, 5 overlapping; the medal sits
  // at the leftmost shown one, which holds the first sponsor.
  struct Case {
    const char *first, *second, *third;
    int shown;
  };
  for (const Case& c : {Case{"http://a/1.jpg", "", "", 1}, Case{"http://a/1.jpg", "http://a/2.jpg", "", 2},
                        Case{"http://a/1.jpg", "http://a/2.jpg", "http://a/3.jpg", 3}, Case{"", "", " \t", 0}}) {
    KWLProfileCell cell;
    cell.setFrame({0, 0, 375, 44});
    cell.setModel(KWLProfileModel::modelWithDictionary(foundation::Value{
        {"titleLabelText", "S"}, {"numberLabelText", "12"}, {"firstAvatarURL", c.first}, {"secondAvatarURL", c.second},
        {"thirdAvatarURL", c.third}}));
    cell.layoutIfNeeded();
    int shown = 0;
    for (int i = 0; i < 3; ++i) shown += cell.avatarContainer(i).isHidden() ? 0 : 1;
    ASSERT_EQ(shown, c.shown) << c.first << c.second << c.third;
    EXPECT_EQ(cell.medalImageView().isHidden(), c.shown == 0);
    if (c.shown == 0) continue;
    const double valueLeft = cell.numberLabel().frame().x();
    EXPECT_DOUBLE_EQ(cell.avatarContainer(0).frame().maxX(), valueLeft - 15);
    const auto leftmost = cell.avatarContainer(c.shown - 1).frame();
    EXPECT_DOUBLE_EQ(leftmost.x(), valueLeft - 15 - 30 - (c.shown - 1) * 25.0);
    EXPECT_DOUBLE_EQ(cell.medalImageView().frame().maxX(), leftmost.x() + 5);
    EXPECT_DOUBLE_EQ(cell.medalImageView().frame().maxY(), leftmost.maxY());
    // The leftmost avatar loads the first sponsor's picture.
    EXPECT_NE(cell.avatar(c.shown - 1).imageURL().find("/1.jpg"), std::string::npos) << cell.avatar(c.shown - 1).imageURL();
  }
}

TEST_F(ProfileTabTest, ARowWithoutArrowEndsItsValueSixFromTheEdgeAndAReusedRowGetsItsArrowBack) {
  KWLProfileCell cell;
  cell.setFrame({0, 0, 375, 44});
  cell.setModel(KWLProfileModel::modelWithDictionary(foundation::Value{{"numberLabelText", "3小时"}, {"accessoryHide", true}}));
  cell.layoutIfNeeded();
  EXPECT_TRUE(cell.accessory().isHidden());
  EXPECT_DOUBLE_EQ(cell.numberLabel().frame().maxX(), 375 - 6);
  cell.prepareForReuse();
  cell.setModel(KWLProfileModel::modelWithDictionary(foundation::Value{{"numberLabelText", "12"}, {"haveNewFollower", true}}));
  cell.layoutIfNeeded();
  EXPECT_FALSE(cell.accessory().isHidden());
  EXPECT_DOUBLE_EQ(cell.numberLabel().frame().maxX(), 375 - 20);
  EXPECT_FALSE(cell.redPointView().isHidden());
  EXPECT_DOUBLE_EQ(cell.redPointView().frame().maxX(), cell.numberLabel().frame().x() - 2);
}

TEST_F(ProfileTabTest, HeaderRidesUpWithTheTableByAtMostItsHeight) {
  KWLProfileTableViewHeaderView header({0, 64, 375, 100}, userFrom(R"({"id": 7, "username": "Ann"})"));
  const struct {
    double offsetY, ty;
  } rows[] = {{-64, 0}, {-100, 0}, {-34, -30}, {0, -64}, {36, -100}, {86, -100}};
  for (const auto& row : rows) {
    header.updateSubViewWithScrollOffset({0, row.offsetY});
    EXPECT_DOUBLE_EQ(header.transform().ty, row.ty) << "offset " << row.offsetY;
  }
}

TEST_F(ProfileTabTest, HeaderShowsTheStationNumberOrUnsetAndSendsTheSlugWithoutOpeningTheEditor) {
  KWLProfileTableViewHeaderView header({0, 64, 375, 100}, userFrom(R"({"id": 7, "username": "Ann", "bio": "  \n"})"));
  const auto title = header.domainNameBtn().attributedTitleForState(ui::ControlStates::Normal);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "台号 未设置");
  EXPECT_NE(title->attributesAt(title->length() - 1).foregroundColor, title->attributesAt(0).foregroundColor);
  // A bio of white space counts as none: no bio line.
  EXPECT_TRUE(header.bioLabel().attributedText().empty());

  std::vector<std::optional<std::string>> sent;
  int containerTaps = 0;
  auto subscription = header.shareSubject().signal().subscribe([&](const std::optional<std::string>& s) { sent.push_back(s); });
  header.container().addAction(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++containerTaps; });
  header.domainNameBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  header.updateViewWithUser(userFrom(R"({"id": 7, "username": "Ann", "slug": "ann2024"})"));
  EXPECT_EQ(header.domainNameBtn().attributedTitleForState(ui::ControlStates::Normal)->text(), "台号 ann2024");
  header.domainNameBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], std::nullopt);
  EXPECT_EQ(sent[1], std::optional<std::string>("ann2024"));
  EXPECT_EQ(containerTaps, 0);
}

TEST_F(ProfileTabTest, ABioOfOnlyLineBreaksAndSpacesIsNoBioInTheHeaderAndTheEditScreen) {
  api.route("/api/v4/getMyAccountBindings", FakeReply::json(R"({"meta": {}, "data": {}})"));
  for (const char* bio : {"\n\n", "\r\n \t", " \u2028\u2029\u0085 ", "\f\v"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(bio)));
    const std::string json = std::string(R"({"id": 7, "username": "Ann", "bio": )") + foundation::Value(bio).dump() + "}";
    KWLProfileTableViewHeaderView header({0, 64, 375, 100}, userFrom(json));
    EXPECT_EQ(header.userNameLabel().text(), "Ann ") << "the styled name of a user without a bio";
    EXPECT_TRUE(header.bioLabel().attributedText().empty());
    auto screen = std::make_shared<KWLEditProfileViewController>(userFrom(json));
    screen->loadViewIfNeeded();
    EXPECT_EQ(screen->nameLabel().text(), "Ann ");
    EXPECT_EQ(screen->bioLabel().text(), "");
    EXPECT_EQ(screen->bioButton().frame().height(), 44);
  }
  KWLProfileTableViewHeaderView withBio({0, 64, 375, 100}, userFrom(R"({"id": 7, "username": "Ann", "bio": "\nhi\n"})"));
  EXPECT_EQ(withBio.userNameLabel().text(), "Ann") << "a bio with a word is a bio";
}

TEST_F(ProfileTabTest, RankSliderPlacesItsMarkerAtTheEndOfTheFilledBar) {
  KWLRankSlider slider({0, 0, 200, 30});
  const struct {
    double percentage, leftWidth, markerX;
    std::int64_t rank;
    const char* title;
  } rows[] = {{0, 0, 3, 0, "0"}, {0.25, 50, 53, 7, "7"}, {1, 200, 203, -2, "-2"}};
  for (const auto& row : rows) {
    slider.updateWithPercentage(row.percentage, row.rank);
    EXPECT_DOUBLE_EQ(slider.leftImageView().frame().width(), row.leftWidth);
    EXPECT_DOUBLE_EQ(slider.rightImageView().frame().width(), 200 - row.leftWidth);
    EXPECT_DOUBLE_EQ(slider.leftImageView().frame().y(), 12);
    EXPECT_DOUBLE_EQ(slider.rankButton().center().x, row.markerX);
    EXPECT_DOUBLE_EQ(slider.rankButton().center().y, 12);
    EXPECT_EQ(slider.rankButton().currentTitle(), row.title);
  }
  KWLProfileSlider plain(ui::Rect{0, 0, 200, 40});
  const ui::Rect bounds{0, 0, 200, 40}, track{2, 18, 196, 4};
  const ui::Rect wide = plain.ui::Slider::thumbRectForBounds(bounds, {-8, 18, 216, 4}, 0.5);
  const ui::Rect thumb = plain.thumbRectForBounds(bounds, track, 0.5);
  EXPECT_DOUBLE_EQ(thumb.width(), wide.width() - 20);
  EXPECT_DOUBLE_EQ(thumb.height(), wide.height() - 20);
  EXPECT_DOUBLE_EQ(thumb.x() + thumb.width() / 2, wide.x() + wide.width() / 2);
}

class RecordingSponsorStrip : public KWLProfileCardSponorDelegate {
 public:
  void cardSponorListAction() override { ++listTaps; }
  void cardSponorUserCard(const std::shared_ptr<KWLUser>& user) override { cards.push_back(user); }
  int listTaps = 0;
  std::vector<std::shared_ptr<KWLUser>> cards;
};

TEST_F(ProfileTabTest, SponsorStripPlacesUpToThreeMedalledAvatarsAndReportsItsTaps) {
  KWLProfileCardSponorView strip({0, 250, 280, 50});
  auto delegate = std::make_shared<RecordingSponsorStrip>();
  strip.setDelegate(delegate);
  std::vector<std::shared_ptr<KWLUser>> five;
  for (int i = 1; i <= 5; ++i) five.push_back(userFrom(R"({"id": )" + std::to_string(i) + "}"));
  for (const std::size_t n : {std::size_t(1), std::size_t(2), std::size_t(5), std::size_t(0)}) {
    strip.cardSponorInfo(std::vector<std::shared_ptr<KWLUser>>(five.begin(), five.begin() + long(n)));
    auto& row = strip.topThreeView();
    EXPECT_DOUBLE_EQ(row.frame().height(), 35);
    for (int place = 0; place < 3; ++place) {
      EXPECT_EQ(row.container(place).isHidden(), std::size_t(place) >= n) << n << " " << place;
      // Avatars are 35-point circles 52 apart (x 7, 59, 111), medals 14 x 22 at their lower left.
      const auto avatar = row.button(place).convertRectToView(row.button(place).bounds(), &row);
      EXPECT_DOUBLE_EQ(avatar.x(), 7 + place * 52.0);
      EXPECT_DOUBLE_EQ(avatar.width(), 35);
      EXPECT_EQ(row.medal(place).frame(), (ui::Rect{0, 13, 14, 22}));
    }
  }
  strip.cardSponorInfo(five);
  strip.topThreeView().button(1).sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  strip.listButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_EQ(delegate->cards.size(), 1u);
  EXPECT_EQ(delegate->cards[0]->userID(), std::optional<std::int64_t>(2));
  EXPECT_EQ(delegate->listTaps, 1);
  EXPECT_FALSE(strip.sponorLabel().isUserInteractionEnabled());
}

// ---- The one-field editor.

TEST_F(ProfileTabTest, EditorSaveDecisionsByTypeAndInput) {
  using Kind = KWLEditSaveDecision::Kind;
  auto user = userFrom(R"({"id": 7, "username": "Ann", "bio": "hello", "slug": null,
                           "user_external_link": {"url": "https://ann.example/me"}})");
  auto httpUser = userFrom(R"({"id": 7, "user_external_link": {"url": "http://ann.example"}})");
  const struct {
    unsigned type;
    const char* input;
    std::shared_ptr<KWLUser> who;
    Kind kind;
    const char* key;
    const char* value;
  } rows[] = {
      {10, "   ", user, Kind::Alert, "没有输入昵称，请重新填写", ""},
      {10, "Ann", user, Kind::Nothing, "", ""},
      {10, " Bo ", user, Kind::Send, "username", " Bo "},
      {11, "hello", user, Kind::Nothing, "", ""},
      {11, "\n\n", user, Kind::Send, "bio", ""},
      {11, "new bio", user, Kind::Send, "bio", "new bio"},
      {12, "abc", user, Kind::Alert, "直播台号需要4-25个字符", ""},
      {12, "aaaaaaaaaaaaaaaaaaaaaaaaaa", user, Kind::Alert, "直播台号需要4-25个字符", ""},
      {12, " abcd ", user, Kind::Send, "slug", " abcd "},
      // A typed scheme is kept; only a link without one gets "http://".
      {13, "https://ann.example/me", user, Kind::Nothing, "", ""},
      {13, "https://ann.example/new", user, Kind::Send, "external_link", "https://ann.example/new"},
      {13, "ann.example/me", user, Kind::Nothing, "", ""},
      {13, "ann.example/x", user, Kind::Send, "external_link", "https://ann.example/x"},
      {13, "ann.example/x", httpUser, Kind::Send, "external_link", "http://ann.example/x"},
      {13, "", user, Kind::Send, "external_link", ""},
      {13, "ann.example", httpUser, Kind::Nothing, "", ""},
      {14, "", nullptr, Kind::FreeText, "", ""},
  };
  for (const auto& row : rows) {
    const auto d = KWLEditViewController::decide(row.type, row.input, row.who.get());
    EXPECT_EQ(d.kind, row.kind) << row.type << " [" << row.input << "]";
    if (row.kind == Kind::Alert) {
      EXPECT_EQ(d.alert, row.key);
    }
    if (row.kind == Kind::Send) {
      EXPECT_EQ(d.key, row.key) << row.input;
      EXPECT_EQ(d.value, row.value) << row.input;
    }
  }
  // The field shows the link without the scheme it sits after.
  EXPECT_EQ(KWLEditViewController::initialText(13, user.get()), "ann.example/me");
  EXPECT_EQ(KWLEditViewController::initialText(13, httpUser.get()), "ann.example");
}

class RecordingUpdates : public KWLProfileUpdateDelegate {
 public:
  void updateMeWithUser(const std::shared_ptr<KWLUser>& user) override { users.push_back(user); }
  std::vector<std::shared_ptr<KWLUser>> users;
};

TEST_F(ProfileTabTest, EditorKeepsSaveDisabledWhileItsRequestRunsThenHandsOnTheUserReadAgain) {
  signIn(7);
  std::atomic<bool> release{false};
  api.route("/api/v4/updateMe", [&](const FakeRequest&) {
    while (!release.load()) std::this_thread::yield();
    return FakeReply::json(R"({"data": {"me": {"id": 7, "username": "Bo"}}})");
  });
  api.route("/api/v4/readMe", FakeReply::json(R"({"data": {"me": {"id": 7, "username": "Bo"}}})"));
  auto user = userFrom(R"({"id": 7, "username": "Ann"})");
  auto editor = std::make_shared<KWLEditViewController>();
  auto updates = std::make_shared<RecordingUpdates>();
  editor->setDelegate(updates);
  editor->setUser(user);
  editor->setEditType(KWLEditViewController::kNickname);
  auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
  window->setRootViewController(nav);
  nav->pushViewController(editor, false);
  editor->setFieldText("Bo");
  editor->saveButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_FALSE(editor->saveButton().isEnabled());
  editor->saveButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  editor->saveAction();
  ASSERT_TRUE(api.waitForRequests(1));
  release = true;
  ASSERT_TRUE(pumpUntil([&] { return !updates->users.empty(); }));
  EXPECT_EQ(api.requestsTo("/api/v4/updateMe").size(), 1u);
  EXPECT_EQ(foundation::parseJson(api.requestsTo("/api/v4/updateMe")[0].body).value_or(nullptr).value("username", ""), "Bo");
  EXPECT_EQ(updates->users[0]->userName(), std::optional<std::string>("Bo"));
  ASSERT_TRUE(pumpUntil([&] { advanceSeconds(0.1); return nav->topViewController() != editor.get(); }));
}

// ---- The tab's combined read.

TEST_F(ProfileTabTest, AnOlderCombinedReadArrivingLastIsDroppedAndAFailedHalfChangesNothing) {
  signIn(7);
  std::atomic<int> calls{0};
  std::atomic<bool> releaseFirst{false};
  api.route("/api/v4/readMe", [&](const FakeRequest&) {
    const int n = ++calls;
    if (n == 1) {
      while (!releaseFirst.load()) std::this_thread::yield();
      return FakeReply::json(R"({"data": {"me": {"id": 7, "username": "Old"}, "external_link_tips": "old tips"}})");
    }
    return FakeReply::json(R"({"data": {"me": {"id": 7, "username": "New", "n_followers": 5},
                                        "top_sponsors": [{"id": 2, "avatar_url": "http://a/2.jpg"}],
                                        "external_link_tips": "new tips"}})");
  });
  api.route("/api/v4/getCampaigns",
            FakeReply::json(R"({"data": {"campaigns": [{"title": "Poster", "description": "d", "action": "share_qrcode"}]}})"));
  auto tab = std::make_shared<KWLProfileViewController>();
  auto nav = std::make_shared<ui::NavigationController>(tab);
  window->setRootViewController(nav);
  tab->loadViewIfNeeded();
  // viewWillAppear started the first read (held by the server); a new-follower post starts a second.
  ASSERT_TRUE(pumpUntil([&] { return calls.load() >= 1; }));
  foundation::NotificationCenter::defaultCenter().post(KWLHaveNewFollowerNotification, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return tab->appliedReads() == 1; }));
  releaseFirst = true;
  ASSERT_TRUE(pumpUntil([&] { return api.requestsTo("/api/v4/getCampaigns").size() >= 2 && calls.load() >= 2; }));
  for (int i = 0; i < 20; ++i) pumpUntil([] { return false; }, std::chrono::milliseconds(10));
  EXPECT_EQ(tab->appliedReads(), 1);
  EXPECT_EQ(tab->user()->userName(), std::optional<std::string>("New"));
  EXPECT_EQ(foundation::UserDefaults::standard().string("external_link_tips"), std::optional<std::string>("new tips"));
  EXPECT_EQ(shape(tab->dataSourceArray()),
            "我的等级|开播资格|我的赞助人|直播时长,我的关注,我的粉丝|收到的赞,购置金条|Poster|设置");

  // The campaigns fail: nothing of that read is applied.
  api.route("/api/v4/getCampaigns", FakeReply::json(R"({"meta": {"error_message": "down"}})", 500));
  api.route("/api/v4/readMe", FakeReply::json(R"({"data": {"me": {"id": 7, "username": "Later"}}})"));
  const auto before = api.requestsTo("/api/v4/getCampaigns").size();
  tab->reloadTableViewData();
  ASSERT_TRUE(pumpUntil([&] { return api.requestsTo("/api/v4/getCampaigns").size() > before; }));
  for (int i = 0; i < 20; ++i) pumpUntil([] { return false; }, std::chrono::milliseconds(10));
  EXPECT_EQ(tab->user()->userName(), std::optional<std::string>("New"));
  EXPECT_EQ(tab->appliedReads(), 1);
}

// ---- The edit profile screen.

TEST_F(ProfileTabTest, VipTapWaitsForTheCertificationStateAndRealNameStatusPicksTheScreen) {
  signIn(7);
  struct Row {
    const char* realName;  // the certificate's status
    const char* expected;  // what the VIP tap (and "去认证") lead to
  };
  const Row rows[] = {{"approved", "KWLVIPAuthenticationController"},
                      {"unapproved", "KWLRealNameAuthStepOneViewController"},
                      {"failed", "KWLRealNameAuthStepOneViewController"},
                      {"waiting", "KWLRealNameStatusViewController"}};
  for (const auto& row : rows) {
    // The state is held back until the tap has happened.
    std::atomic<bool> release{false};
    const std::string bindings = std::string(R"({"data": {"certificate": {"status": ")") + row.realName +
                                 R"("}, "vip": {"status": "unapproved"}}})";
    api.route("/api/v4/getMyAccountBindings", [&release, bindings](const FakeRequest&) {
      while (!release.load()) std::this_thread::yield();
      return FakeReply::json(bindings);
    });
    auto screen = std::make_shared<KWLEditProfileViewController>(userFrom(R"({"id": 7, "username": "Ann"})"));
    auto nav = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(nav);
    screen->loadViewIfNeeded();
    ui::TopBarMessage::clearLog();
    screen->vipButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    // Nothing is decided on an unknown state: no "real name first" for a certified user.
    EXPECT_TRUE(ui::Application::shared().visibleAlerts().empty()) << row.realName;
    release = true;
    ASSERT_TRUE(pumpUntil([&] { return screen->authen() != nullptr; })) << row.realName;
    const bool certified = std::string(row.realName) == "approved";
    if (!certified) {
      ASSERT_TRUE(pumpUntil([&] { return !ui::Application::shared().visibleAlerts().empty(); })) << row.realName;
      auto alert = ui::Application::shared().visibleAlerts().back();
      EXPECT_EQ(alert->title(), "请先进行实名认证");
      ASSERT_TRUE(alert->tapButtonWithTitle("去认证"));
    }
    ASSERT_TRUE(pumpUntil([&] { advanceSeconds(0.1); return nav->viewControllers().size() == 2; })) << row.realName;
    EXPECT_EQ(kwl_className(typeid(*nav->viewControllers().back())), row.expected) << row.realName;
    for (const auto& alert : ui::Application::shared().visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
  }
}

TEST_F(ProfileTabTest, ABioHeldByAWaitingOrApprovedVipRecordIsEditedInTheVipForm) {
  signIn(7);
  api.route("/api/v4/getMyAccountBindings", FakeReply::json(R"({"data": {}})"));
  for (const auto& [status, expected] : std::vector<std::pair<std::string, std::string>>{
           {"waiting", "KWLVIPAuthenticationController"},
           {"approved", "KWLVIPAuthenticationController"},
           {"unapproved", "KWLEditViewController"},
           {"other", "KWLEditViewController"}}) {
    auto screen = std::make_shared<KWLEditProfileViewController>(
        userFrom(R"({"id": 7, "bio": "hi", "vip": {"status": ")" + status + R"("}})"));
    auto nav = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(nav);
    screen->loadViewIfNeeded();
    screen->bioButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ASSERT_EQ(nav->viewControllers().size(), 2u) << status;
    EXPECT_EQ(kwl_className(typeid(*nav->viewControllers().back())), expected) << status;
  }
}

}  // namespace
}  // namespace kwltest
