/*
 * Shares a page width among columns in one of four cases, chosen by how the sums of the wanted and
 * minimum widths compare with the room.
 */
#include "platform/exchange/column_fit.h"

#include <algorithm>
#include <numeric>

namespace kelmora::exchange {

std::vector<double> fitColumnWidths(const std::vector<double>& minimum, const std::vector<double>& natural,
                                    double room) {
    const size_t n = minimum.size();
    std::vector<double> low(n), want(n);
    for (size_t i = 0; i < n; ++i) {
        low[i] = std::max(0.0, minimum[i]);
        // A missing natural width counts as 0, and a wanted width never falls below the minimum.
        want[i] = std::max(low[i], i < natural.size() ? natural[i] : 0.0);
    }
    std::vector<double> widths(n, 0.0);
    if (n == 0 || room <= 0)
        return widths;
    const double lowSum = std::accumulate(low.begin(), low.end(), 0.0);
    const double wantSum = std::accumulate(want.begin(), want.end(), 0.0);
    if (wantSum <= 0) {
        std::fill(widths.begin(), widths.end(), room / double(n));
    } else if (wantSum <= room) {
        for (size_t i = 0; i < n; ++i)
            widths[i] = want[i] + (room - wantSum) * want[i] / wantSum;
    } else if (lowSum <= room) {
        const double extra = wantSum - lowSum;
        for (size_t i = 0; i < n; ++i)
            widths[i] = low[i] + (extra > 0 ? (room - lowSum) * (want[i] - low[i]) / extra : 0.0);
    } else {
        for (size_t i = 0; i < n; ++i)
            widths[i] = room * low[i] / lowSum;
    }
    return widths;
}

} // namespace kelmora::exchange
