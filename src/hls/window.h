// The buffers of a streaming stage: a line buffer keeps the last lines of an image,
// a window the small neighbourhood around the pixel being computed. Both are fixed
// in size, as memories in the fabric are.
#pragma once

namespace hls {

struct Point {
  int x;  // column
  int y;  // row
};

// ROWS x COLS values; val[0] is the oldest row, the last column the newest.
template <int ROWS, int COLS, typename T>
struct Window {
  T val[ROWS][COLS] = {};

  T getval(int row, int col) const { return val[row][col]; }
  void insert(T value, int row, int col) { val[row][col] = value; }
  // Drops the oldest column and appends `column` (one value per row) as the newest.
  void shift_left_insert(const T (&column)[ROWS]) {
    for (int r = 0; r < ROWS; ++r) {
      for (int c = 0; c + 1 < COLS; ++c) val[r][c] = val[r][c + 1];
      val[r][COLS - 1] = column[r];
    }
  }
};

// The last ROWS lines of an image, COLS values each; row 0 is the oldest.
template <int ROWS, int COLS, typename T>
struct LineBuffer {
  T val[ROWS][COLS] = {};

  T getval(int row, int col) const { return val[row][col]; }
  // Column `col` of every line, oldest first.
  void column(int col, T (&out)[ROWS]) const {
    for (int r = 0; r < ROWS; ++r) out[r] = val[r][col];
  }
  // Moves column `col` up by one line and puts `value` in the newest line.
  void shift_up_insert(int col, T value) {
    for (int r = 0; r + 1 < ROWS; ++r) val[r][col] = val[r + 1][col];
    val[ROWS - 1][col] = value;
  }
};

}  // namespace hls
