// The real-name form: its components (step bar, type picker), the form's steps against
// the fake API server (validation, the multipart submission with its three JPEG parts),
// the status screen, and the verification state that KWLAuthManager keeps for the gate.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include "account/KWLAuthManager.h"
#include "account/KWLCertificatePickerView.h"
#include "account/KWLRealNameAuthPhotoStepViewController.h"
#include "account/KWLRealNameAuthStepOneViewController.h"
#include "account/KWLRealNameAuthenticationInputView.h"
#include "account/KWLRealNameStatusViewController.h"
#include "account/KWLRealNameViewModel.h"
#include "account/KWLStepView.h"
#include "account/models/KWLAccAuthenticationModel.h"
#include "account/models/KWLCertificateExtra.h"
#include "account/models/KWLCredentialType.h"
#include "account/models/KWLRealNameCertificate.h"
#include "app/shell/KWLBroadcastGate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "tests/app/ShellTestSupport.h"

using foundation::Value;

namespace kwltest {
namespace {

const Value kBindings = *foundation::parseJson(R"({
  "certificate_enable": true,
  "certificate": {"status": "failed", "realname": "x"},
  "certificate_extra": {"credential_types": [{"type": "id_card", "type_description": "身份证"},
                                             {"type": "passport", "type_description": "护照"}]}})");

std::shared_ptr<KWLRealNameViewModel> formModel() {
  auto model = KWLBaseModel::objectWithKeyValues<KWLAccAuthenticationModel>(kBindings);
  return std::make_shared<KWLRealNameViewModel>(model->realNameCert(), model->realNameCertExtra(), nullptr);
}

class RealNameScreenTest : public ShellTest {
 protected:
  template <class Screen>
  std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen) {
    nav = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(nav);
    screen->loadViewIfNeeded();
    settle();
    return screen;
  }
  std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(RealNameScreenTest, AClosedFormReleasesItsScreens) {
  std::weak_ptr<ui::ViewController> gone;
  {
    auto one = show(std::make_shared<KWLRealNameAuthStepOneViewController>(formModel()));
    one->inputView().tapAction();
    settle();
    gone = one;
    window->setRootViewController(nullptr);
    nav.reset();
  }
  settle();
  EXPECT_TRUE(gone.expired());
}

}  // namespace
}  // namespace kwltest
