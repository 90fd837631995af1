// An agent's team and a broadcaster's invitation against kwl-server: the team screen lists
// current and former members with the total, a removal leaves the list only when the server
// agreed, and the invitation card's answers reach the server and close it.
#include <gtest/gtest.h>

#include "app/core/KWLShellHooks.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "server/core/Database.h"
#include "tests/wallet/PurchaseServerFixture.h"
#include "wallet/KWLAgentInvitationViewController.h"
#include "wallet/KWLAgentViewController.h"
#include "wallet/KWLAgentViewModel.h"
#include "wallet/KWLInAppPurchaseTransationManager.h"

namespace kwltest {
namespace {

class AgentScreenTest : public PurchaseServerFixture {
 protected:
  void makeAgent(std::int64_t user) {
    std::string error;
    auto db = kwlserver::Database::open(dataRoot().path() + "/server/kwl-server.sqlite", &error);
    ASSERT_TRUE(db) << error;
    db->run("UPDATE users SET is_agent = 1 WHERE id = ?", {user});
  }
  servertest::SignedInUser signIn(const std::string& line) {
    return servertest::signInWithFixedCode(*client, line, servertest::kFixedSmsCode);
  }
};

TEST_F(AgentScreenTest, TheTeamListsItsMembersAndARemovalFollowsTheServer) {
  makeAgent(buyer.id);
  const auto one = signIn("13900000091"), two = signIn("13900000092"), three = signIn("13900000093");
  for (const auto& who : {one, two, three}) {
    ASSERT_EQ(call(buyer, "inviteBroadcaster", {{"user_id", who.id}}).status, 200);
    ASSERT_EQ(call(who, "acceptInvitation", {{"user_id", buyer.id}}).status, 200);
  }
  EXPECT_EQ(call(one, "readMe").data()["me"]["agency_relation"]["status"], "accepted");
  ASSERT_EQ(call(buyer, "removeBroadcaster", {{"user_id", three.id}}).status, 200);
  EXPECT_EQ(call(buyer, "removeBroadcaster", {{"user_id", three.id}}).status, 400);  // not a member any more

  auto screen = std::make_shared<KWLAgentViewController>(std::make_shared<KWLAgentViewModel>());
  auto navigation = std::make_shared<ui::NavigationController>(screen);
  window->setRootViewController(navigation);
  window->layoutIfNeeded();
  ASSERT_TRUE(pumpUntil([&] { return screen->viewModel().numberOfSections() == 2; }));
  EXPECT_EQ(screen->viewModel().titleArray(), (std::vector<std::string>{"团队成员", "已解除的成员"}));
  EXPECT_EQ(screen->viewModel().numberOfagentCellViewModelsWithSection(0), 2);
  EXPECT_EQ(screen->viewModel().numberOfagentCellViewModelsWithSection(1), 1);
  // Medals for the first three current members; the former one is covered, with neither.
  EXPECT_TRUE(screen->viewModel().agentCellViewModelAtIndexPath({0, 1})->rankingImage());
  EXPECT_FALSE(screen->viewModel().agentCellViewModelAtIndexPath({0, 1})->rankingTitle());
  const auto former = screen->viewModel().agentCellViewModelAtIndexPath({1, 0});
  EXPECT_TRUE(former->isShowCoverView());
  EXPECT_FALSE(former->rankingImage());
  EXPECT_GT(former->cellHeight(), 0) << "measured for the list";
  EXPECT_TRUE(screen->emptyView() == nullptr || screen->emptyView()->isHidden());
  // The total: the Tai-note icon, then the figure.
  const ui::AttributedString total = screen->totalStationNotesLabel().attributedText();
  EXPECT_TRUE(total.hasAttachments());
  EXPECT_EQ(total.text().substr(total.text().size() - 2), " 0");
  keepScreenshot("wallet_agent_team.png");

  // A current member opens the profile card; a former one does nothing. "添加直播台 »" under
  // the team presents the user search.
  std::vector<std::optional<std::int64_t>> cards;
  KWLShellHooks::setShowProfileCard([&](std::shared_ptr<KWLUser> user) { cards.push_back(user->userID()); });
  auto search = std::make_shared<ui::ViewController>();
  KWLShellHooks::setScreenFactory([search](const std::string& name, std::shared_ptr<KWLUser>) {
    return name == "userSearch" ? std::static_pointer_cast<ui::ViewController>(search) : nullptr;
  });
  screen->didSelectRow(screen->tableView(), {0, 0});
  screen->didSelectRow(screen->tableView(), {1, 0});
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0], screen->viewModel().agentCellViewModelAtIndexPath({0, 0})->user()->userID());
  auto footer = screen->viewForFooter(screen->tableView(), 0);
  ASSERT_TRUE(footer);
  ui::Button* add = nullptr;
  for (const auto& v : footer->subviews()) {
    if (auto* label = dynamic_cast<ui::Label*>(v.get())) {
      EXPECT_EQ(label->text(), "添加直播台 »");
    }
    if (auto* button = dynamic_cast<ui::Button*>(v.get())) add = button;
  }
  ASSERT_TRUE(add);
  add->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  advanceSeconds(1);
  auto* presented = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
  ASSERT_TRUE(presented);
  EXPECT_EQ(presented->topViewController(), search.get());
  EXPECT_EQ(presented->modalTransitionStyle(), ui::ModalTransitionStyle::CrossDissolve);
  navigation->dismissViewController(false);
  advanceSeconds(1);
  KWLShellHooks::setShowProfileCard(nullptr);
  KWLShellHooks::setScreenFactory(nullptr);

