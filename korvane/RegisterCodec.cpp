/*
 * Turns the text a user writes into one Modbus write request for an item. encodeWrite first checks
 * the function code the item was read with and the start address. It then parses the text by data
 * type with wholeNumber or realNumber and chooses the request form and word order. Next it checks
 * that the last register still fits under 65535, and finally swaps the bytes of every word or
 * 32-bit register when the path asks for it. Any refusal comes back as an EncodeResult with no
 * request and a message; the helpers in the unnamed namespace hold no state.
 */
#include "korvane/RegisterCodec.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace qr::korvane {

namespace {

// A whole number from the value text: an integer text exactly, otherwise a
// finite real rounded to the nearest whole number.
std::optional<qint64> wholeNumber(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 i = t.toLongLong(&ok);
    if (ok) return i;
    const double d = t.toDouble(&ok);
    // Integer text is taken exactly; otherwise a real is rounded half away from zero, so "2.5"
    // gives 3 and "1e3" gives 1000. Texts that are not numbers, infinities, NaN and magnitudes
    // above 9.0e15 give no value.
    if (!ok || !std::isfinite(d) || std::fabs(d) > 9.0e15) return std::nullopt;
    return qint64(std::llround(d));
}

std::optional<double> realNumber(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

quint16 hi(quint32 v) { return quint16(v >> 16); }
quint16 lo(quint32 v) { return quint16(v & 0xFFFF); }
// Exchanges the two 16-bit halves: 0x12345678 becomes 0x56781234.
quint32 swapHalves(quint32 v) { return (v << 16) | (v >> 16); }

quint32 floatBits(double d)
{
    // The double is narrowed to float first, and the float's IEEE bit pattern is returned: 1.0
    // gives 0x3F800000.
    const float f = float(d);
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

EncodeResult fail(const QString& why) { return {std::nullopt, why}; }

} // namespace

EncodeResult encodeWrite(const QString& dataType, int functionCode, int address, int length, bool enron,
                         bool swapBytes, const QString& content)
{
    const bool isBoolean = dataType == QLatin1String("Boolean");
    const bool isAscii = dataType == QLatin1String("ASCII Strings");
    // The function code names the table that was read: coils take FC5, holding
    // registers FC6/FC16; discrete inputs and input registers cannot be written.
    if (isBoolean && functionCode != 1)
        return fail(QStringLiteral("a Boolean item is written only to a coil (function code 1), not %1").arg(functionCode));
    if (!isBoolean && functionCode != 3)
        return fail(QStringLiteral("a %1 item is written only to holding registers (function code 3), not %2")
                        .arg(dataType).arg(functionCode));
    if (address < 0 || address > 65535) return fail(QStringLiteral("address %1 is outside 0 to 65535").arg(address));

    WriteRequest r;
    r.address = address;
    const QString valueText = content.trimmed();

    if (isBoolean) {
        const QString u = valueText.toUpper();
        // Case is ignored, and any whole number counts as well: "0.4" rounds to 0 and gives false,
        // "-3" gives true.
        if (u == QLatin1String("TRUE") || u == QLatin1String("ON")) r.bit = true;
        else if (u == QLatin1String("FALSE") || u == QLatin1String("OFF")) r.bit = false;
        else if (const auto n = wholeNumber(valueText)) r.bit = *n != 0;
        else return fail(QStringLiteral("\"%1\" is no Boolean value").arg(valueText.left(40)));
        r.form = WriteRequest::Form::Coil;
        return {r, {}};
    }

    auto wholeIn = [&](qint64 low, qint64 high) -> std::optional<qint64> {
        const auto n = wholeNumber(valueText);
        if (!n || *n < low || *n > high) return std::nullopt;
        return n;
    };
    auto rangeError = [&] { return fail(QStringLiteral("\"%1\" is no %2 value").arg(valueText.left(40), dataType)); };
    // Without Enron the value goes out as two words, e.g. 0x12345678 as {0x1234, 0x5678}, or
    // {0x5678, 0x1234} low word first. With Enron it is one 32-bit register whose halves are
    // swapped for low word first.
    auto thirtyTwo = [&](quint32 v, bool lowWordFirst) {
        if (enron) {
            r.form = WriteRequest::Form::Enron;
            r.longs = {lowWordFirst ? swapHalves(v) : v};
        } else {
            r.form = WriteRequest::Form::Registers;
            r.words = lowWordFirst ? QVector<quint16>{lo(v), hi(v)} : QVector<quint16>{hi(v), lo(v)};
        }
    };

    if (dataType == QLatin1String("Integer 16-bit (signed)") || dataType == QLatin1String("Integer 16-bit (unsigned)")) {
        const bool isSigned = dataType.contains(QLatin1String("(signed)"));
        const auto n = isSigned ? wholeIn(-32768, 32767) : wholeIn(0, 65535);
        if (!n) return rangeError();
        r.form = WriteRequest::Form::Register;
        // A signed value keeps its two's complement bits: -1 is written as 0xFFFF.
        r.words = {quint16(*n & 0xFFFF)};
    } else if (dataType == QLatin1String("Integer 32-bit (signed)")) {
        const auto n = wholeIn(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        if (!n) return rangeError();
        thirtyTwo(quint32(qint32(*n)), false);
    } else if (dataType == QLatin1String("Integer 32-bit (unsigned)")) {
        const auto n = wholeIn(0, std::numeric_limits<quint32>::max());
        if (!n) return rangeError();
        thirtyTwo(quint32(*n), false);
    } else if (dataType == QLatin1String("Float") || dataType == QLatin1String("Float 32-bit (signed)")) {
        const auto d = realNumber(valueText);
        // Values whose magnitude exceeds the largest float are refused; "Float" goes high word
        // first, "Float 32-bit (signed)" low word first.
        if (!d || std::fabs(*d) > double(std::numeric_limits<float>::max())) return rangeError();
        thirtyTwo(floatBits(*d), dataType != QLatin1String("Float"));
    } else if (dataType == QLatin1String("Double")) {
        const auto d = realNumber(valueText);
        if (!d) return rangeError();
        quint64 bits;
        std::memcpy(&bits, &*d, sizeof bits);
        // The double's 64 bits are split into a high and a low 32-bit half; standard Modbus sends
        // them as four words from the highest down.
        const quint32 high = quint32(bits >> 32), low = quint32(bits & 0xFFFFFFFFu);
        if (enron) {
            // Read back as the low half from register a and the high half from
            // a+1, each with its two words swapped.
            r.form = WriteRequest::Form::Enron;
            r.longs = {swapHalves(low), swapHalves(high)};
        } else {
            r.form = WriteRequest::Form::Registers;
            r.words = {hi(high), lo(high), hi(low), lo(low)};
        }
    } else if (dataType == QLatin1String("Modulo-10000 Points")) {
        const auto n = wholeIn(0, 65535LL * 10000 + 9999);
        if (!n) return rangeError();
        // Example: 123456 gives units 3456 and tenThousands 12, written as {3456, 12}; the largest
        // accepted value 655359999 gives {9999, 65535}.
        const quint16 units = quint16(*n % 10000), tenThousands = quint16(*n / 10000);
        if (enron) {
            r.form = WriteRequest::Form::Enron;
            r.longs = {(quint32(units) << 16) | tenThousands};
        } else {
            r.form = WriteRequest::Form::Registers;
            r.words = {units, tenThousands};
        }
    } else if (isAscii) {
        // 123 registers is the most one FC16 write carries.
        if (length < 1 || length > 123)
            return fail(QStringLiteral("an ASCII Strings item needs 1 to 123 registers, not %1").arg(length));
        QByteArray bytes = content.toLatin1(); // characters outside Latin-1 become '?'
        bytes = bytes.left(length * 2);
        // The text is cut to two bytes per register and padded with NULs: "ABC" into 2 registers
        // gives bytes A B C 0 and words 0x4142, 0x4300.
        bytes.append(QByteArray(length * 2 - bytes.size(), '\0'));
        r.form = WriteRequest::Form::Registers;
        for (int i = 0; i < length; ++i)
            r.words << quint16((quint8(bytes.at(2 * i)) << 8) | quint8(bytes.at(2 * i + 1)));
    } else {
        return fail(QStringLiteral("\"%1\" is not a device data type").arg(dataType.left(40)));
    }

    // Enron registers are counted by longs, standard ones by words: two words at address 65535
    // would reach 65536 and are refused.
    const int count = r.form == WriteRequest::Form::Enron ? r.longs.size() : r.words.size();
    if (address + count - 1 > 65535) return fail(QStringLiteral("address %1 is too high for %2 registers").arg(address).arg(count));
    // Swapping comes after the range check and the word ordering, so it only exchanges the bytes
    // inside each 16-bit half: 0x1234 becomes 0x3412.
    if (swapBytes) {
        for (auto& w : r.words) w = swapWordBytes(w);
        for (auto& l : r.longs) l = swapHalfBytes(l);
    }
    return {r, {}};
}

} // namespace qr::korvane
