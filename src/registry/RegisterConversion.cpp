/*
 * Works out which register read a device variable needs from its value kind, protocol width and
 * function code, then turns the answers to that read into value text. registerValueText plans
 * again with address 0 only to learn the message and how many answers it must have, so the two
 * functions always agree on which cases are read. An unsupported plan makes each numeric kind give
 * the text of a raw 0 instead of reading the answers. A Standard answer holds one 16-bit word in
 * its low half, and an Enron answer holds a whole 32-bit pair.
 */
#include "registry/RegisterConversion.h"

#include "common/ValueKind.h"
#include "text/IEEE754.h"
#include "text/NumberFormat.h"
#include "text/NumberText.h"

#include <cmath>

namespace qr {

namespace {

constexpr int Standard = 16;
constexpr int Enron = 32;

bool isWordKind(ValueKind k) { return k == ValueKind::Int16 || k == ValueKind::UInt16; }
bool isPairKind(ValueKind k)
{
    return k == ValueKind::Int32 || k == ValueKind::UInt32 || k == ValueKind::Float32Signed || k == ValueKind::Float
           || k == ValueKind::Modulo10000;
}

quint16 lo(quint32 v) { return quint16(v & 0xFFFF); }
quint16 hi(quint32 v) { return quint16(v >> 16); }

QString integerText(double v) { return FormatFloat(QStringLiteral("0#"), v); }

std::optional<QString> floatText(double v)
{
    // A pattern that decodes to an infinity or NaN yields no text, so the caller skips the record
    // as it would a failed read.
    if (!std::isfinite(v)) return std::nullopt;
    return FloatToStr(v);
}

} // namespace

RegisterReads planRegisterReads(int kindIndex, int width, int fc, int a)
{
    const auto k = ValueKind(kindIndex);
    if (k == ValueKind::AsciiString) return {};
    if (k == ValueKind::Boolean) {
        // Coils and discrete inputs read over Standard Modbus with function code 1 or 2; over
        // Enron only function code 1 is read.
        if (width == Standard && (fc == 1 || fc == 2)) return {fc == 1 ? ReadMessage::MyFC1 : ReadMessage::MyFC2, {a}};
        if (width == Enron && fc == 1) return {ReadMessage::MyEnCoil, {a}};
        return {};
    }
    if (width == Standard && (fc == 3 || fc == 4)) {
        const ReadMessage m = fc == 3 ? ReadMessage::MyFC3 : ReadMessage::MyFC4;
        if (isWordKind(k)) return {m, {a}};
        // A 32-bit kind spans two consecutive registers, so address 100 plans reads of 100 and
        // 101.
        if (isPairKind(k)) return {m, {a, a + 1}};
        if (k == ValueKind::Double) return {m, {a, a + 1, a + 2, a + 3}};
        return {};
    }
    if (width == Enron && fc == 3) {
        if (isWordKind(k)) return {ReadMessage::MyEn16, {a}};
        // An Enron register already holds 32 bits, so a pair kind needs one address and a double
        // needs two.
        if (isPairKind(k)) return {ReadMessage::MyEn32, {a}};
        if (k == ValueKind::Double) return {ReadMessage::MyEn32, {a, a + 1}};
    }
    return {};
}

std::optional<QString> registerValueText(int kindIndex, int width, int fc, const QVector<quint32>& r)
{
    const auto k = ValueKind(kindIndex);
    const RegisterReads plan = planRegisterReads(kindIndex, width, fc, 0);
    const bool supported = plan.message != ReadMessage::None;
    // Too few answers for the plan, such as 3 for a Standard Double that plans 4, gives no text.
    if (supported && r.size() < plan.addresses.size()) return std::nullopt;
    const bool enron = width == Enron;

    switch (k) {
    case ValueKind::AsciiString: return std::nullopt;
    case ValueKind::Boolean: return QString::number(supported ? lo(r[0]) : 0);
    case ValueKind::Int16: return integerText(supported ? qint16(lo(r[0])) : 0);
    case ValueKind::UInt16: return integerText(supported ? lo(r[0]) : 0);
    case ValueKind::Int32:
    case ValueKind::UInt32: {
        quint32 v = 0;
        // Standard puts the high word first, so answers {1, 2} give 0x00010002, which is 65538.
        if (supported) v = enron ? r[0] : (quint32(lo(r[0])) << 16) | lo(r[1]);
        return integerText(k == ValueKind::Int32 ? double(qint32(v)) : double(v));
    }
    case ValueKind::Float32Signed:
        if (!supported) return floatText(0);
        // Float32Signed and Float hand FloatBin the same two words in opposite orders, at both
        // widths.
        return floatText(enron ? FloatBin(lo(r[0]), hi(r[0])) : FloatBin(lo(r[1]), lo(r[0])));
    case ValueKind::Float:
        if (!supported) return floatText(0);
        return floatText(enron ? FloatBin(hi(r[0]), lo(r[0])) : FloatBin(lo(r[0]), lo(r[1])));
    case ValueKind::Double: {
        if (!supported) return floatText(0);
        // the two halves pass through single precision on their way in
        if (enron) {
            const float x = FloatBin(lo(r[0]), hi(r[0]));
            const float y = FloatBin(lo(r[1]), hi(r[1]));
            return floatText(DoubleBin(SingleBits(y), SingleBits(x)));
        }
        const float x = FloatBin(lo(r[0]), lo(r[1]));
        const float y = FloatBin(lo(r[2]), lo(r[3]));
        return floatText(DoubleBin(SingleBits(x), SingleBits(y)));
    }
    case ValueKind::Modulo10000: {
        double v = 0;
        // Standard answers {5, 12} give 12 * 10000 + 5 = 120005; Enron takes the low half as the
        // upper part and the high half as the lower part.
        if (supported) v = enron ? double(lo(r[0])) * 10000 + hi(r[0]) : double(lo(r[1])) * 10000 + lo(r[0]);
        return integerText(v);
    }
    }
    // Reached only when kindIndex matches none of the cases above.
    return std::nullopt;
}

} // namespace qr
