/*
 * Turns LOW,HIGH text into a pair of doubles: "0, 4095" gives 0 and 4095, since each half is
 * trimmed, while "5" and "1,2,3" fail the two-part test.
 */
#include "WindowOption.h"

#include "SourceIntensities.h"

#include <QStringList>

std::optional<std::pair<double, double>> WindowOption::parse(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    bool lowOk = false;
    bool highOk = false;
    const double low = parts[0].trimmed().toDouble(&lowOk);
    const double high = parts[1].trimmed().toDouble(&highOk);
    if (!lowOk || !highOk || !isValidWindow({low, high}))
        return std::nullopt;
    return std::pair{low, high};
}
