// The video certificate: its models, the recorder's button and texts on the manual clock,
// a real MP4 from the synthetic camera and microphone checked with ffprobe, the multipart
// upload against the fake API server, and the screen's states.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/foundation/Json.h"

#include "account/KWLAccAuthenticationController.h"
#include "account/KWLVideoCertController.h"
#include "account/KWLVideoCertView.h"
#include "account/KWLVideoCertViewModel.h"
#include "app/core/KWLUtility.h"
#include "models/account/KWLAccAuthenticationModel.h"
#include "models/account/KWLVideoCertificate.h"
#include "models/account/KWLVideoCertificateExtra.h"
#include "models/account/KWLVideoTips.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/DataRoot.h"
#include "platform/rx/Error.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "room/KWLLiveTopInfoView.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/TestEnvironment.h"

using foundation::Value;

namespace kwltest {
namespace {

std::shared_ptr<KWLVideoCertificateExtra> extra(double min, double max) {
  return KWLBaseModel::objectWithKeyValues<KWLVideoCertificateExtra>(
      Value{{"tips", "请读出下面的文字"},
            {"tips_color", "FFCC00"},
            {"n_seconds_min", min},
            {"n_seconds_max", max},
            {"tips_with_time_duration", {{{"body", "第一句"}, {"n_seconds", 2}}, {{"body", "第二句"}, {"n_seconds", 2}}}}});
}

std::shared_ptr<KWLVideoCertificate> certificate(const char* status) {
  return KWLBaseModel::objectWithKeyValues<KWLVideoCertificate>(Value{{"status", status}});
}

// The texts of the tags the top strip shows.
std::vector<std::string> stripTags(ui::View& strip) {
  std::vector<std::string> texts;
  for (const auto& v : strip.subviews()) {
    if (auto tag = std::dynamic_pointer_cast<KWLLiveTopInfoViewLabel>(v)) texts.push_back(tag->text());
  }
  return texts;
}

class VideoCertificateTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    storeSession();
    KWLUtility::setCurrentUser(KWLBaseModel::objectWithKeyValues<KWLUser>(Value{{"id", 42}, {"name", "tester"}}));
  }
  std::shared_ptr<KWLVideoCertViewModel> recorder(std::shared_ptr<KWLVideoCertificateExtra> e, const char* status) {
    auto vm = std::make_shared<KWLVideoCertViewModel>(std::move(e));
    offers = 0;
    offerSub = vm->offerUpload.signal().subscribe([this](const std::shared_ptr<const std::string>&) { ++offers; });
    vm->setupWithVideoCert(
        certificate(status), [this] { ++begun; }, [this] { ++succeeded; }, [this](const rx::Error&) { ++failed; });
    return vm;
  }
  void tick(int seconds) {
    for (int i = 0; i < seconds; ++i) advanceSeconds(1);
    drainMainQueue();
  }
  int offers = 0, begun = 0, succeeded = 0, failed = 0;
  rx::DisposablePtr offerSub;
};

TEST_F(VideoCertificateTest, ModelsReadStatesTipsAndTheFileName) {
  const std::pair<Value, std::int64_t> rows[] = {{{{"status", "unapproved"}}, 0}, {{{"status", "waiting"}}, 1},
                                                 {{{"status", "approved"}}, 2},   {{{"status", "failed"}}, 3},
                                                 {{{"status", "done"}}, 0},       {Value::object(), 0},
                                                 {{{"status", 2}}, 0}};
  for (const auto& [json, status] : rows) {
    auto model = KWLBaseModel::objectWithKeyValues<KWLAccAuthenticationModel>(Value{{"video_certificate", json}});
    ASSERT_TRUE(model && model->videoCert()) << json.dump();
    EXPECT_EQ(model->videoCert()->videoStatus(), status) << json.dump();
  }
  auto model = KWLBaseModel::objectWithKeyValues<KWLAccAuthenticationModel>(
      Value{{"video_certificate_extra", {{"tips", "x"}, {"n_seconds_min", 5}, {"n_seconds_max", "bad"}}}});
  ASSERT_TRUE(model->videoCertExtra());
  EXPECT_FALSE(model->videoCertExtra()->tipsArray());
  EXPECT_EQ(model->videoCertExtra()->minRecTimeDur(), std::optional<double>(5));
  EXPECT_FALSE(model->videoCertExtra()->maxRecTimeDur());
  KWLVideoCertViewModel vm(nullptr);
  EXPECT_EQ(vm.videoFileName(), "videoCertificate-42.mp4");
  EXPECT_EQ(vm.videoFilePath(), foundation::DataRoot::shared().documents() + "/videoCertificate-42.mp4");
}

