// The address book as a folder of vCards and its upload: the reader's handling of folded,
// quoted-printable, grouped and broken cards; the contact models (last number wins, a
// nameless contact is named by its number, surnames sort by their pinyin initial); the
// upload records placed with libphonenumber; and when an upload is sent (permission, the
// three-day stamp, nothing placeable).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AddressBook.h"
#include "platform/services/FakePermissionCenter.h"
#include "platform/services/VCardReader.h"
#include "platform/ui/Device.h"
#include "profile/KWLContactsManager.h"
#include "profile/contacts/KWLContactsTableView.h"
#include "profile/contacts/KWLPrivateTableViewCell.h"
#include "platform/foundation/IndexedCollation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

using services::VCardReader;

TEST(VCardReaderTest, ReadsNamesNumbersAndMailsAndSkipsWhatIsBroken) {
  const std::string text =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\n  Smith\r\nN:Smith;Anna;;;\r\nTEL;TYPE=CELL:+86 138-0013-8000\r\n"
      "item1.TEL:(010) 1234\r\nEMAIL:a@example.com\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E7=8E=8B;=E5=B0=8F=\n=E6=98=8E\n"
      "TEL:13900000062\nEND:VCARD\n"
      "garbage line without colon\n"
      "BEGIN:VCARD\nFN:No end\nTEL:1\n"
      "BEGIN:VCARD\nFN:Escaped\\, name\nEND:VCARD\n";
  const auto people = VCardReader::parse(text);
  ASSERT_EQ(people.size(), 3u) << "a card without END is dropped when the next begins";
  EXPECT_EQ(people[0].formattedName, "Anna Smith");
  EXPECT_EQ(people[0].familyName, "Smith");
  EXPECT_EQ(people[0].givenName, "Anna");
  EXPECT_EQ(people[0].phones, (std::vector<std::string>{"+86 138-0013-8000", "(010) 1234"}));
  EXPECT_EQ(people[0].emails, (std::vector<std::string>{"a@example.com"}));
  EXPECT_EQ(people[1].familyName, "王");
  EXPECT_EQ(people[1].givenName, "小明");
  EXPECT_EQ(people[1].phones, (std::vector<std::string>{"13900000062"}));
  EXPECT_EQ(people[2].formattedName, "Escaped, name");

  EXPECT_TRUE(VCardReader::parse("").empty());
  EXPECT_TRUE(VCardReader::parse("END:VCARD\nTEL:1\n").empty());
  EXPECT_EQ(VCardReader::parse("BEGIN:VCARD\nEND:VCARD\n" + std::string("BEGIN:VCARD\nEND:VCARD\n"), 1).size(), 1u);
  EXPECT_EQ(VCardReader::parse("BEGIN:VCARD\nN:" + std::string(5000, 'x') + "\nEND:VCARD\n", 10, 100)[0].familyName.size(),
            100u);
}

class ContactsTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    signIn(42);
    folder = dataRoot().path() + "/contacts";
    std::filesystem::create_directories(folder);
    manager().setFolder(folder);
    permissions = std::make_shared<services::FakePermissionCenter>(services::PermissionStatus::Authorized);
    services::PermissionCenter::setShared(permissions);
    ui::Device::current().setRegionCode("CN");
    foundation::UserDefaults::standard().remove(kContactsDataKey);
    api.route("/api/v4/uploadContacts", FakeReply::json(R"({"meta": {}, "data": {}})"));
  }
  void TearDown() override {
    services::PermissionCenter::resetShared();
    RoomTest::TearDown();
  }
  static KWLContactsManager& manager() { return KWLContactsManager::sharedInstance(); }
  void card(const std::string& file, const std::string& body) {
    ASSERT_TRUE(foundation::writeFileAtomically(folder + "/" + file, "BEGIN:VCARD\nVERSION:3.0\n" + body + "END:VCARD\n").ok());
  }
  // Runs an upload to its end; whether it sent.
  bool upload() {
    std::optional<bool> sent;
    manager().uploadContacts([&](bool s) { sent = s; });
    EXPECT_TRUE(pumpUntil([&] { return sent.has_value(); }));
    return sent.value_or(false);
  }
  foundation::Value sentContacts() {
    const auto requests = api.requestsTo("/api/v4/uploadContacts");
    if (requests.empty()) return nullptr;
    return foundation::parseJson(requests.back().body).value_or(foundation::Value())["contacts"];
  }

  std::string folder;
  std::shared_ptr<services::FakePermissionCenter> permissions;
};

