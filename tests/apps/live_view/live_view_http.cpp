#include "live_view_http.h"

#include <httplib.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace fctest {
namespace {

httplib::Client client(int port, std::chrono::seconds quiet) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5, 0);
  client.set_read_timeout(static_cast<time_t>(quiet.count()), 0);
  client.set_write_timeout(5, 0);
  return client;
}

Reply reply_of(const httplib::Result& result) {
  Reply reply;
  if (!result) return reply;
  reply.status = result->status;
  reply.content_type = result->get_header_value("Content-Type");
  reply.body = result->body;
  return reply;
}

}  // namespace

Reply http_get(int port, const std::string& path) {
  return reply_of(client(port, std::chrono::seconds(10)).Get(path));
}

Reply http_post(int port, const std::string& path, const std::string& body,
                const std::string& content_type) {
  return reply_of(client(port, std::chrono::seconds(10)).Post(path, body, content_type));
}

int read_stream(int port, const std::string& path,
                const std::function<bool(const std::string& part)>& on_part,
                std::chrono::seconds quiet) {
  // Parts are told apart by the boundary line; a part's body starts after its
  // headers' blank line and ends with the line break before the next boundary.
  const std::string boundary = "--frame";
  std::string data;
  int status = 0;
  httplib::Client http = client(port, quiet);
  http.Get(
      path,
      [&status](const httplib::Response& response) {
        status = response.status;
        return response.status == 200;
      },
      [&](const char* bytes, size_t size) {
        data.append(bytes, size);
        for (;;) {
          const size_t start = data.find(boundary);
          if (start == std::string::npos) break;
          const size_t body = data.find("\r\n\r\n", start);
          if (body == std::string::npos) break;
          const size_t next = data.find("\r\n" + boundary, body + 4);
          if (next == std::string::npos) break;
          const bool more = on_part(data.substr(body + 4, next - body - 4));
          data.erase(0, next + 2);
          if (!more) return false;
        }
        return true;
      });
  return status;
}

cv::Mat decode_picture(const std::string& bytes) {
  if (bytes.empty()) return {};
  return cv::imdecode(std::vector<uchar>(bytes.begin(), bytes.end()), cv::IMREAD_COLOR);
}

double mean_difference(const cv::Mat& a, const cv::Mat& b) {
  if (a.empty() || a.size() != b.size() || a.type() != b.type()) return 1e9;
  cv::Mat difference;
  cv::absdiff(a, b, difference);
  const cv::Scalar mean = cv::mean(difference);
  return (mean[0] + mean[1] + mean[2]) / 3;
}

}  // namespace fctest