// Minimum 10 s and maximum 30 s: the button counts down to the minimum, then offers to stop;
// at 30 s the recording ends by itself.
TEST_F(VideoCertificateTest, ButtonCountsDownToTheMinimumAndStopsAtTheMaximum) {
  struct Row {
    const char* status;
    const char* title;
    bool enabled;
  };
  const Row states[] = {{"unapproved", "现在开始", true},
                        {"failed", "现在开始", true},
                        {"waiting", "审核中，暂不能上传", false},
                        {"approved", "已通过，无需上传", false}};
  for (const auto& row : states) {
    auto vm = recorder(extra(10, 30), row.status);
    EXPECT_EQ(vm->recordBtnDisplayStr.get(), row.title) << row.status;
    EXPECT_EQ(vm->recordBtnEnable.get(), row.enabled) << row.status;
  }
  auto vm = recorder(extra(10, 30), "unapproved");
  EXPECT_EQ(vm->topInfoStr.get(), std::optional<std::string>("请仔细阅读以下文字"));
  int timeUps = 0;
  std::optional<std::string> infoAtTimeUp;
  vm->startRecordOrUploadVideoTimeUp([&] {
    ++timeUps;
    infoAtTimeUp = vm->topInfoStr.get();
  });
  EXPECT_TRUE(vm->isRecording());
  EXPECT_EQ(vm->topInfoStr.get(), std::optional<std::string>("正在录制"));
  tick(1);
  EXPECT_EQ(vm->recordBtnDisplayStr.get(), "至少录制（9s）");
  EXPECT_FALSE(vm->recordBtnEnable.get());
  vm->startRecordOrUploadVideoTimeUp(nullptr);  // below the minimum: nothing
  EXPECT_TRUE(vm->isRecording());
  tick(8);
  EXPECT_EQ(vm->recordBtnDisplayStr.get(), "至少录制（1s）");
  tick(1);
  EXPECT_EQ(vm->recordBtnDisplayStr.get(), "可提交");
  EXPECT_TRUE(vm->recordBtnEnable.get());
  tick(20);
  EXPECT_EQ(timeUps, 1);
  EXPECT_FALSE(vm->isRecording());
  EXPECT_EQ(infoAtTimeUp, std::optional<std::string>("录制完成"));

  // Minimum equal to maximum: "可提交" only at the last tick, which also stops.
  auto same = recorder(extra(3, 3), "unapproved");
  same->startRecordOrUploadVideoTimeUp([&] { ++timeUps; });
  tick(2);
  EXPECT_EQ(same->recordBtnDisplayStr.get(), "至少录制（1s）");
  tick(1);
  EXPECT_EQ(timeUps, 2);
  EXPECT_FALSE(same->isRecording());
}