TEST_F(ContactsTest, ModelsRecordsAndOneUploadWithinThreeDays) {
  card("1.vcf", "N:王;小明;;;\nTEL:138 0013 8000\nTEL:+86 (139) 0000-0062\nEMAIL:x@example.com\n");
  card("2.vcf", "N:Smith;Anna;;;\nFN:Anna Smith\nTEL:+1 415-555-0100\n");
  card("3.vcf", "TEL:+86 139 0000 0062\n");
  card("4.vcf", "FN:Nobody\n");
  card("5.vcf", "FN:Unplaceable\nTEL:+999 12345\n");
  manager().obtainContacts();
  const auto contacts = manager().contactsArray();
  ASSERT_TRUE(contacts);
  ASSERT_EQ(contacts->size(), 4u) << "a contact without a number is left out";
  const auto& wang = (*contacts)[0];
  EXPECT_EQ(wang.tel, "+8613900000062") << "the last number wins";
  EXPECT_EQ(wang.firstName, "王");
  EXPECT_EQ(wang.lastName, "w");
  EXPECT_EQ(wang.name, "小明 王");
  EXPECT_EQ(wang.email, "x@example.com");
  EXPECT_EQ((*contacts)[1].firstName, "Smith");
  EXPECT_EQ((*contacts)[1].lastName, "Smith");
  EXPECT_EQ((*contacts)[2].name, "+8613900000062") << "named by its number";

  ASSERT_TRUE(upload());
  const auto sent = sentContacts();
  ASSERT_TRUE(sent.is_array());
  ASSERT_EQ(sent.size(), 3u) << "the unplaceable number is left out, the duplicate kept";
  EXPECT_EQ(sent[0], (foundation::Value{{"calling_code", "86"}, {"line_number", "13900000062"}, {"contact_name", "小明 王"}}));
  EXPECT_EQ(sent[1]["calling_code"], "1");
  EXPECT_EQ(sent[1]["line_number"], "4155550100");
  EXPECT_EQ(sent[2]["contact_name"], "+8613900000062");

  // Within three days nothing more is sent; at three days it is.
  advanceSeconds(259199);
  EXPECT_FALSE(upload());
  advanceSeconds(1);
  EXPECT_TRUE(upload());
  EXPECT_EQ(api.requestsTo("/api/v4/uploadContacts").size(), 2u);
}

TEST_F(ContactsTest, NothingIsSentWithoutPermissionOrWithoutAPlaceableNumber) {
  card("1.vcf", "FN:Unplaceable\nTEL:+999 12345\n");
  EXPECT_FALSE(upload()) << "no number can be placed";
  card("2.vcf", "FN:Fine\nTEL:13800138000\n");
  foundation::UserDefaults::standard().remove(kContactsDataKey);
  permissions->setStatus(services::PermissionKind::AddressBook, services::PermissionStatus::Denied);
  EXPECT_FALSE(upload());
  permissions->setStatus(services::PermissionKind::AddressBook, services::PermissionStatus::NotDetermined);
  permissions->setRequestAnswer(services::PermissionStatus::Authorized);
  EXPECT_FALSE(upload()) << "asking sends nothing in that run";
  EXPECT_TRUE(api.requestsTo("/api/v4/uploadContacts").empty());
  EXPECT_TRUE(upload()) << "the next run, with the grant, sends";
}

TEST(IndexedCollationTest, SectionsAndPrefixesIgnoreCaseAndAccents) {
  using foundation::IndexedCollation;
  const auto title = [](const char* name) { return IndexedCollation::sectionTitles()[IndexedCollation::sectionForString(name)]; };
  EXPECT_EQ(title("王"), "W");
  EXPECT_EQ(title("Émile"), "E");
  EXPECT_EQ(title("smith"), "S");
  EXPECT_EQ(title("123"), "#");
  EXPECT_EQ(title(""), "#");
  EXPECT_LT(IndexedCollation::compare("apple", "Banana"), 0);
  EXPECT_TRUE(IndexedCollation::hasPrefix("Émile Zola", "em"));
  EXPECT_TRUE(IndexedCollation::hasPrefix("EMMA", "eM"));
  EXPECT_FALSE(IndexedCollation::hasPrefix("Lemma", "em")) << "only at the beginning";
  EXPECT_FALSE(IndexedCollation::hasPrefix("Em", "Emma")) << "longer than the name";
  EXPECT_FALSE(IndexedCollation::hasPrefix("Emma", ""));
}

