// Well-formed requests to the live view, through the HTTP library's client.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <opencv2/core.hpp>

namespace fctest {

struct Reply {
  int status = 0;  // 0: no answer
  std::string content_type;
  std::string body;
};

Reply http_get(int port, const std::string& path);
Reply http_post(int port, const std::string& path, const std::string& body,
                const std::string& content_type = "application/x-www-form-urlencoded");

// The pictures of a multipart stream, as they come: on_part gets each part's body and
// says whether to go on. Returns the HTTP status (0: no answer); ends when on_part says
// so, the stream ends, or nothing came for `quiet`.
int read_stream(int port, const std::string& path,
                const std::function<bool(const std::string& part)>& on_part,
                std::chrono::seconds quiet = std::chrono::seconds(5));

// A picture file's bytes decoded to three channels (blue, green, red); empty if they
// are no picture.
cv::Mat decode_picture(const std::string& bytes);

// Mean absolute difference per channel value of two pictures of the same size; a
// large number when the sizes differ.
double mean_difference(const cv::Mat& a, const cv::Mat& b);

}  // namespace fctest
