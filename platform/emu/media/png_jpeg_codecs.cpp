// OpenCV's picture reading and writing (imread, imwrite, imencode, haveImageReader) for
// builds whose OpenCV has no image-codec module, as the armhf build beside the PC's
// OpenCV: PNG through libpng, JPEG through libjpeg, the libraries OpenCV's own codecs
// use, with the same decoding settings, so that a picture gives the same pixels.
//
// Pictures are read as 8-bit BGR (IMREAD_COLOR), grey (IMREAD_GRAYSCALE) or as stored
// with alpha kept (IMREAD_UNCHANGED); 16-bit samples keep their high byte. Pictures are
// written as PNG only.
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// A failed fopen gives a null pointer that callers test; an open file is closed by fclose when the
// pointer leaves scope.
FilePtr openFile(const std::string& path, const char* mode) {
  return FilePtr(std::fopen(path.c_str(), mode), &std::fclose);
}

enum class Format { Unknown, Png, Jpeg };

// The format is judged by the first 8 bytes, not by the name; a shorter or unreadable file counts
// as unknown.
Format formatOf(const std::string& path) {
  FilePtr file = openFile(path, "rb");
  unsigned char magic[8] = {};
  if (!file || std::fread(magic, 1, sizeof magic, file.get()) != sizeof magic)
    return Format::Unknown;
  if (png_sig_cmp(magic, 0, sizeof magic) == 0) return Format::Png;
  if (magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return Format::Jpeg;
  return Format::Unknown;
}

// libpng reports errors by long jump out of the failing call.
cv::Mat readPng(const std::string& path, int flags) {
  FilePtr file = openFile(path, "rb");
  if (!file) return {};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return {};
  png_infop info = png_create_info_struct(png);
  // Declared before the jump point, so that a jump back does not skip their destructors.
  cv::Mat picture;
  std::vector<png_bytep> rows;
  // setjmp returns nonzero when libpng jumps back from an error. That path destroys the read
  // structures and returns an empty picture.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  const png_byte colour = png_get_color_type(png, info);
  // A tRNS chunk counts as alpha, because it is expanded into an alpha channel below.
  const bool hasAlpha =
      (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const bool hasColour = (colour & PNG_COLOR_MASK_COLOR) != 0;
  // These transforms bring every colour type to 8-bit samples: packed samples are unpacked, a
  // palette becomes RGB, and grey below 8 bits is scaled up.
  png_set_strip_16(png);
  png_set_packing(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (!hasColour && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);

  int channels = 3;
  // IMREAD_UNCHANGED keeps one channel only for grey without alpha: grey with transparency becomes
  // 4-channel BGRA, and RGB without alpha stays 3-channel BGR.
  const bool keepGrey = flags == cv::IMREAD_UNCHANGED && !hasColour && !hasAlpha;
  if (flags == cv::IMREAD_GRAYSCALE || keepGrey) {
    channels = 1;
    // Colour is weighted 0.299 red and 0.587 green, with the rest going to blue; error action 1
    // converts colour pixels without complaint.
    if (hasColour) png_set_rgb_to_gray(png, 1, 0.299, 0.587);
    png_set_strip_alpha(png);
  } else {
    channels = flags == cv::IMREAD_UNCHANGED && hasAlpha ? 4 : 3;
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (channels == 3) png_set_strip_alpha(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const int width = static_cast<int>(png_get_image_width(png, info));
  const int height = static_cast<int>(png_get_image_height(png, info));
  // A channel count after the transforms other than the planned one yields an empty picture
  // instead of rows of the wrong width.
  if (static_cast<int>(png_get_channels(png, info)) != channels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  picture.create(height, width, CV_MAKETYPE(CV_8U, channels));
  rows.resize(static_cast<size_t>(height));
  // The row pointers point straight into the picture, so libpng decodes into it without a copy.
  for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = picture.ptr(y);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return picture;
}

struct JpegError {
  // The manager comes first so that cinfo->err, which points at it, can be cast back to the whole
  // struct in jpegFail.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo) {
  // This replaces libjpeg's default error exit, which ends the process, with a jump back to
  // readJpeg's setjmp.
  std::longjmp(static_cast<JpegError*>(static_cast<void*>(cinfo->err))->jump, 1);
}

void jpegQuiet(j_common_ptr) {}

cv::Mat readJpeg(const std::string& path, int flags) {
  FilePtr file = openFile(path, "rb");
  if (!file) return {};
  jpeg_decompress_struct cinfo{};
  JpegError error{};
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegFail;
  error.manager.output_message = jpegQuiet;
  // Declared before the jump point, so that a jump back does not skip their destructors.
  cv::Mat picture;
  cv::Mat decoded;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return {};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file.get());
  jpeg_read_header(&cinfo, TRUE);
  // Grey output is used when grey is asked for, or when IMREAD_UNCHANGED meets a single-component
  // file.
  const bool grey =
      flags == cv::IMREAD_GRAYSCALE || (flags == cv::IMREAD_UNCHANGED && cinfo.num_components == 1);
  const bool cmyk = cinfo.num_components == 4;
  // JCS_EXT_BGR, a libjpeg-turbo extension, writes BGR directly; 4-component files are read as
  // CMYK and converted below.
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  decoded.create(height, width, CV_MAKETYPE(CV_8U, cinfo.output_components));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = decoded.ptr(static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (!cmyk || grey) return decoded;
  // Adobe's inverted CMYK, as OpenCV converts it: each colour times black.
  picture.create(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = decoded.ptr(y);
    uint8_t* out = picture.ptr(y);
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
      // For example, stored bytes 255, 0, 255 with black 128 give blue 128, green 0 and red 128:
      // each stored byte times the black byte over 255.
      const int k = in[3];
      out[0] = static_cast<uint8_t>(k * in[2] / 255);
      out[1] = static_cast<uint8_t>(k * in[1] / 255);
      out[2] = static_cast<uint8_t>(k * in[0] / 255);
    }
  }
  return picture;
}

// Writes 8-bit grey, BGR or BGRA rows as PNG through libpng's write callback.
bool encodePng(const cv::Mat& picture, std::vector<uchar>& out) {
  // Only non-empty 8-bit pictures of 1, 3 or 4 channels are written; 2 channels or other depths
  // return false.
  if (picture.depth() != CV_8U || picture.empty()) return false;
  const int channels = picture.channels();
  const int colour = channels == 1   ? PNG_COLOR_TYPE_GRAY
                     : channels == 3 ? PNG_COLOR_TYPE_RGB
                     : channels == 4 ? PNG_COLOR_TYPE_RGBA
                                     : -1;
  if (colour < 0) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  out.clear();
  // The write callback appends each chunk to out, and no flush function is given.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* buffer = static_cast<std::vector<uchar>*>(png_get_io_ptr(p));
        buffer->insert(buffer->end(), data, data + length);
      },
      nullptr);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.cols),
               static_cast<png_uint_32>(picture.rows), 8, colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // This is set after the header so that the picture's BGR or BGRA rows are written as RGB or
  // RGBA.
  if (channels > 1) png_set_bgr(png);
  // Rows are taken one by one through ptr, so a picture whose rows are not contiguous is also
  // written correctly.
  for (int y = 0; y < picture.rows; ++y) png_write_row(png, picture.ptr(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool endsWith(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  // The text is lowered byte by byte but the suffix is not, so the suffix must be lower case;
  // "A.PNG" matches ".png".
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i])
      return false;
  return true;
}

}  // namespace

namespace cv {

bool haveImageReader(const String& filename) {
  return formatOf(filename) != Format::Unknown;
}

bool haveImageWriter(const String& filename) {
  return endsWith(filename, ".png");
}

Mat imread(const String& filename, int flags) {
  switch (formatOf(filename)) {
    case Format::Png:
      return readPng(filename, flags);
    case Format::Jpeg:
      return readJpeg(filename, flags);
    case Format::Unknown:
      break;
  }
  return Mat();
}

bool imencode(const String& ext, InputArray img, std::vector<uchar>& buf, const std::vector<int>&) {
  // Only PNG can be encoded. Any other extension throws cv::Exception, and the parameters are
  // ignored.
  if (!endsWith(ext, ".png")) CV_Error(Error::StsError, "could not find encoder for " + ext);
  return encodePng(img.getMat(), buf);
}

bool imwrite(const String& filename, InputArray img, const std::vector<int>& params) {
  if (!haveImageWriter(filename))
    CV_Error(Error::StsError, "could not find a writer for the specified extension");
  std::vector<uchar> bytes;
  // The whole picture is encoded in memory before the file is opened; a failed open or a short
  // write returns false.
  if (!imencode(".png", img, bytes, params)) return false;
  FilePtr file = openFile(filename, "wb");
  return file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

}  // namespace cv
