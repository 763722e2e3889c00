// Dilation of streamed masks with a 3 x 3 element and the replicated border, held
// against OpenCV's dilation.
#include "hls/filter.h"

#include <gtest/gtest.h>

#include <random>

#include <opencv2/imgproc.hpp>

namespace {

using Gray = hls::Mat<720, 1280, hls::HLS_8UC1>;

// Pushes every mask byte into the source's only channel stream in row-major order, runs the
// streamed dilation with a 3 x 3 rectangle anchored at anchor and the replicated border, then
// reads the result back in the same order. in.data is indexed as one flat buffer, so the mask must
// be continuous in memory.
cv::Mat dilateStreamed(const cv::Mat& in, hls::Point anchor) {
  Gray src(in.rows, in.cols), dst(in.rows, in.cols);
  for (int i = 0; i < in.rows * in.cols; ++i) src.data_stream[0].write(in.data[i]);
  const hls::StructuringElement element = hls::getStructuringElement(hls::MORPH_RECT, anchor);
  hls::filter_opr<hls::dilate_kernel, hls::BORDER_REPLICATE>(src, dst, element, anchor, in.rows,
                                                             in.cols);
  // An empty source shows the filter consumed exactly rows * cols pixels. The check on dst below
  // shows it produced exactly that many.
  EXPECT_TRUE(src.data_stream[0].empty());
  cv::Mat out(in.rows, in.cols, CV_8UC1);
  for (int i = 0; i < in.rows * in.cols; ++i) out.data[i] = dst.data_stream[0].read();
  EXPECT_TRUE(dst.data_stream[0].empty());
  return out;
}

TEST(StructuringElement, RectangleIsAllOnes) {
  const hls::StructuringElement e = hls::getStructuringElement(hls::MORPH_RECT, {1, 1});
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(e.getval(r, c), 1);
}

// With anchor (1, 1) each mark grows to its 3 x 3 neighbourhood, clipped to the image. The mark at
// (0, 0) gives a 2 x 2 corner block. The mark at (7, 5) gives rows 6-7, columns 4-6. The mark at
// (3, 4) gives rows 2-4, columns 3-5. cv::Rect takes x, y, width, height, so the column comes
// first.
TEST(Dilate, CornerAndEdgeMarks_ReplicatedBorder) {
  cv::Mat mask = cv::Mat::zeros(8, 10, CV_8UC1);
  mask.at<uchar>(0, 0) = 255;
  mask.at<uchar>(7, 5) = 255;
  mask.at<uchar>(3, 4) = 255;
  const cv::Mat out = dilateStreamed(mask, {1, 1});
  cv::Mat expected = cv::Mat::zeros(8, 10, CV_8UC1);
  expected(cv::Rect(0, 0, 2, 2)).setTo(255);
  expected(cv::Rect(4, 6, 3, 2)).setTo(255);
  expected(cv::Rect(3, 2, 3, 3)).setTo(255);
  EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0);
}

// Sparse random masks, values beyond 0 and 255 too, every anchor of the element.
TEST(Dilate, SameAsOpenCv_EveryAnchor) {
  // The fixed seed gives the same mask on every run. About one pixel in nine gets a random byte,
  // and the rest stay 0.
  std::mt19937 random(3);
  cv::Mat mask(13, 17, CV_8UC1);
  for (int i = 0; i < mask.rows * mask.cols; ++i)
    mask.data[i] = random() % 9 == 0 ? static_cast<uchar>(random()) : 0;
  for (int ax = 0; ax < 3; ++ax)
    for (int ay = 0; ay < 3; ++ay) {
      cv::Mat expected;
      cv::dilate(mask, expected, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}),
                 cv::Point(ax, ay), 1, cv::BORDER_REPLICATE);
      EXPECT_EQ(cv::norm(dilateStreamed(mask, {ax, ay}), expected, cv::NORM_INF), 0.0)
          << "anchor " << ax << "," << ay;
    }
}

}  // namespace
