#pragma once
// The ten value kinds of variables, in table order, and the clock and counter
// kind texts. Kind texts are compared exactly (letter case included).
#include <QString>
#include <array>

namespace qr {

constexpr int ValueKindCount = 10;

enum class ValueKind : int {
    AsciiString = 0, Boolean, Int16, UInt16, Int32, UInt32, Float32Signed, Float, Double, Modulo10000
};

inline const std::array<QString, ValueKindCount>& valueKindTexts()
{
    static const std::array<QString, ValueKindCount> texts{
        QStringLiteral("ASCII Strings"), QStringLiteral("Boolean"),
        QStringLiteral("Integer 16-bit (signed)"), QStringLiteral("Integer 16-bit (unsigned)"),
        QStringLiteral("Integer 32-bit (signed)"), QStringLiteral("Integer 32-bit (unsigned)"),
        QStringLiteral("Float 32-bit (signed)"), QStringLiteral("Float"), QStringLiteral("Double"),
        QStringLiteral("Modulo-10000 Points")};
    return texts;
}

// Index of a kind text in table order, -1 when it names no value kind.
inline int valueKindIndex(const QString& text)
{
    const auto& t = valueKindTexts();
    for (int i = 0; i < ValueKindCount; ++i)
        if (t[i] == text) return i;
    return -1;
}

namespace kind {
inline const QString FunctionDate = QStringLiteral("Function Date");
inline const QString FunctionYear = QStringLiteral("Function Year");
inline const QString FunctionMonth = QStringLiteral("Function Month");
inline const QString FunctionDay = QStringLiteral("Function Day");
inline const QString FunctionTime = QStringLiteral("Function Time");
inline const QString FunctionHour = QStringLiteral("Function Hour");
inline const QString FunctionMinute = QStringLiteral("Function Minute");
inline const QString FunctionSecond = QStringLiteral("Function Second");
inline const QString FunctionDateTime = QStringLiteral("Function DateTime");
inline const QString FunctionCounter = QStringLiteral("Function Counter");
} // namespace kind

} // namespace qr
