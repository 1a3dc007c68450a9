// The cell grid the window system draws into: cells in rows, and per row the range of
// columns changed since the display last wrote it out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/term/display.h"
#include "platform/term/utf8.h"

namespace term {

namespace {
const Cell blankCell{};

// A cell as one number: two cells show the same exactly when their keys are equal (a cell has
// no padding and its spare field is always 0). One load and one comparison per cell where
// the fields would take three of each.
std::uint64_t keyOf(const Cell& cell) {
  std::uint64_t key = 0;
  std::memcpy(&key, &cell, sizeof key);
  return key;
}

}  // namespace

// The cells a row of a rectangle is given: a run of cells, or one cell repeated.
struct Grid::RowSource {
  const Cell* cells;
  bool repeated;
  const Cell& cell(std::size_t i) const { return repeated ? cells[0] : cells[i]; }
  // A run of cells equal to those at `to`, seen with one comparison; a repeated cell is
  // compared as the walk finds the first change.
  bool sameRun(const Cell* to, std::size_t n) const {
    return !repeated && std::memcmp(to, cells, n * sizeof(Cell)) == 0;
  }
  void copyInto(Cell* to, std::size_t from, std::size_t count) const {
    if (repeated) {
      std::fill_n(to + from, count, *cells);
    } else {
      std::memcpy(to + from, cells + from, count * sizeof(Cell));
    }
  }
};

void Grid::resize(int columns, int rows) {
  columns_ = std::max(columns, 0);
  rows_ = std::max(rows, 0);
  const auto count = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  cells_.assign(count, Cell{});
  first_.assign(static_cast<std::size_t>(rows_), 0);
  last_.assign(static_cast<std::size_t>(rows_), 0);
  damageAll();
}

void Grid::put(int row, int column, char32_t ch, Role role, bool standIn) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) {
    return;
  }
  const auto r = static_cast<std::size_t>(row);
  Cell& cell = cells_[r * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)];
  const Cell wanted{ch, role, standIn};
  if (!tracked_) {
    cell = wanted;
    return;
  }
  if (keyOf(cell) == keyOf(wanted)) {
    return;
  }
  cell = wanted;
  first_[r] = std::min(first_[r], column);
  last_[r] = std::max(last_[r], column);
}

bool Grid::wideAt(int row, int column) const {
  return column + 1 < columns_ && at(row, column + 1).ch == WIDE_TAIL &&
         at(row, column).ch != WIDE_TAIL && cellWidth(at(row, column).ch) == 2;
}

const Cell& Grid::at(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) {
    return blankCell;
  }
  return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                static_cast<std::size_t>(column)];
}

void Grid::fill(Role role) {
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      put(row, column, U' ', role);
    }
  }
}

template <typename Source>
void Grid::setRect(int row, int column, int rows, int columns, Source source) {
  const int top = std::max(row, 0);
  const int left = std::max(column, 0);
  const int bottom = std::min(row + rows, rows_);
  const int right = std::min(column + columns, columns_);
  if (left >= right) {
    return;
  }
  const auto n = static_cast<std::size_t>(right - left);
  for (int r = top; r < bottom; ++r) {
    const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) +
                           static_cast<std::size_t>(left);
    Cell* const to = cells_.data() + at;
    const RowSource from = source(at);
    if (!tracked_) {
      from.copyInto(to, 0, n);
      continue;
    }
    // A row that already holds the run of cells it is given (most of a region painted again)
    // is passed over with one comparison, one that holds a repeated cell in one walk; a
    // changed row is written and damaged only from its first to its last changed cell.
    if (from.sameRun(to, n)) {
      continue;
    }
    std::size_t first = 0;
    while (first < n && keyOf(to[first]) == keyOf(from.cell(first))) {
      ++first;
    }
    if (first == n) {
      continue;
    }
    std::size_t last = n - 1;
    while (keyOf(to[last]) == keyOf(from.cell(last))) {
      --last;
    }
    from.copyInto(to, first, last - first + 1);
    const auto k = static_cast<std::size_t>(r);
    first_[k] = std::min(first_[k], left + static_cast<int>(first));
    last_[k] = std::max(last_[k], left + static_cast<int>(last));
  }
}

void Grid::fill(int row, int column, int rows, int columns, char32_t ch, Role role) {
  const Cell wanted{ch, role};
  setRect(row, column, rows, columns, [&wanted](std::size_t) { return RowSource{&wanted, true}; });
}

void Grid::take(const Grid& other, int row, int column, int rows, int columns) {
  if (&other == this || other.rows_ != rows_ || other.columns_ != columns_) {
    return;
  }
  setRect(row, column, rows, columns, [&other](std::size_t at) {
    return RowSource{other.cells_.data() + at, false};
  });
}

bool Grid::rowDamaged(int row) const {
  if (row < 0 || row >= rows_) {
    return false;
  }
  const auto r = static_cast<std::size_t>(row);
  return first_[r] <= last_[r];
}

int Grid::damageFirst(int row) const {
  return row < 0 || row >= rows_ ? 0 : first_[static_cast<std::size_t>(row)];
}

int Grid::damageLast(int row) const {
  return row < 0 || row >= rows_ ? -1 : last_[static_cast<std::size_t>(row)];
}

void Grid::damageAll() {
  std::fill(first_.begin(), first_.end(), 0);
  std::fill(last_.begin(), last_.end(), columns_ - 1);
}

void Grid::clearDamage() {
  std::fill(first_.begin(), first_.end(), columns_);
  std::fill(last_.begin(), last_.end(), -1);
}

std::string Grid::text() const {
  std::string out;
  for (int row = 0; row < rows_; ++row) {
    if (row > 0) {
      out.push_back('\n');
    }
    int end = columns_;
    while (end > 0 && at(row, end - 1).ch == U' ') {
      --end;
    }
    for (int column = 0; column < end; ++column) {
      const char32_t ch = at(row, column).ch;
      if (ch == WIDE_TAIL) {
        if (column == 0 || !wideAt(row, column - 1)) {
          out.push_back(' ');
        }
        continue;
      }
      appendUtf8(out, ch);
    }
  }
  return out;
}

}  // namespace term
