// The real-name form: its components (step bar, type picker), the form's steps against
// the fake API server (validation, the multipart submission with its three JPEG parts),
// the status screen, and the verification state that KWLAuthManager keeps for the gate.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/Json.h"

#include "account/KWLAccAuthenticationModel+KWLAdditions.h"
#include "account/KWLAuthManager.h"
#include "account/KWLCertificatePickerView.h"
#include "account/KWLRealNameAuthPhotoStepViewController.h"
#include "account/KWLRealNameAuthStepOneViewController.h"
#include "account/KWLRealNameAuthenticationInputView.h"
#include "account/KWLRealNameStatusViewController.h"
#include "account/KWLRealNameViewModel.h"
#include "account/KWLStepView.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLEnlargeButton.h"
#include "models/account/KWLAccAuthenticationModel.h"
#include "models/account/KWLCertificateExtra.h"
#include "models/account/KWLCredentialType.h"
#include "models/account/KWLRealNameCertificate.h"
#include "models/app/KWLUser.h"
#include "platform/net/HttpError.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "shell/KWLBroadcastGate.h"
#include "tests/shell/ShellTestSupport.h"

using foundation::Value;

namespace kwltest {
namespace {

// Shared by the form tests and the gate test. The order of the types matters: the picker tests
// expect row 0 to be the identity card and row 1 the passport. The failed status together with
// certificate_enable is what makes the gate ask for a real name.
const Value kBindings = *foundation::parseJson(R"({
  "certificate_enable": true,
  "certificate": {"status": "failed", "realname": "x"},
  "certificate_extra": {"credential_types": [{"type": "id_card", "type_description": "身份证"},
                                             {"type": "passport", "type_description": "护照"}]}})");

// Parses the bindings anew on each call, so what one test types or chooses does not reach another
// test's form.
std::shared_ptr<KWLRealNameViewModel> formModel() {
  auto model = KWLBaseModel::objectWithKeyValues<KWLAccAuthenticationModel>(kBindings);
  return std::make_shared<KWLRealNameViewModel>(model->realNameCert(), model->realNameCertExtra(), nullptr);
}

// Adds a navigation stack to the shell fixture, for screens that are tested without launching the
// whole app.
class RealNameScreenTest : public ShellTest {
 protected:
  template <class Screen>
  std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen) {
    // A second call replaces both the stored stack and the window's root, so a test can show
    // several screens in turn.
    nav = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(nav);
    screen->loadViewIfNeeded();
    settle();
    return screen;
  }
  std::shared_ptr<ui::NavigationController> nav;
};

// Looks for ownership cycles: if a callback of the form or its picker held the screen strongly,
// the weak pointer would still be alive at the end.
TEST_F(RealNameScreenTest, AClosedFormReleasesItsScreens) {
  std::weak_ptr<ui::ViewController> gone;
  {
    auto one = show(std::make_shared<KWLRealNameAuthStepOneViewController>(formModel()));
    // Opening the picker first brings its callbacks into play before the screen is dropped.
    one->inputView().tapAction();
    settle();
    gone = one;
    // The window and nav both own the stack, so both must let go; the local pointer ends with the
    // scope. The settle() that follows lets pending work finish before the check.
    window->setRootViewController(nullptr);
    nav.reset();
  }
  settle();
  EXPECT_TRUE(gone.expired());
}


