/*
 * Builds the processor versions of the hardware functions from streamed-image stages, each running
 * to completion before the next and passing whole planes through hls::Mat streams. The corner
 * function converts to Y, Cr, Cb and duplicates the image, so one copy feeds detection and the
 * other painting. Only the luma goes to FAST; the corner mask is dilated and then coloured over
 * the painting copy, and the result is converted back and packed. Every Mat that is written must
 * also be read in full, or its streams warn about leftover data when destroyed.
 */
#include "my_ocv_hw.h"

#include "hls/cvt_color.h"
#include "hls/fast.h"
#include "hls/filter.h"
#include "hls/mat.h"
#include "hls/mat_ops.h"
#include "hls/myhls_pack.h"

namespace {

using RgbImage = hls::Mat<kHwRows, kHwCols, hls::HLS_8UC3>;
using GrayImage = hls::Mat<kHwRows, kHwCols, hls::HLS_8UC1>;

constexpr int kFastThreshold = 20;
constexpr bool kFastNonMax = true;
constexpr hls::Point kDilateAnchor{1, 1};

// Y 149, Cr 21, Cb 43: green (0, 255, 0) once converted back, Pixel16 0x003F.
RgbImage::Pixel markColour() {
  RgbImage::Pixel colour;
  colour.val[0] = 149;
  colour.val[1] = 21;
  colour.val[2] = 43;
  return colour;
}

}  // namespace

const int fastCircle[16][2] = {
    {3, 0}, {4, 0}, {5, 1}, {6, 2}, {6, 3}, {6, 4}, {5, 5}, {4, 6},
    {3, 6}, {2, 6}, {1, 5}, {0, 4}, {0, 3}, {0, 2}, {1, 1}, {2, 0},
};

void cvHwFastCorner(unsigned short* video_in, unsigned short* video_out) {
  RgbImage ycrcbDetect;
  RgbImage ycrcbPaint;
  RgbImage bgrIn;
  RgbImage ycrcbFull;
  RgbImage bgrOut;
  RgbImage paintedYCrCb;
  GrayImage lumaPlane;
  GrayImage crPlane;
  GrayImage cbPlane;
  GrayImage cornerMask;
  GrayImage markMask;

  myhls::int16Array2MatBGR<kHwCols>(video_in, bgrIn);
  hls::CvtColor<hls::HLS_BGR2YCrCb>(bgrIn, ycrcbFull);
  // ycrcbPaint is read only after the whole detection chain has run, so until then it holds a
  // complete image.
  hls::Duplicate(ycrcbFull, ycrcbDetect, ycrcbPaint);
  hls::Split(ycrcbDetect, lumaPlane, crPlane, cbPlane);
  // Cr and Cb are not used for detection, but they are drained so their planes do not stay in the
  // streams and trigger the leftover-data warning.
  hls::Consume(crPlane);
  hls::Consume(cbPlane);

  int circle[16][2];
  for (int k = 0; k < 16; ++k) {
    circle[k][0] = fastCircle[k][0];
    circle[k][1] = fastCircle[k][1];
  }
  hls::FAST_t_opr(lumaPlane, cornerMask, circle, kFastThreshold, kFastNonMax);

  const hls::StructuringElement element =
      hls::getStructuringElement(hls::MORPH_RECT, kDilateAnchor);
  // The dilated mask, not the raw corner mask, is what PaintMask colours, so each single corner
  // pixel grows into a marked patch; replicated borders let corners at the image edge be marked
  // too.
  hls::filter_opr<hls::dilate_kernel, hls::BORDER_REPLICATE>(
      cornerMask, markMask, element, kDilateAnchor, cornerMask.rows, cornerMask.cols);

  // The mask colour is given in Y, Cr, Cb because painting happens before the conversion back to
  // blue-green-red.
  hls::PaintMask(ycrcbPaint, markMask, paintedYCrCb, markColour());
  hls::CvtColor<hls::HLS_YCrCb2BGR>(paintedYCrCb, bgrOut);
  myhls::matBGR2Int16Array<kHwCols>(bgrOut, video_out);
}

void cvHwPassthrough(unsigned short* video_in, unsigned short* video_out) {
  RgbImage bgrImg;
  myhls::int16Array2MatBGR<kHwCols>(video_in, bgrImg);
  myhls::matBGR2Int16Array<kHwCols>(bgrImg, video_out);
}

void cvHwColorGrey(unsigned short* video_in, unsigned short* video_out) {
  RgbImage bgrImg;
  GrayImage greyImg;
  RgbImage greyBgrImg;
  myhls::int16Array2MatBGR<kHwCols>(video_in, bgrImg);
  hls::CvtColor<hls::HLS_BGR2GRAY>(bgrImg, greyImg);
  hls::CvtColor<hls::HLS_GRAY2BGR>(greyImg, greyBgrImg);
  myhls::matBGR2Int16Array<kHwCols>(greyBgrImg, video_out);
}
