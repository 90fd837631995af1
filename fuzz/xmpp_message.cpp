// One <message/> stanza as another machine may send it, read by the messaging client: any
// bytes taken as the stanza's XML. Whatever it holds, what the client keeps is within the
// bounds (text size, an extension that is a JSON object no deeper than the limit), commands
// come only from the server's account, and a refusal or echo names a stanza id.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/foundation/Json.h"
#include "platform/services/XmppIncoming.h"

namespace {

int depthOf(const foundation::Value& v) {
  if (!v.is_structured()) return 0;
  int deepest = 0;
  for (const auto& item : v) deepest = std::max(deepest, depthOf(item));
  return deepest + 1;
}

xmpp_ctx_t* context() {
  static xmpp_ctx_t* ctx = [] {
    xmpp_initialize();
    return xmpp_ctx_new(nullptr, nullptr);
  }();
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (256u << 10)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  xmpp_stanza_t* stanza = xmpp_stanza_new_from_string(context(), text.c_str());
  if (!stanza) return 0;
  const services::XmppReader reader{"localhost", "kwl", "alice"};
  const auto incoming = services::readXmppMessage(context(), stanza, reader, 1700000000000);
  xmpp_stanza_release(stanza);
  using Kind = services::XmppIncoming::Kind;
  if (incoming.kind == Kind::Refused || incoming.kind == Kind::Echo) FUZZ_CHECK(!incoming.id.empty());
  if (incoming.kind != Kind::Message) return 0;
  const services::ImMessage& m = incoming.message;
  FUZZ_CHECK(!m.messageId.empty() && !m.conversationId.empty());
  FUZZ_CHECK(m.body.size() <= 16 * 1024);
  FUZZ_CHECK(m.bodyType != services::ImMessageBodyType::Command || m.fromServer);
  FUZZ_CHECK(m.ext.is_object());
  FUZZ_CHECK(depthOf(m.ext) <= 16);
  FUZZ_CHECK(foundation::toJsonText(m.ext).size() <= 64 * 1024);
  return 0;
}
