#include "services/qz_upload/s3/s3_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <ctime>
#include <stdexcept>
#include <thread>

#include "framework/log/log.h"
#include "framework/util/text.h"

namespace vlx::zk3 {
namespace {

constexpr long kConnectTimeoutSeconds = 20;
constexpr long kStallTimeoutSeconds = 60;
constexpr long kUploadBufferBytes = 512 << 10;
constexpr std::size_t kMaxAnswerBytes = 64 << 10;
constexpr int kMaxAttempts = 5;
constexpr std::chrono::milliseconds kFirstRetryDelay(250);

constexpr std::pair<std::string_view, std::string_view> kXmlEntities[] = {
    {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != text.npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The text of the first element of that name; S3's answers are flat enough for this.
std::string xml_element(const std::string& xml, const std::string& name) {
  std::size_t begin = xml.find('<' + name + '>');
  const std::size_t end = xml.find("</" + name + '>', begin);
  if (end == xml.npos) return {};
  begin += name.size() + 2;
  std::string text = xml.substr(begin, end - begin);
  for (const auto& [entity, character] : kXmlEntities) text = replace_all(text, entity, character);
  return text;
}

std::string xml_escape(const std::string& text) {
  return replace_all(replace_all(text, "&", "&amp;"), "<", "&lt;");
}

void require(bool condition, const char* problem) {
  if (!condition) throw std::invalid_argument(problem);
}

bool consists_of(std::string_view text, std::string_view punctuation) {
  return uri_escape(text, punctuation) == text;
}

// An address cannot have a name put before it, and a wildcard certificate covers only one label.
bool bucket_fits_in_host_name(const Endpoint& endpoint, const std::string& bucket) {
  in_addr address{};
  return !endpoint.authority.starts_with('[') &&
         inet_pton(AF_INET, endpoint.host.c_str(), &address) != 1 &&
         (endpoint.scheme == "http" || bucket.find('.') == bucket.npos);
}

struct Body {
  qz::ByteView bytes;
  std::size_t sent = 0;
};

std::size_t read_body(char* buffer, std::size_t, std::size_t room, Body* body) {
  const std::size_t count = qz::chars_of(body->bytes).copy(buffer, room, body->sent);
  body->sent += count;
  return count;
}

// libcurl rewinds when a kept connection turns out to be dead.
int seek_body(Body* body, curl_off_t offset, int /*always SEEK_SET*/) {
  body->sent = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

std::size_t collect_answer(const char* bytes, std::size_t, std::size_t count, std::string* answer) {
  answer->append(bytes, std::min(count, kMaxAnswerBytes - answer->size()));
  return count;
}

}  // namespace

struct S3Client::Response {
  CURLcode transport = CURLE_OK;
  long status = 0;
  std::string body;
  std::string etag;

  // A completion that fails late has already sent the status 200.
  bool has_error_body() const { return body.find("<Error>") != body.npos; }
  bool ok() const { return transport == CURLE_OK && status / 100 == 2 && !has_error_body(); }

  bool worth_repeating() const {
    if (transport != CURLE_OK) return transport != CURLE_PEER_FAILED_VERIFICATION;
    const std::string code = xml_element(body, "Code");
    return status >= 500 || status == 408 || status == 429 || code == "InternalError" ||
           code == "SlowDown" || code == "RequestTimeout";
  }

  std::string problem() const {
    if (transport != CURLE_OK) return curl_easy_strerror(transport);
    return qz::format("HTTP %ld %s %s", status, xml_element(body, "Code").c_str(),
                      xml_element(body, "Message").c_str());
  }

  S3Outcome outcome() const { return {ok(), ok() ? "" : problem()}; }

  // For operations that are of no use without what they give.
  S3Outcome outcome(std::string value, const std::string& name) const {
    if (!ok()) return outcome();
    if (value.empty()) return {false, "the answer has no " + name};
    return {true, std::move(value)};
  }
};

S3Client::S3Client(std::string_view endpoint_text, std::string region, const std::string& bucket,
                   Credentials credentials)
    : region_(region.empty() ? "us-east-1" : std::move(region)),
      credentials_(std::move(credentials)),
      curl_(curl_easy_init(), curl_easy_cleanup) {
  const Endpoint endpoint = parse_endpoint(endpoint_text);
  require(curl_ != nullptr, "libcurl does not start");
  require(endpoint.scheme == "https" || endpoint.scheme == "http", "unknown scheme");
  require(!endpoint.host.empty() && consists_of(endpoint.authority, ":[]"), "bad endpoint");
  require(!bucket.empty() && consists_of(bucket, ""), "bad bucket name");
  require(consists_of(region_, ""), "bad region");
  require(consists_of(credentials_.access_key_id, "+/=:@$"), "bad access key id");

  scheme_ = endpoint.scheme;
  host_ = endpoint.authority;
  path_prefix_ = uri_escape(endpoint.base_path, "/") + '/';
  if (bucket_fits_in_host_name(endpoint, bucket)) {
    host_ = bucket + '.' + host_;
  } else {
    path_prefix_ += bucket + '/';
  }
}

S3Outcome S3Client::PutObject(const std::string& key, qz::ByteView body) {
  return request("PUT", key, "", body).outcome();
}

S3Outcome S3Client::CreateMultipartUpload(const std::string& key) {
  const Response response = request("POST", key, "uploads=", {});
  return response.outcome(xml_element(response.body, "UploadId"), "upload id");
}

S3Outcome S3Client::UploadPart(const std::string& key, const std::string& upload_id, int number,
                               qz::ByteView body) {
  const std::string query =
      "partNumber=" + std::to_string(number) + "&uploadId=" + uri_escape(upload_id);
  const Response response = request("PUT", key, query, body);
  return response.outcome(response.etag, "entity tag");
}

S3Outcome S3Client::CompleteMultipartUpload(const std::string& key, const std::string& upload_id,
                                            const std::map<int, std::string>& etags) {
  std::string xml = "<CompleteMultipartUpload>";
  for (const auto& [number, etag] : etags) {
    xml += qz::format("<Part><PartNumber>%d</PartNumber><ETag>%s</ETag></Part>", number,
                      xml_escape(etag).c_str());
  }
  xml += "</CompleteMultipartUpload>";
  return request("POST", key, "uploadId=" + uri_escape(upload_id), qz::bytes_of(xml)).outcome();
}

S3Client::Response S3Client::request(const char* method, const std::string& key,
                                     const std::string& query, qz::ByteView body) {
  const RequestLine line{method, host_, path_prefix_ + uri_escape(key, "/"), query};
  auto delay = kFirstRetryDelay;
  for (int attempts = 1;; ++attempts, delay *= 2) {
    Response response = attempt(line, body);
    if (response.ok() || !response.worth_repeating() || attempts == kMaxAttempts) return response;
    QZ_LOG_WARN("%s %s is tried again: %s", method, key.c_str(), response.problem().c_str());
    std::this_thread::sleep_for(delay);
  }
}

S3Client::Response S3Client::attempt(const RequestLine& line, qz::ByteView bytes) {
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(curl_slist_append(nullptr, "Expect:"),
                                                             curl_slist_free_all);
  for (const std::string& header :
       signed_headers(line, credentials_, region_, std::time(nullptr))) {
    curl_slist_append(headers.get(), header.c_str());
  }
  const std::string url =
      scheme_ + "://" + line.host + line.path + (line.query.empty() ? "" : "?") + line.query;
  Body body{bytes};
  Response response;

  CURL* const curl = curl_.get();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, line.method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_body);
  curl_easy_setopt(curl, CURLOPT_READDATA, &body);
  curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, seek_body);
  curl_easy_setopt(curl, CURLOPT_SEEKDATA, &body);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_answer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallTimeoutSeconds);

  response.transport = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  if (curl_header* etag = nullptr;
      curl_easy_header(curl, "ETag", 0, CURLH_HEADER, -1, &etag) == CURLHE_OK) {
    response.etag = etag->value;
  }
  return response;
}

}  // namespace vlx::zk3