TEST_F(RealNameScreenTest, ReviewStatesAreReadByExactText) {
  struct Row {
    Value certificate;
    std::int64_t status;
  };
  // The four known texts map to 0 to 3. Everything else reads as 0: a different case such as
  // "Approved", empty text, the number 2 (not taken for the approved code), a missing status and a
  // null certificate.
  const Row rows[] = {
      {Value{{"status", "unapproved"}}, 0}, {Value{{"status", "waiting"}}, 1}, {Value{{"status", "approved"}}, 2},
      {Value{{"status", "failed"}}, 3},     {Value{{"status", "Approved"}}, 0}, {Value{{"status", ""}}, 0},
      {Value{{"status", 2}}, 0},            {Value::object(), 0},               {Value(nullptr), 0},
  };
  for (const auto& row : rows) {
    auto model = KWLBaseModel::objectWithKeyValues<KWLAccAuthenticationModel>(
        Value{{"certificate", row.certificate}, {"video_certificate", {{"status", "failed"}}}});
    ASSERT_TRUE(model);
    EXPECT_EQ(kwl_realnameStatus(model->realNameCert()), row.status) << row.certificate.dump();
    EXPECT_EQ(model->isAuthRealName(), row.status == 2) << row.certificate.dump();
    EXPECT_FALSE(model->isAuthVideo());
  }
  // An extra without a type list still gives an extra object, but its list is absent, so callers
  // must test it before dereferencing.
  auto noTypes = KWLBaseModel::objectWithKeyValues<KWLAccAuthenticationModel>(Value{{"certificate_extra", Value::object()}});
  ASSERT_TRUE(noTypes->realNameCertExtra());
  EXPECT_FALSE(noTypes->realNameCertExtra()->credentialTypes());
}

// The record gate reads the state KWLAuthManager stores; a failed refresh keeps it.
TEST_F(RealNameScreenTest, AuthManagerKeepsTheLastGoodStateForTheGate) {
  storeSession();
  auto& manager = KWLAuthManager::sharedInstance();
  // The manager is a shared instance and may carry a state from an earlier test, so it is cleared
  // first.
  manager.setAuthentication(nullptr);
  std::shared_ptr<KWLAccAuthenticationModel> received;
  int calls = 0;
  server.route("/api/v4/getMyAccountBindings", FakeReply::json(Value{{"data", kBindings}}.dump()));
  manager.refreshAuthentication([&](const auto& m) { received = m, ++calls; }, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
  ASSERT_TRUE(received);
  // Shared pointers compare by address: the manager keeps the very object it passed to the
  // callback.
  EXPECT_EQ(manager.authentication(), received);
  EXPECT_EQ(KWLBroadcastGate::fromAuthentication(manager.authentication()).decide(), KWLBroadcastGateAction::RealNamePrompt);

  bool failed = false;
  // A 500 reply takes the error path, which leaves the stored object untouched. The success
  // callback may be null here, as the error callback was above.
  server.route("/api/v4/getMyAccountBindings", FakeReply::json(R"({"meta": {"error_message": "down"}})", 500));
  manager.refreshAuthentication(nullptr, [&](const net::HttpError&) { failed = true; });
  ASSERT_TRUE(pumpUntil([&] { return failed; }));
  EXPECT_EQ(manager.authentication(), received);

  // An array under data is a successful reply that yields no model. Unlike the failed refresh, it
  // calls the success callback with null and replaces the stored state with null, for which the
  // gate answers OpenBroadcaster.
  server.route("/api/v4/getMyAccountBindings", FakeReply::json(R"({"data": [1, 2]})"));
  manager.refreshAuthentication([&](const auto& m) { received = m, ++calls; }, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return calls == 2; }));
  EXPECT_FALSE(received);
  EXPECT_FALSE(manager.authentication());
  EXPECT_EQ(KWLBroadcastGate::fromAuthentication(nullptr).decide(), KWLBroadcastGateAction::OpenBroadcaster);
}

TEST_F(RealNameScreenTest, StepBarTicksEarlierStepsAndNumbersTheCurrentOne) {
  auto bar = KWLStepView::stepView();
  // Goes through all sixteen pairs of current step and button. At step 2, button 1 is active with
  // a tick and no number, button 2 is active and reads "2", and buttons 3 and 4 are inactive and
  // blank.
  for (long step = 1; step <= 4; ++step) {
    bar->updateWithStep(step);
    for (int i = 1; i <= 4; ++i) {
      const auto colour = step < i ? KWLStepView::inactiveColor() : KWLStepView::activeColor();
      EXPECT_EQ(bar->stepButton(i).backgroundColor(), colour) << step << i;
      EXPECT_EQ(bar->stepLabel(i).textColor(), colour) << step << i;
      EXPECT_EQ(bar->stepButton(i).titleForState(ui::ControlStates::Normal).value_or(""),
                i == step ? std::to_string(i) : "")
          << step << i;
      const auto image = bar->stepButton(i).imageForState(ui::ControlStates::Normal);
      // The whole conjunction is compared with i < step, so a button without an image counts as
      // unticked and a null image is not dereferenced.
      EXPECT_EQ(image && image->name() == "authentication_hook", i < step) << step << i;
      if (i >= 2) {
        EXPECT_EQ(bar->lineView(i - 1).backgroundColor(), colour) << step << i;
      }
    }
  }
  EXPECT_EQ(bar->stepLabel(4).text(), "手持证件");
}

