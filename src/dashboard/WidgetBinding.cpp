/*
 * Turns the stored texts for an item's display type and gauge type into the enums the value
 * refresh dispatches on. Display types use a hash built once, on the first call. Gauge types use a
 * small table read both ways, from text to kind and back.
 */
#include "dashboard/WidgetBinding.h"

#include <QHash>

namespace qr {

// Matching is exact and case-sensitive: "boolean" gives None, which the refresh skips.
RefreshClass refreshClassOf(const QString& dataDisplay)
{
    static const QHash<QString, RefreshClass> classes{
        {QStringLiteral("ASCII Strings"), RefreshClass::Text},
        {QStringLiteral("Function Date"), RefreshClass::Clock},
        {QStringLiteral("Function Time"), RefreshClass::Clock},
        {QStringLiteral("Function Year"), RefreshClass::Clock},
        {QStringLiteral("Function Month"), RefreshClass::Clock},
        {QStringLiteral("Function Day"), RefreshClass::Clock},
        {QStringLiteral("Function Hour"), RefreshClass::Clock},
        {QStringLiteral("Function Minute"), RefreshClass::Clock},
        {QStringLiteral("Function Second"), RefreshClass::Clock},
        {QStringLiteral("Function DateTime"), RefreshClass::DateTime},
        {QStringLiteral("Boolean"), RefreshClass::State},
        {QStringLiteral("Integer 16-bit (signed)"), RefreshClass::Number},
        {QStringLiteral("Integer 16-bit (unsigned)"), RefreshClass::Number},
        {QStringLiteral("Integer 32-bit (signed)"), RefreshClass::Number},
        {QStringLiteral("Integer 32-bit (unsigned)"), RefreshClass::Number},
        {QStringLiteral("Float 32-bit (signed)"), RefreshClass::Number},
        {QStringLiteral("Float"), RefreshClass::Number},
        {QStringLiteral("Double"), RefreshClass::Number},
        {QStringLiteral("Modulo-10000 Points"), RefreshClass::Number},
    };
    return classes.value(dataDisplay, RefreshClass::None);
}

namespace {
struct GaugeName {
    GaugeKind kind;
    const char* text;
};
// In the builder's test order.
constexpr GaugeName gaugeNames[] = {
    {GaugeKind::ProgressBar, "Progress Bar"}, {GaugeKind::TrackBar, "Track Bar"},
    {GaugeKind::GaugeBar, "Gauge Bar"},       {GaugeKind::CircleBar, "Circle Bar"},
    {GaugeKind::AnalogBar, "Analog Bar"},     {GaugeKind::Compass, "Compass"},
    {GaugeKind::ToggleSwitch, "Toggle Switch"},
};
} // namespace

GaugeKind gaugeKindOf(const QString& gaugeType)
{
    // Each kind and each text appear once in the table, so the first match is the only one.
    for (const GaugeName& g : gaugeNames)
        if (gaugeType == QLatin1String(g.text)) return g.kind;
    return GaugeKind::None;
}

QString gaugeTypeText(GaugeKind kind)
{
    for (const GaugeName& g : gaugeNames)
        if (g.kind == kind) return QString::fromLatin1(g.text);
    // None is not in the table and gives an empty text.
    return {};
}

} // namespace qr
