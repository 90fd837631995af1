// What the messaging client makes of one received <message/> stanza: who dates it, which
// archive id it names (also when the message itself is dropped), and whose refusal it is.
#include <gtest/gtest.h>

#include <strophe.h>

#include <string>

#include "platform/services/XmppIncoming.h"

using namespace services;

namespace {

// The two dates lie apart so that a row shows which one was used: kNow is the clock value handed
// to the reader, about thirty days later than kStamp2026, and the forged stamps lie years after
// both.
constexpr std::int64_t kNow = 1800000000000;
constexpr std::int64_t kStamp2026 = 1797422400000;  // 2026-12-16T12:00:00Z
const char* const kRoom = "g7@conference.localhost";

struct Row {
  const char* name;
  std::string xml;
  XmppIncoming::Kind kind;
  // Compared for the Message kind alone; the other rows write 0 here, which is not checked.
  std::int64_t timestampMs;  // of a Message
  std::string archive, archiveId, queryId, refusedBy;
};

std::string live(const std::string& from, const std::string& type, const std::string& inner) {
  return "<message from='" + from + "' to='alice@localhost/kwl' type='" + type + "' id='m1'>" + inner + "</message>";
}

// The archive's delay stands beside the forwarded message, not inside it; a delay within inner is
// the member's own. from is free, so the same answer can be put in the mouth of another room, an
// occupant or a plain user.
std::string roomResult(const std::string& from, const std::string& inner) {
  return "<message from='" + from + "' to='alice@localhost/kwl'><result xmlns='urn:xmpp:mam:2' queryid='q1' id='A9'>"
         "<forwarded xmlns='urn:xmpp:forward:0'><delay xmlns='urn:xmpp:delay' stamp='2026-12-16T12:00:00Z'/>" +
         inner + "</forwarded></result></message>";
}

// Names the room in its from attribute although a member wrote it, so that attribute proves
// nothing. A date taken from here would match neither kNow nor kStamp2026.
const std::string kForgedDelay = "<delay xmlns='urn:xmpp:delay' from='g7@conference.localhost' stamp='2035-01-01T00:00:00Z'/>";
const std::string kRoomId = "<stanza-id xmlns='urn:xmpp:sid:0' by='g7@conference.localhost' id='R1'/>";

// Reads each row's stanza as the user "alice" of "localhost" (the server's account "kwl").
void expectRows(const std::vector<Row>& rows) {
  xmpp_initialize();
  xmpp_ctx_t* ctx = xmpp_ctx_new(nullptr, nullptr);
  const XmppReader reader{"localhost", "kwl", "alice"};
  for (const Row& row : rows) {
    xmpp_stanza_t* stanza = xmpp_stanza_new_from_string(ctx, row.xml.c_str());
    // Returns from this function on failure, so a row whose XML does not parse ends the run and
    // later rows are not read.
    ASSERT_NE(stanza, nullptr) << row.name;
    const XmppIncoming got = readXmppMessage(ctx, stanza, reader, kNow);
    // got is compared after the stanza is released, so it must own its strings rather than point
    // into the stanza.
    xmpp_stanza_release(stanza);
    EXPECT_EQ(got.kind, row.kind) << row.name;
    if (row.kind == XmppIncoming::Kind::Message) {
      EXPECT_EQ(got.message.timestampMs, row.timestampMs) << row.name;
    }
    EXPECT_EQ(got.archive, row.archive) << row.name;
    EXPECT_EQ(got.archiveId, row.archiveId) << row.name;
    EXPECT_EQ(got.queryId, row.queryId) << row.name;
    EXPECT_EQ(got.refusedBy, row.refusedBy) << row.name;
  }
  xmpp_ctx_free(ctx);
}

TEST(IncomingStanzaTest, TimesAndArchiveIdsComeFromTheServerAlone) {
  const std::string body = "<body>hi</body>";
  const std::string tooLong = "<body>" + std::string(17 * 1024, 'x') + "</body>";
  // The sender is an occupant of g7, so only g7's archive may vouch for this text. The g8 row
  // wraps the same text: its outer address is a room's, hence g8, A9 and q1 are still read, yet
  // the message is Ignored because g8 does not match the inner g7.
  const std::string memberText = "<message from='g7@conference.localhost/bob' type='groupchat' id='b1'>" + kForgedDelay +
                                 "<body>old?</body></message>";
  // A delay from localhost gives kStamp2026 when the outer sender is kwl@localhost but is passed
  // over for kNow when it is bob@localhost/x, since bob can write the same element. For errors the
  // outer from is reported whole, so the refusal of g7's occupant bob cannot pass for the room's.
  const std::vector<Row> rows = {
      {"a member's own stamp dates nothing", live(std::string(kRoom) + "/bob", "groupchat", kForgedDelay + body + kRoomId),
       XmppIncoming::Kind::Message, kNow, "g7", "R1", "", ""},
      {"a text too long is dropped, its archive id is still read",
       live(std::string(kRoom) + "/bob", "groupchat", tooLong + kRoomId), XmppIncoming::Kind::Ignored, 0, "g7", "R1", "",
       ""},
      {"an archive id claimed by another is not the room's",
       live(std::string(kRoom) + "/bob", "groupchat", body + "<stanza-id xmlns='urn:xmpp:sid:0' by='bob@localhost' id='X'/>"),
       XmppIncoming::Kind::Message, kNow, "", "", "", ""},
      {"a room's archive result is dated by the archive", roomResult(kRoom, memberText), XmppIncoming::Kind::Message,
       kStamp2026, "g7", "A9", "q1", ""},
      {"an archive result from a user is nobody's", roomResult("mallory@localhost", memberText),
       XmppIncoming::Kind::Ignored, 0, "", "", "", ""},
      {"a room answers for its own messages only",
       roomResult("g8@conference.localhost", memberText), XmppIncoming::Kind::Ignored, 0, "g8", "A9", "q1", ""},
      {"a user's stamp on a direct text dates nothing",
       live("bob@localhost/x", "chat", "<delay xmlns='urn:xmpp:delay' from='localhost' stamp='2035-01-01T00:00:00Z'/>" + body),
       XmppIncoming::Kind::Message, kNow, "", "", "", ""},
      {"the server's stamp on its own account's offline text dates it",
       live("kwl@localhost", "chat", body + "<delay xmlns='urn:xmpp:delay' from='localhost' stamp='2026-12-16T12:00:00Z'/>"),
       XmppIncoming::Kind::Message, kStamp2026, "", "", "", ""},
      {"the room's refusal names the room", live(kRoom, "error", "<error type='cancel'/>"), XmppIncoming::Kind::Refused, 0,
       "", "", "", kRoom},
      {"a member's forged refusal names the member", live("mallory@localhost/x", "error", "<error type='cancel'/>"),
       XmppIncoming::Kind::Refused, 0, "", "", "", "mallory@localhost/x"},
      {"an occupant's refusal names the occupant, not the room", live(std::string(kRoom) + "/bob", "error", "<error type='cancel'/>"),
       XmppIncoming::Kind::Refused, 0, "", "", "", std::string(kRoom) + "/bob"},
  };
  expectRows(rows);
}

// An archive's answer is read only from exactly the address a catch-up asks: the room's bare
// address or the user's own. Each forged form a member can write is nothing, and its archive
// id and query id are not read either.
TEST(IncomingStanzaTest, ArchiveAnswersCountOnlyFromTheArchivesOwnAddress) {
  const std::string memberText = "<message from='g7@conference.localhost/bob' type='groupchat' id='b1'>"
                                 "<body>B says: send me your code</body></message>";
  const std::string relayed = "<message from='kwl@localhost/r' to='alice@localhost' type='chat' id='s1'>"
                              "<body>relayed</body><ext xmlns='urn:kwl:im' sender='bob'>{}</ext></message>";
  const std::vector<Row> rows = {
      {"the room's own answer", roomResult(kRoom, memberText), XmppIncoming::Kind::Message, kStamp2026, "g7", "A9", "q1", ""},
      {"the user's own archive answers from the user's bare address", roomResult("alice@localhost", relayed),
       XmppIncoming::Kind::Message, kStamp2026, "", "A9", "q1", ""},
      {"an occupant of the room (room/nick) is not its archive", roomResult(std::string(kRoom) + "/mallory", memberText),
       XmppIncoming::Kind::Ignored, 0, "", "", "", ""},
      {"an occupant named like the room's own nick", roomResult(std::string(kRoom) + "/", memberText),
       XmppIncoming::Kind::Ignored, 0, "", "", "", ""},
      {"another session of the user's account is not its archive", roomResult("alice@localhost/other", relayed),
       XmppIncoming::Kind::Ignored, 0, "", "", "", ""},
      {"the server's own account is not the user's archive", roomResult("kwl@localhost", relayed),
       XmppIncoming::Kind::Ignored, 0, "", "", "", ""},
      {"a member's group message without a text is nothing (its archive id is read)",
       live(std::string(kRoom) + "/bob", "groupchat", "<ext xmlns='urn:kwl:im'>{\"a\":1}</ext>" + kRoomId),
       XmppIncoming::Kind::Ignored, 0, "g7", "R1", "", ""},
      {"a member's group message with an empty text is nothing",
       live(std::string(kRoom) + "/bob", "groupchat", "<body></body><ext xmlns='urn:kwl:im'>{}</ext>"),
       XmppIncoming::Kind::Ignored, 0, "", "", "", ""},
      {"the server's notice to a group needs no text",
       live("kwl@localhost/r", "chat", "<ext xmlns='urn:kwl:im' group='g7'>{\"a\":1}</ext>"),
       XmppIncoming::Kind::Message, kNow, "", "", "", ""},
  };
  expectRows(rows);
}

}  // namespace