TEST_F(RealNameScreenTest, PickerChoosesTheFirstTypeOnceUntilCancelled) {
  auto picker = KWLCertificatePickerView::certificatePickerView();
  // The picker is a plain view, so it needs a screen on the window to open in.
  show(std::make_shared<ui::ViewController>())->view()->addSubview(picker);
  std::vector<std::string> sent;
  std::vector<bool> closes;
  // Records the description of each type the picker announces; the second subject reports each
  // closing, with true for cancel and false for confirm.
  picker->subject().signal().subscribe([&](const auto& t) { sent.push_back(t->credentialDescription().value_or("")); });
  picker->comfirmSubject().signal().subscribe([&](bool cancelled) { closes.push_back(cancelled); });
  // The list is copied because the temporary view model is gone once this statement ends.
  const auto types = *formModel()->certificateExtra->credentialTypes();

  // With an empty list there is no first type to send, and the one automatic choice is not used
  // up: the next opening still makes it.
  picker->showPickerViewAnimation(true, {}, nullptr);
  settle();
  EXPECT_TRUE(sent.empty());
  picker->showPickerViewAnimation(true, types, nullptr);
  settle();
  EXPECT_EQ(picker->certificatePicker().numberOfRows(0), 2);
  picker->confirmButtoAction();
  // Reopening after a confirm sends nothing more, so the list still holds one entry.
  picker->showPickerViewAnimation(true, types, nullptr);
  settle();
  EXPECT_EQ(sent, std::vector<std::string>{"身份证"});
  // Cancelling resets the automatic choice, so the opening after it sends the first type again and
  // makes two entries.
  picker->cancelButtonAction();
  picker->showPickerViewAnimation(true, types, nullptr);
  settle();
  EXPECT_EQ(sent, (std::vector<std::string>{"身份证", "身份证"}));
  EXPECT_EQ(picker->certificatePicker().selectedRow(0), 0);
  // One confirm and one cancel, in that order; opening the picker reports nothing here.
  EXPECT_EQ(closes, (std::vector<bool>{false, true}));
}