TEST_F(VideoCertificateTest, RecordsAnMp4AndUploadsIt) {
  if (!std::filesystem::exists("/usr/bin/ffprobe")) KWL_SKIP_WITHOUT_PEER("ffprobe is not installed");
  auto vm = recorder(extra(1, 30), "unapproved");
  vm->startRecordOrUploadVideoTimeUp(nullptr);
  // The synthetic camera and microphone deliver in real time.
  ASSERT_TRUE(pumpUntil([&] { return vm->appendedVideoFrames() >= 45 && vm->appendedAudioBuffers() >= 60; },
                        std::chrono::seconds(30)));
  tick(1);
  ASSERT_TRUE(vm->readyToUpload());
  vm->startRecordOrUploadVideoTimeUp(nullptr);  // "可提交": stop
  ASSERT_TRUE(pumpUntil([&] { return offers == 1; }, std::chrono::seconds(30)));
  ASSERT_TRUE(vm->videoData());
  EXPECT_FALSE(std::filesystem::exists(vm->videoFilePath() + ".part"));

  auto probe = ffprobe(vm->videoFilePath());
  ASSERT_TRUE(probe);
  const auto* video = probe->stream("video");
  const auto* audio = probe->stream("audio");
  ASSERT_TRUE(video && audio);
  EXPECT_EQ(video->codecName, "h264");
  EXPECT_EQ(video->profile, "Main");
  EXPECT_EQ(video->width, 640);
  EXPECT_EQ(video->height, 480);
  EXPECT_EQ(audio->codecName, "aac");
  EXPECT_EQ(audio->sampleRate, 44100);
  EXPECT_EQ(audio->channels, 1);
  EXPECT_GT(probe->duration, 1.0);
  int exitCode = -1;
  const std::string details = runCommand(
      "ffprobe -v error -select_streams v:0 -show_entries stream=level:stream_side_data=rotation -of default=nw=1 '" +
          vm->videoFilePath() + "'",
      &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(details.find("level=41"), std::string::npos) << details;
  EXPECT_NE(details.find("rotation=-90"), std::string::npos) << details;
  EXPECT_EQ(ffmpegDecodeErrors(vm->videoFilePath(), &exitCode), "");

  // A refused upload keeps the file and offers it again on the next tap.
  server.route("/api/v4/updateVideoCertificate", FakeReply::json(R"({"meta": {"error_message": "busy"}})", 503));
  vm->uploadVideoCert();
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(vm->topInfoStr.get(), std::optional<std::string>("开始上传视频认证，请勿操作"));
  ASSERT_TRUE(pumpUntil([&] { return failed == 1; }));
  EXPECT_EQ(vm->topInfoStr.get(), std::optional<std::string>("认证文件上传失败"));
  EXPECT_EQ(vm->recordBtnDisplayStr.get(), "现在开始");
  EXPECT_TRUE(vm->recordBtnEnable.get());
  EXPECT_TRUE(std::filesystem::exists(vm->videoFilePath()));
  vm->startRecordOrUploadVideoTimeUp(nullptr);
  EXPECT_EQ(offers, 2);

  server.route("/api/v4/updateVideoCertificate", FakeReply::json(R"({"data": {}})"));
  vm->uploadVideoCert();
  ASSERT_TRUE(pumpUntil([&] { return succeeded == 1; }));
  const auto upload = server.requestsTo("/api/v4/updateVideoCertificate").back();
  const auto* part = upload.part("file");
  ASSERT_TRUE(part);
  EXPECT_EQ(part->filename, "videoCertificate-42.mp4");
  EXPECT_EQ(part->contentType, "video/mpeg");
  EXPECT_EQ(part->content, *vm->videoData());
  EXPECT_TRUE(upload.part("session_key"));
  EXPECT_FALSE(std::filesystem::exists(vm->videoFilePath()));
  EXPECT_EQ(vm->topInfoStr.get(), std::optional<std::string>("认证文件上传成功"));
}

TEST_F(VideoCertificateTest, LeftoverFilesAndLeavingFollowTheMinimum) {
  const std::string path = foundation::DataRoot::shared().documents() + "/videoCertificate-42.mp4";
  std::filesystem::create_directories(foundation::DataRoot::shared().documents());
  {
    // A file from an earlier visit is offered at once, even while the certificate is in review.
    std::ofstream(path) << "earlier";
    auto vm = recorder(extra(10, 30), "waiting");
    EXPECT_EQ(offers, 1);
    EXPECT_TRUE(vm->readyToUpload());
    // "重新录制" deletes it; in review nothing new may be recorded (it would put the
    // certificate back to waiting), so the button keeps saying why.
    vm->recordAgain();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(vm->readyToUpload());
    EXPECT_EQ(vm->recordBtnDisplayStr.get(), "审核中，暂不能上传");
    EXPECT_FALSE(vm->recordBtnEnable.get());
  }
  {
    // A refused certificate records again.
    std::ofstream(path) << "earlier";
    auto vm = recorder(extra(10, 30), "failed");
    vm->recordAgain();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(vm->recordBtnDisplayStr.get(), "现在开始");
    EXPECT_TRUE(vm->recordBtnEnable.get());
  }
  // Leaving below the minimum leaves no file behind, once the recording's file was made by
  // its first frame. The model's end runs on whichever thread lets it go last: the main
  // thread, or the capture queue that is writing a frame just then (often, once frames are
  // written), after the main queue has drained. The files are gone once that end has run.
  // The second row makes another thread the last holder for certain.
  for (const bool otherThreadLast : {false, true}) {
    SCOPED_TRACE(otherThreadLast ? "another thread lets the model go last" : "the test lets the model go");
    std::promise<void> letGo;
    std::thread holder;
    {
      auto vm = recorder(extra(10, 30), "unapproved");
      vm->startRecordOrUploadVideoTimeUp(nullptr);
      ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(path + ".part"); }, std::chrono::seconds(30)));
      tick(2);
      if (otherThreadLast) {
        holder = std::thread([keep = vm, go = letGo.get_future()]() mutable {
          go.wait();
          keep.reset();
        });
      }
    }
    drainMainQueue();
    letGo.set_value();
    EXPECT_TRUE(pumpUntil(
        [&] { return !std::filesystem::exists(path) && !std::filesystem::exists(path + ".part"); },
        std::chrono::seconds(10)));
    if (holder.joinable()) holder.join();
  }
}

