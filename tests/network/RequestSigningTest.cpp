// Request signing checked against an OpenSSL computation of the same message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/HttpClient+KWLAdditons.h"
#include "network/KWLSignaureUtil.h"
#include "tests/support/SignatureCheck.h"
#include "tests/support/TestEnvironment.h"

namespace {

std::string header(const net::HttpRequest& r, const std::string& name) {
  for (const auto& h : r.headers) {
    if (h.first == name) return h.second;
  }
  return "<none>";
}

TEST(RequestSigning, PathIsTheDecodedPathComponentAlone) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"https://api.example.org/api/v4/readMe", "/api/v4/readMe"},
      {"http://127.0.0.1:8480/api/v4/list?page=2&x=1", "/api/v4/list"},
      {"http://h/api/v4/a%20b#frag", "/api/v4/a b"},
      {"http://h", ""},
      {"/api/v4/relative?q", "/api/v4/relative"},
  };
  for (const auto& [url, path] : rows) EXPECT_EQ(kwl_signaturePath(url), path) << url;
}

TEST(RequestSigning, HeadersMatchAnIndependentDigestOfPathTrimmedBodyAndTimestamp) {
  kwltest::ManualClockScope clock;
  clock.clock().setWallTime(foundation::fromUnixSeconds(1456800000.9));
  struct Row {
    const char* body;
    bool multipart;
    const char* signedText;
  };
  const std::vector<Row> rows = {
      {"{}", false, "{}"},
      {" \t{\"a\":1} \t", false, "{\"a\":1}"},
      {"{\"a\":1}\n", false, "{\"a\":1}\n"},
      {"\xe3\x80\x80{\"a\":\"\xe5\x90\x8d\"}\xc2\xa0", false, "{\"a\":\"\xe5\x90\x8d\"}"},
      {"", true, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    net::HttpRequest request;
    request.method = net::HttpMethod::post;
    request.body = row.body;
    if (row.multipart) request.multipart = net::MultipartForm{};
    auto signedRequest = signatureRequestWithSecret(request, "http://h/api/v4/x?page=3", "k");
    EXPECT_EQ(header(signedRequest, KWLAuthTimestampHeader), "1456800000");
    const std::string signature = header(signedRequest, KWLAuthSignatureHeader);
    EXPECT_EQ(signature, kwltest::opensslSignature("k", std::string("/api/v4/x") + row.signedText + "1456800000"));
    EXPECT_EQ(signature.size(), 44u);
    EXPECT_EQ(signature.back(), '=');
    EXPECT_EQ(signedRequest.body, row.body);  // sent as it was
  }
  // Two signings within the same second carry the same timestamp; the next second differs.
  net::HttpRequest r;
  auto a = signatureRequestWithSecret(r, "http://h/p", "k");
  clock.advanceSeconds(0.05);
  auto b = signatureRequestWithSecret(r, "http://h/p", "k");
  EXPECT_EQ(header(a, KWLAuthTimestampHeader), header(b, KWLAuthTimestampHeader));
  clock.advanceSeconds(1);
  EXPECT_EQ(header(signatureRequestWithSecret(r, "http://h/p", "k"), KWLAuthTimestampHeader), "1456800001");
  // Signing off leaves the request untouched.
  EXPECT_EQ(header(signatureRequest(r, "http://h/p", false), KWLAuthSignatureHeader), "<none>");
}

TEST(RequestSigning, KeyAndMessageEndAtTheirFirstNul) {
  EXPECT_EQ(KWLSignaureUtil::hmacWithKey(std::string("key\0tail", 8), std::string("msg\0tail", 8)),
            KWLSignaureUtil::hmacWithKey("key", "msg"));
  EXPECT_EQ(KWLSignaureUtil::hmacWithKey("key", "msg").size(), 32u);
}

}  // namespace
