#pragma once

#include <vector>

namespace kelmora::exchange {

// The widths of a table's columns on a page `room` wide. Each column wants
// `natural` (its widest title or value on one line) and needs at least
// `minimum` (its longest word, a whole date or number). When every column
// can have what it wants, the room left over is shared in proportion to
// the natural widths; otherwise each gets its minimum and the rest of the
// room is shared in proportion to what each still wants. Only when the
// minimums alone exceed the room are they all shrunk alike. The widths
// always add up to `room` (for a positive room and at least one column).
std::vector<double> fitColumnWidths(const std::vector<double>& minimum, const std::vector<double>& natural,
                                    double room);

} // namespace kelmora::exchange