  // The server refuses (the member left meanwhile): the row stays.
  ASSERT_EQ(call(one, "leaveMyAgent").status, 200);
  screen->deleteRow({0, 0});
  auto banner = [&]() -> ui::TopBarMessage* {
    for (const auto& v : screen->view()->subviews()) {
      if (auto* m = dynamic_cast<ui::TopBarMessage*>(v.get())) return m;
    }
    return nullptr;
  };
  ASSERT_TRUE(pumpUntil([&] { return banner() != nullptr; }));  // the server's refusal, shown
  EXPECT_EQ(screen->viewModel().numberOfagentCellViewModelsWithSection(0), 2);
  // The server agrees: the row goes, the section stays.
  screen->deleteRow({0, 1});
  ASSERT_TRUE(pumpUntil([&] { return screen->viewModel().numberOfagentCellViewModelsWithSection(0) == 1; }));
  EXPECT_EQ(screen->viewModel().numberOfSections(), 2);
}

TEST_F(AgentScreenTest, AnInvitationIsAnsweredOnTheServerAndTheCardCloses) {
  const auto agent = signIn("13900000094");
  makeAgent(agent.id);
  ASSERT_EQ(call(agent, "inviteBroadcaster", {{"user_id", buyer.id}}).status, 200);
  auto agentUser = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::Value(call(buyer, "readUser", {{"user_id", agent.id}}).data()["user"]));
  ASSERT_TRUE(agentUser);
  std::optional<bool> answered;
  auto card = std::make_shared<KWLAgentInvitationViewController>(agentUser, [&](bool accepted) { answered = accepted; });
  auto root = std::make_shared<ui::ViewController>();
  auto navigation = std::make_shared<ui::NavigationController>(root);
  window->setRootViewController(navigation);
  navigation->pushViewController(card, false);
  window->layoutIfNeeded();
  EXPECT_NE(card->cardContentLabel().attributedText().text().find("邀请你加入他（她）的旗下！"), std::string::npos);
  ASSERT_TRUE(pumpUntil([&] { return !card->explainTitleLabel().isHidden(); }));
  keepScreenshot("wallet_agent_invitation.png");
  card->acceptButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return answered.has_value(); }));
  EXPECT_TRUE(*answered);
  advanceSeconds(1);
  EXPECT_EQ(navigation->topViewController(), root.get());
  EXPECT_EQ(call(buyer, "readMe").data()["me"]["agency_relation"]["status"], "accepted");
}

}  // namespace
}  // namespace kwltest
