#pragma once
// What to send. A value type; any thread.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {

enum class HttpMethod : int { unknown = 0, get, post, put, del, head };
const char* toString(HttpMethod method);

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One file part of a multipart body, from a file on disk or from bytes.
struct MultipartFile {
  std::string name;         // the form field name, e.g. "file"
  std::string fileName;     // e.g. "image.jpeg"
  std::string contentType;  // e.g. "image/jpeg"
  std::string path;         // read from this file when set...
  std::string data;         // ...else these bytes are sent
};

// multipart/form-data: text fields in order, then the file parts.
struct MultipartForm {
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<MultipartFile> files;

  MultipartForm& addField(std::string name, std::string value) {
    fields.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  MultipartForm& addFileFromPath(std::string name, std::string fileName, std::string contentType, std::string path) {
    files.push_back({std::move(name), std::move(fileName), std::move(contentType), std::move(path), {}});
    return *this;
  }
  MultipartForm& addFileData(std::string name, std::string fileName, std::string contentType, std::string data) {
    files.push_back({std::move(name), std::move(fileName), std::move(contentType), {}, std::move(data)});
    return *this;
  }
};

// Upload progress: bytes sent in this step, total sent, total expected (0 when unknown).
using UploadProgress = std::function<void(std::int64_t step, std::int64_t totalSent, std::int64_t totalExpected)>;

struct HttpRequest {
  HttpMethod method = HttpMethod::get;
  std::string url;  // absolute
  // Added after the client's default headers; a name given here replaces the default.
  HttpHeaders headers;
  std::optional<long> timeoutMs;  // else the client's

  // The body: JSON parameters (encoded when sent; null sends no body), raw bytes with their
  // type, or a multipart form. At most one of them.
  std::shared_ptr<const nlohmann::json> json;
  std::string body;
  std::string contentType;
  std::optional<MultipartForm> multipart;
  UploadProgress uploadProgress;  // called on the main queue

  static HttpRequest get(std::string url, HttpHeaders headers = {});
  static HttpRequest postJson(std::string url, const nlohmann::json& parameters, HttpHeaders headers = {});
  static HttpRequest putJson(std::string url, const nlohmann::json& parameters);
  // DELETE with the parameters in the query, like GET.
  static HttpRequest del(std::string url, const nlohmann::json& parameters);
  static HttpRequest postMultipart(std::string url, MultipartForm form, UploadProgress progress = {});
};

// `url` with the parameters of a dictionary appended as a percent-encoded query (texts as
// they are, other values as their JSON text). Keys in the dictionary's order.
std::string appendQuery(const std::string& url, const nlohmann::json& parameters);

}  // namespace net
