// Byte streams and streamed images: order, names and the two warnings.
#include "hls/stream.h"

#include <gtest/gtest.h>

#include <string>

#include "hls/mat.h"

namespace {

using ByteStream = hls::stream<unsigned char>;

// Every stream name is this prefix followed by a decimal serial.
const std::string kPrefix = "hls::stream<unsigned char>.";

// Checks that the name starts with kPrefix and parses the rest as the serial. std::stoul throws
// when no digits follow, which fails the test.
unsigned serialOf(const ByteStream& s) {
  const std::string name = s.name();
  EXPECT_EQ(name.compare(0, kPrefix.size(), kPrefix), 0) << name;
  return static_cast<unsigned>(std::stoul(name.substr(kPrefix.size())));
}

// Builds the exact line a stream prints to standard output, trailing newline included, so captured
// output can be compared whole.
std::string warning(unsigned serial, const char* what) {
  return "WARNING: Hls::stream '" + kPrefix + std::to_string(serial) + "' " + what +
         ", which may result in RTL simulation hanging.\n";
}

TEST(HlsStream, FirstInFirstOut) {
  ByteStream s;
  s << 1 << 2;
  EXPECT_EQ(s.read(), 1);
  s.write(3);
  unsigned char v = 0;
  s >> v;
  EXPECT_EQ(v, 2);
  // After three writes and two reads, one element is left.
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(s.read(), 3);
  EXPECT_TRUE(s.empty());
}

// One counter for every stream of the process, taken when a stream is created.
TEST(HlsStream, Names_TypeAndConsecutiveSerials) {
  // The two streams are created one after the other, so b's serial is a's plus one, provided
  // nothing creates a stream between them.
  const ByteStream a;
  const ByteStream b;
  EXPECT_EQ(serialOf(b), serialOf(a) + 1);
}

TEST(HlsStream, ReadWhileEmpty_WarnsAndGivesZero) {
  ByteStream s;
  s.write(9);
  s.read();
  testing::internal::CaptureStdout();
  // The drained stream returns 0 instead of blocking. The write and read of 5 that follow show it
  // stays usable afterwards.
  const unsigned char v = s.read();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), warning(serialOf(s), "is read while empty"));
  EXPECT_EQ(v, 0);
  s.write(5);
  EXPECT_EQ(s.read(), 5);
}

TEST(HlsStream, DestroyedHoldingData_WarnsAndDropsIt) {
  unsigned serial = 0;
  // Capture starts before the scope so it catches the warning printed by the destructor at the
  // closing brace.
  testing::internal::CaptureStdout();
  {
    ByteStream s;
    serial = serialOf(s);
    s.write(1);
    s.write(2);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), warning(serial, "contains leftover data"));
}

TEST(HlsStream, DrainedStream_DestroyedSilently) {
  testing::internal::CaptureStdout();
  {
    ByteStream s;
    s.write(1);
    s.read();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(HlsMat, PixelChannels_GoToTheirOwnStreams) {
  hls::Mat<720, 1280, hls::HLS_8UC3> img(1, 2);
  EXPECT_EQ(img.rows, 1);
  EXPECT_EQ(img.cols, 2);
  hls::Scalar<3, unsigned char> p;
  p.val[0] = 10;
  p.val[1] = 20;
  p.val[2] = 30;
  img << p;
  EXPECT_EQ(img.data_stream[0].read(), 10);
  EXPECT_EQ(img.data_stream[1].read(), 20);
  EXPECT_EQ(img.data_stream[2].read(), 30);
}

// Reading a pixel of an empty three-channel image warns once per channel stream,
// in channel order, and yields black.
TEST(HlsMat, ReadFromEmptyImage_ThreeWarnings_Black) {
  hls::Mat<720, 1280, hls::HLS_8UC3> img;
  // The three channel streams take consecutive serials, starting at channel 0's, which the three
  // expected warnings rely on.
  const unsigned first = serialOf(img.data_stream[0]);
  testing::internal::CaptureStdout();
  const auto p = img.read();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), warning(first, "is read while empty") +
                                                        warning(first + 1, "is read while empty") +
                                                        warning(first + 2, "is read while empty"));
  EXPECT_EQ(p.val[0], 0);
  EXPECT_EQ(p.val[1], 0);
  EXPECT_EQ(p.val[2], 0);
}

}  // namespace