TEST_F(RealNameScreenTest, FormIsCheckedThenSubmittedAsThreeJpegParts) {
  storeSession();
  auto root = std::make_shared<ui::ViewController>();
  int committed = 0;
  auto form = formModel();
  // Runs when the server has accepted the submission. Status 1 is "waiting", as in the reply
  // routed near the end of the test.
  form->commitSuccess = [&](const std::shared_ptr<KWLRealNameCertificate>& c) {
    ++committed;
    EXPECT_TRUE(c && c->realnameStatus() == 1);
  };
  // The screen the form returns to after a successful submission, which the last check confirms.
  form->rootViewController = root;
  nav = std::make_shared<ui::NavigationController>(root);
  window->setRootViewController(nav);
  auto one = std::make_shared<KWLRealNameAuthStepOneViewController>(form);
  nav->pushViewController(one, false);
  settle();

  one->inputView().nameTextField().becomeFirstResponder();
  one->inputView().nameTextField().insertText("李雷");
  one->inputView().IDTextField().becomeFirstResponder();
  one->inputView().IDTextField().insertText("G1234567");
  EXPECT_FALSE(one->nextButton().isEnabled());  // no type yet
  one->inputView().tapAction();
  settle();
  // Selects row 1 of component 0, the passport, so that the requests below can be told apart from
  // the automatic first choice.
  one->pickerView().didSelectRow(one->pickerView().certificatePicker(), 1, 0);
  // Cancelling puts the prompt back in the label but does not clear the type held by the form,
  // which is why the button is enabled with the prompt showing.
  one->pickerView().cancelButtonAction();
  EXPECT_EQ(one->inputView().IDTypeLabel().text(), "请选择证件类型");
  ASSERT_TRUE(one->nextButton().isEnabled());  // the chosen type stays

  // A refused check must show the server's own message and leave step one on top.
  server.route("/api/v4/validateCertificate", FakeReply::json(R"({"meta": {"error_message": "证件号码格式不正确"}})", 400));
  one->nextButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return ui::TopBarMessage::current(*one->view()) != nullptr;
  }));
  EXPECT_EQ(ui::TopBarMessage::current(*one->view())->text(), "证件号码格式不正确");
  EXPECT_EQ(nav->viewControllers().back(), one);
  // A body that is not JSON becomes a null value, so the field checks below fail instead of
  // dereferencing an empty optional.
  const auto check = foundation::parseJson(server.requestsTo("/api/v4/validateCertificate").at(0).body).value_or(Value());
  EXPECT_EQ(foundation::textAt(check, "credential_type"), std::optional<std::string>("passport"));
  EXPECT_EQ(foundation::textAt(check, "realname"), std::optional<std::string>("李雷"));

  FakeReply valid = FakeReply::json(R"({"data": {}})");
  // The delay keeps the check running long enough to see the disabled button and to try a second
  // tap.
  valid.delay = std::chrono::milliseconds(100);
  server.route("/api/v4/validateCertificate", valid);
  one->nextButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_FALSE(one->nextButton().isEnabled()) << "the button waits for the check";
  // Calls the action directly, past the disabled button, so the action itself has to ignore a tap
  // during the check.
  one->nextAction();  // a second tap while the server checks
  ASSERT_TRUE(pumpUntil([&] { return !one->isValidating(); }));
  settle();
  // One request from the refused attempt and one from this attempt; a third would mean that the
  // second tap got through.
  EXPECT_EQ(server.requestsTo("/api/v4/validateCertificate").size(), 2u) << "the refused check, then one more";
  std::shared_ptr<KWLRealNameAuthPhotoStepViewController> step;
  // Waits for photo step n to be on top and leaves that screen in step, which the code after each
  // call uses. False means that the wait ran out, and step may then be null or another screen.
  auto reach = [&](int n) {
    return pumpUntil([&] {
      settle();
      step = std::dynamic_pointer_cast<KWLRealNameAuthPhotoStepViewController>(nav->viewControllers().back());
      return step && step->step() == n;
    });
  };
  const std::vector<std::uint8_t> red = {255, 0, 0, 255};
  for (int n = 2; n <= 4; ++n) {
    ASSERT_TRUE(reach(n)) << n;
    // Had the ignored tap pushed as well, two photo screens would be on the stack here.
    if (n == 2) {
      const auto& stack = nav->viewControllers();
      EXPECT_EQ(std::count_if(stack.begin(), stack.end(),
                              [](const auto& vc) {
                                return std::dynamic_pointer_cast<KWLRealNameAuthPhotoStepViewController>(vc) != nullptr;
                              }),
                1)
          << "step two pushed once";
    }
    EXPECT_TRUE(step->deleteButton().isHidden());
    step->selectedImage(ui::Image::fromRGBA(1, 1, red.data()));
    EXPECT_FALSE(step->waterMark().isHidden());
    // Deleting hides the watermark and the button turns off again. The photo is then chosen a
    // second time, because the tap at the end of the loop needs an enabled button.
    if (n == 2) {  // delete empties the slot again
      step->deleteAction();
      EXPECT_TRUE(step->waterMark().isHidden());
      EXPECT_FALSE(step->nextButton().isEnabled());
      EXPECT_EQ(step->pictureButton().backgroundImageForState(ui::ControlStates::Normal)->name(), "authen_add");
      step->selectedImage(ui::Image::fromRGBA(1, 1, red.data()));
    }
    // At step 4 this tap starts the upload. No reply is routed for updateCertificate yet, so the
    // first upload fails.
    step->nextButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  }
  // After the loop, step still points at the fourth screen, whose button carries the submit title.
  EXPECT_EQ(step->nextButton().currentTitle(), "提交");

  // A refused upload keeps the user on the last step with the form intact.
  EXPECT_FALSE(step->nextButton().isUserInteractionEnabled());  // while the upload runs
  // The upload switches off user interaction, not the enabled state, so its end is seen by
  // interaction coming back.
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return step->nextButton().isUserInteractionEnabled();
  }));
  EXPECT_TRUE(step->activityIndicator().isHidden());
  // The user is told about the failure, stays on step four, and commitSuccess has not been called.
  EXPECT_TRUE(ui::TopBarMessage::current(*step->view()));
  EXPECT_EQ(nav->viewControllers().back(), step);
  EXPECT_EQ(committed, 0);
  // Copies the first upload, so the later one cannot affect these checks.
  const auto upload = server.requestsTo("/api/v4/updateCertificate").at(0);
  EXPECT_EQ(upload.part("realname")->content, "李雷");
  EXPECT_EQ(upload.part("credential_type")->content, "passport");
  EXPECT_EQ(upload.part("credential_identifier")->content, "G1234567");
  EXPECT_TRUE(upload.part("session_key"));
  // Each photo goes into a part of its own under the same file name, so the part name alone tells
  // front, back and handheld apart.
  for (const char* name : {"credential_front_file", "credential_back_file", "credential_handhold_file"}) {
    const auto* part = upload.part(name);
    ASSERT_TRUE(part) << name;
    EXPECT_EQ(part->filename, "image.jpeg");
    EXPECT_EQ(part->contentType, "image/jpeg");
    // FF D8 FF opens a JPEG stream; the images were made from raw RGBA, so the form must have
    // encoded them. The explicit length of 3 sets the number of bytes compared.
    EXPECT_EQ(part->content.substr(0, 3), std::string("\xFF\xD8\xFF", 3)) << name;
  }

  // The second tap succeeds without retyping or choosing a photo again, so the failed upload must
  // have kept the form's data.
  server.route("/api/v4/updateCertificate",
               FakeReply::json(R"({"data": {"certificate": {"status": "waiting", "realname": "李雷"}}})"));
  step->nextButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return committed == 1;
  }));
  EXPECT_EQ(nav->viewControllers().back(), root);
}

