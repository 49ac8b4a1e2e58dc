/*
 * Reads the device address that a variable's Scaling text spells as "*" path "@" function code "#"
 * register, and tests a row's fields against it. parseDeviceAddress finds "@" and "#" by position
 * and hands each slice to readPart, which trims it, reads it as a decimal and checks its range,
 * throwing a convert error otherwise. For example, "*1@3#100" gives path 1, code 3, address 100.
 */
#include "registry/DeviceAddressText.h"

#include "common/AppException.h"
#include "text/NumberText.h"

namespace qr {

namespace {

int readPart(QStringView text, const char* what, int high)
{
    const QStringView part = text.trimmed();
    // decimal only: a "$" or "0x" prefix is no part of the format
    qint64 value = 0;
    if (!TryDecimalToInt64(part, value))
        throw convertError(QStringLiteral("'%1' is not a valid integer value").arg(part));
    // A value that reads but falls outside 0 to high, such as "-1" or "70000" for an address, gets
    // the range message rather than the integer one.
    if (value < 0 || value > high)
        throw convertError(QStringLiteral("'%1' is not a valid %2 (0 to %3)").arg(part).arg(QLatin1String(what)).arg(high));
    return int(value);
}

} // namespace

bool DeviceAddress::agreesWith(int topic, int code, int register_) const
{
    // An unset part agrees with any value of the row, so an address without "@" agrees with every
    // row.
    return (!topicId || *topicId == topic) && (!functionCode || *functionCode == code) && (!address || *address == register_);
}

bool isDeviceAddress(const QString& scaling)
{
    return scaling.startsWith(QLatin1Char('*'));
}

DeviceAddress parseDeviceAddress(const QString& scaling)
{
    DeviceAddress out;
    const QString text = scaling.trimmed();
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    // With no "@", or with "@" as the first character, every part stays unset.
    if (at <= 0) return out;
    out.topicId = readPart(QStringView(text).mid(1, at - 1), "device path", 32767);
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    // Without "#" only the path is set.
    if (hash <= 0) return out;
    // A "#" before the "@" leaves nothing between them: that is no number.
    const QStringView code = hash > at ? QStringView(text).mid(at + 1, hash - at - 1) : QStringView();
    out.functionCode = readPart(code, "Modbus function code", 32767);
    out.address = readPart(QStringView(text).mid(hash + 1), "Modbus address", 65535);
    return out;
}

} // namespace qr
