#pragma once
// The periods over which the time axes are checked: from a minute to a year,
// each ending at the same moment.
#include <QDateTime>
#include <array>

namespace qr::test {

struct NamedPeriod {
    const char* name;
    QDateTime from;
};

inline std::array<NamedPeriod, 6> periodsEndingAt(const QDateTime& end)
{
    return {{{"a minute", end.addSecs(-60)},
             {"an hour", end.addSecs(-3600)},
             {"a day", end.addDays(-1)},
             {"14 days", end.addDays(-14)},
             {"a month", end.addMonths(-1)},
             {"a year", end.addYears(-1)}}};
}

} // namespace qr::test