TEST_F(ContactsTest, TheContactsListGroupsSearchesSelectsAndUploadsOnceInThreeDays) {
  card("1.vcf", "N:王;小明;;;\nTEL:13900000062\n");
  card("2.vcf", "N:Smith;Anna;;;\nFN:Anna Smith\nTEL:+1 415-555-0100\n");
  card("3.vcf", "FN:Émile\nN:;Émile;;;\nTEL:13800138000\n");
  card("4.vcf", "FN:Emma\nN:;Emma;;;\nTEL:13700000000\n");
  std::vector<bool> uploads;
  auto list = KWLContactsTableView::make({0, 0, 375, 667});
  list->uploadFinished = [&](bool sent) { uploads.push_back(sent); };
  window->addSubview(list);
  EXPECT_FALSE(list->backView().isHidden());
  EXPECT_EQ(list->backLabel().text(), "正在加载你的通讯录");
  list->showContacts();
  ASSERT_TRUE(pumpUntil([&] { return !uploads.empty(); }));
  EXPECT_TRUE(list->backView().isHidden());
  ASSERT_TRUE(list->listContent());
  const auto titles = foundation::IndexedCollation::sectionTitles();
  const auto namesIn = [&](const std::string& title) {
    std::vector<std::string> names;
    const auto at = std::find(titles.begin(), titles.end(), title) - titles.begin();
    for (const auto& c : (*list->listContent())[static_cast<std::size_t>(at)]) names.push_back(c.name.value_or(""));
    return names;
  };
  EXPECT_EQ(namesIn("W"), (std::vector<std::string>{"小明 王"})) << "a Chinese surname under its pinyin initial";
  EXPECT_EQ(namesIn("S"), (std::vector<std::string>{"Anna Smith"}));
  EXPECT_EQ(namesIn("E"), (std::vector<std::string>{"Émile", "Emma"}));
  EXPECT_TRUE(uploads[0]);
  ASSERT_EQ(api.requestsTo("/api/v4/uploadContacts").size(), 1u);

  // Select Anna, then search "em": Anna first although she does not match, then both E names.
  const auto sIndex = std::find(titles.begin(), titles.end(), "S") - titles.begin();
  list->selectRow({static_cast<long>(sIndex), 0});
  list->searchContacts("em");
  ASSERT_EQ(list->searchListContent().size(), 3u);
  EXPECT_EQ(list->searchListContent()[0].name, "Anna Smith");
  window->layoutIfNeeded();
  auto cell = std::dynamic_pointer_cast<KWLPrivateTableViewCell>(list->cellForRow({0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_FALSE(cell->addImageView().isHidden()) << "the selected mark shows";
  EXPECT_EQ(list->getSelectedNumbers().size(), 1u);
  list->selectRow({0, 0});
  EXPECT_TRUE(list->selectedPhoneNumbers().empty()) << "deselected in search mode";
  list->searchContacts("");
  EXPECT_FALSE(list->isSearching());

  // A second list within three days sends nothing.
  uploads.clear();
  auto again = KWLContactsTableView::make({0, 0, 375, 667});
  again->uploadFinished = [&](bool sent) { uploads.push_back(sent); };
  again->showContacts();
  ASSERT_TRUE(pumpUntil([&] { return !uploads.empty(); }));
  EXPECT_FALSE(uploads[0]);
  EXPECT_EQ(api.requestsTo("/api/v4/uploadContacts").size(), 1u);

  permissions->setStatus(services::PermissionKind::AddressBook, services::PermissionStatus::Denied);
  auto denied = KWLContactsTableView::make({0, 0, 375, 667});
  denied->showContacts();
  EXPECT_NE(denied->backLabel().text().find("通讯录"), std::string::npos);
  EXPECT_FALSE(denied->backView().isHidden());
}

TEST(PrivateCellTest, ABlankNameShowsTheNumberAndTheMarkFlips) {
  KWLPrivateTableViewCell cell(ui::TableViewCellStyle::Subtitle, "c", true);
  KWLAddressModel contact;
  contact.name = "  ";
  contact.tel = "13800138000";
  contact.rowSelected = true;
  cell.setupPhoneCellWithAddress(contact);
  EXPECT_EQ(cell.userNameLabel().text(), "13800138000");
  EXPECT_FALSE(cell.addImageView().isHidden());
  cell.setSelectedState();
  cell.setSelectedState();
  EXPECT_FALSE(cell.addImageView().isHidden());
}

}  // namespace
}  // namespace kwltest