TEST_F(VideoCertificateTest, ScreenShowsTheTextsAndAsksBeforeLeavingARecording) {
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  settle();
  auto screen = std::make_shared<KWLVideoCertController>();
  screen->setVideoCertExtra(extra(10, 30));
  screen->setVideoCert(certificate("unapproved"));
  root->presentViewController(screen, false);
  settle();
  EXPECT_EQ(screen->title(), "视频认证");
  auto& view = screen->certView();
  EXPECT_EQ(view.questionLabel().text(), "第一句");
  {
    // The text to read: centred, 20-point lines, in the certificate's colour.
    ASSERT_TRUE(view.questionLabel().hasAttributedText());
    const auto a = view.questionLabel().attributedText().attributesAt(0);
    ASSERT_TRUE(a.paragraphStyle);
    EXPECT_EQ(a.paragraphStyle->alignment, ui::TextAlignment::Center);
    EXPECT_EQ(a.paragraphStyle->minimumLineHeight, 20);
    EXPECT_EQ(a.paragraphStyle->maximumLineHeight, 20);
    EXPECT_EQ(a.foregroundColor, ui::Color::rgb255(0xFF, 0xCC, 0x00));
  }
  EXPECT_EQ(view.recordBtn().currentTitle(), "现在开始");
  EXPECT_EQ(view.topInfoText(), "请仔细阅读以下文字");
  // The status strip is the rooms' rotating strip: its tag with the text fades in.
  ASSERT_TRUE(dynamic_cast<KWLLiveTopInfoView*>(&view.topInfoView()));
  EXPECT_EQ(stripTags(view.topInfoView()), (std::vector<std::string>{"请仔细阅读以下文字"}));

  view.recordBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  EXPECT_TRUE(screen->viewModel()->isRecording());
  EXPECT_EQ(view.questionLabel().text(), "第二句");
  EXPECT_EQ(view.questionLabel().attributedText().attributesAt(0).paragraphStyle->maximumLineHeight, 20);
  EXPECT_FALSE(view.recordBtn().isUserInteractionEnabled());
  EXPECT_EQ(stripTags(view.topInfoView()), (std::vector<std::string>{"正在录制"})) << "the strip restarted with the new text";

  // The camera's picture shows behind the texts (the synthetic camera runs in real time).
  ASSERT_TRUE(pumpUntil([&] { return view.previewView().image() != nullptr; }, std::chrono::seconds(20)));
  ui::Renderer renderer(2);
  window->layoutIfNeeded();
  renderer.render(*window);
  const std::string png = dataRoot().path() + "/video_certificate.png";
  ASSERT_TRUE(renderer.writePng(png).ok());
  EXPECT_GT(std::filesystem::file_size(png), 2000u);
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/video_certificate.png").ok());
  }

  view.closeButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  auto alert = ui::Application::shared().topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "正在录制，确认退出？");
  ASSERT_TRUE(alert->tapButtonWithTitle("取消"));
  settle();
  EXPECT_TRUE(screen->viewModel()->isRecording());
  EXPECT_EQ(root->presentedViewController(), screen.get());
  view.closeButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  alert = ui::Application::shared().topAlert();
  ASSERT_TRUE(alert && alert->tapButtonWithTitle("确认"));
  settle();
  EXPECT_FALSE(root->presentedViewController());
}

}  // namespace
}  // namespace kwltest
