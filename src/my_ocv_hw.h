// The hardware functions of the accelerated vision path, built for the processor:
// the readable reference of what the accelerator computes. Each takes a 1280 x 720
// frame of Pixel16 words and writes one, reading and writing every word once in
// ascending order.
#pragma once

constexpr int kHwRows = 720;
constexpr int kHwCols = 1280;

// The 16 points of the FAST circle of radius 3 as (x, y) in a 7 x 7 window with the
// centre at (3, 3), starting straight above it and going clockwise on the screen.
extern const int fastCircle[16][2];

// Detects FAST corners on the luma (threshold 20, strict 3 x 3 suppression) and
// paints a green 3 x 3 square over each; every pixel passes through Y, Cr, Cb.
void cvHwFastCorner(unsigned short* video_in, unsigned short* video_out);
// Copies the frame through the packers.
void cvHwPassthrough(unsigned short* video_in, unsigned short* video_out);
// The grey version of the frame.
void cvHwColorGrey(unsigned short* video_in, unsigned short* video_out);
