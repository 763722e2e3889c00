// The software vision path: conversion between a frame of Pixel16 words and an
// 8-bit blue-green-red image, and the OpenCV corner overlay of processing mode 1.
#pragma once

#include <opencv2/core.hpp>

// Unpacks the frame rectangle of the image's size into the image. `stride` is the
// distance between frame rows in pixels. Result 0, or -1 when the image does not fit
// the frame (height x width), has not 3 channels of 8 bits, or a pointer is null;
// nothing is touched then. Frame words outside the rectangle are never read.
int ocvFbToMat(unsigned short* fb, int height, int width, unsigned int stride, cv::Mat* mat);
// Packs the image into the frame rectangle of its size; same arguments and results.
// Frame words outside the rectangle are never written.
int ocvMatToFb(unsigned short* fb, int height, int width, unsigned int stride, cv::Mat* mat);

// Detects FAST corners (threshold 20, non-maximum suppression) on the luma of `src`
// and paints a filled 3 x 3 green square on each in a copy of it, `dst`. Returns the
// number of corners. `src` is converted in place: on return it holds Y, Cr, Cb.
int ocvSwFastCorner(cv::Mat* src, cv::Mat* dst);
// `dst` becomes a copy of `src`.
void ocvSwPassthrough(cv::Mat* src, cv::Mat* dst);
// `dst` becomes the grey version of `src`, as three equal channels.
void ocvSwColorGrey(cv::Mat* src, cv::Mat* dst);