TEST_F(RealNameScreenTest, StatusScreenShowsTheSubmissionReadOnly) {
  struct Row {
    const char* status;
    ui::Color strip;
  };
  // Both rows carry the same description, so only the strip's colour may depend on the status; the
  // label has to repeat the server's text.
  for (const auto& row : {Row{"waiting", ui::Color::rgb255(183, 183, 183)}, Row{"approved", ui::Color::rgb255(182, 243, 175)}}) {
    auto certificate = KWLBaseModel::objectWithKeyValues<KWLRealNameCertificate>(
        Value{{"status", row.status}, {"status_description", "提交成功，正在审核"}, {"realname", "韩梅梅"},
              {"credential_identifier", "E7654321"}, {"credential_type_description", "护照"}});
    // The view model gets a certificate but no type list, so the type label must come from the
    // certificate's own description and not from a lookup.
    auto screen = show(std::make_shared<KWLRealNameStatusViewController>(
        std::make_shared<KWLRealNameViewModel>(certificate, nullptr, nullptr)));
    EXPECT_EQ(screen->statusView().backgroundColor(), row.strip) << row.status;
    EXPECT_EQ(screen->statusLabel().text(), "提交成功，正在审核");
    EXPECT_EQ(screen->inputView().nameTextField().text(), "韩梅梅");
    EXPECT_EQ(screen->inputView().IDTextField().text(), "E7654321");
    EXPECT_EQ(screen->inputView().IDTypeLabel().text(), "护照");
    EXPECT_EQ(screen->inputView().IDTypeLabel().textColor(), ui::Color::rgb255(64, 64, 64));
    // Read-only means that fields, type row and photo button ignore touches, while the next button
    // and the step bar are hidden altogether.
    EXPECT_FALSE(screen->inputView().nameTextField().isUserInteractionEnabled());
    EXPECT_FALSE(screen->inputView().certificateTypeContainer().isUserInteractionEnabled());
    EXPECT_FALSE(screen->pictureButton().isUserInteractionEnabled());
    EXPECT_TRUE(screen->nextButton().isHidden());
    EXPECT_TRUE(screen->stepView().isHidden());
    // No photo URL: the placeholder and no watermark.
    EXPECT_EQ(screen->referenceImageView().image()->name(), "photo_cell_cover_placeholder");
    EXPECT_TRUE(screen->refWaterMark().isHidden());
  }
}

TEST_F(RealNameScreenTest, BroadcastPrerequisitesNameTheLastFailingCheck) {
  auto user = std::make_shared<KWLUser>();
  // With a default avatar the avatar check fails whenever the server enables it, which the second
  // and third rows use.
  user->setIsDefaultAvatar(true);
  KWLUtility::setCurrentUser(user);
  struct Row {
    Value data;
    bool may;
    std::optional<std::string> message, detail;
    std::int64_t code;
  };
  const std::string before = "开播前，请进行以下操作";
  // A lone avatar failure has its own message and code 2. With the real name also missing, the
  // message turns general, the detail lists only the real name and the code is 5. In the fourth
  // row the approved certificate drops out, video and Alipay are listed, and the code is 1, that
  // of the last one. A null certificate_enable counts as off and an enable value of 1 as on.
  const Row rows[] = {
      {Value::object(), true, std::nullopt, std::nullopt, 0},
      {Value{{"avatar_setting_enable", true}}, false, "请设置您的头像", std::nullopt, 2},
      {Value{{"avatar_setting_enable", true}, {"certificate_enable", true}}, false, before, "\n - 实名认证", 5},
      {Value{{"video_certificate_enable", 1}, {"alipay_binding_enable", true}, {"alipay_username", nullptr},
             {"certificate_enable", true}, {"certificate", {{"status", "approved"}}}},
       false, before, "\n - 视频认证\n - 支付宝绑定", 1},
      {Value{{"alipay_binding_enable", true}, {"alipay_username", "a"}, {"certificate_enable", nullptr}}, true,
       std::nullopt, std::nullopt, 0},
  };
  for (const auto& row : rows) {
    auto model = KWLBaseModel::objectWithKeyValues<KWLAccAuthenticationModel>(row.data);
    int calls = 0;
    kwl_canBroadcastHandle(*model, [&](bool may, auto message, auto detail, std::int64_t code) {
      ++calls;
      EXPECT_EQ(may, row.may) << row.data.dump();
      EXPECT_EQ(message, row.message) << row.data.dump();
      EXPECT_EQ(detail, row.detail) << row.data.dump();
      EXPECT_EQ(code, row.code) << row.data.dump();
    });
    // Checked without pumping events: the handler has to be called exactly once, before the
    // function returns.
    EXPECT_EQ(calls, 1);
  }
  // A failed real-name check has its own text, but a failed video check reads the same as none at
  // all. A phone entry with a null line number counts as unbound, even though its calling code is
  // set.
  auto failed = KWLBaseModel::objectWithKeyValues<KWLAccAuthenticationModel>(
      Value{{"certificate", {{"status", "failed"}}}, {"phonenumber", {{"calling_code", "86"}, {"line_number", nullptr}}},
            {"video_certificate", {{"status", "failed"}}}});
  EXPECT_EQ(kwl_authRealNameDisplayStr(*failed), "认证失败");
  EXPECT_EQ(kwl_authVideoDisplayStr(*failed), "未认证");
  EXPECT_EQ(kwl_authPhoneNumberDisplayStr(*failed), "未绑定");
  EXPECT_EQ(kwl_colorWithAuthStatus(failed->isAuthRealName()), KWLConfig::defaultRedColor());
}

}  // namespace
}  // namespace kwltest
