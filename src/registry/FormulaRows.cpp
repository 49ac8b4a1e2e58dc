#include "registry/FormulaRows.h"

#include "common/ValueKind.h"
#include "registry/DeviceAddressText.h"
#include "registry/ReloadRules.h"

namespace qr {

FormulaWork formulaWork(const FormulaRowText& row)
{
    FormulaWork w;
    w.kind = formulaKindOf(row.dataDisplay);
    if (!row.topicName.trimmed().isEmpty()) {
        const QString received = reload::subscribeSources(row.defaultData, row.scaling).scaling;
        if (!received.isEmpty()) w.scalings << received;
    }
    if (w.kind < 0) return w;
    const auto kind = ValueKind(w.kind);
    // Only the unsigned 16-bit walk leaves out rows with a topic (blanks
    // count as one); the walks of the other kinds take them as they come.
    if (kind == ValueKind::UInt16 && !row.topicName.isEmpty()) return w;

    const bool ownScaling = scalesByOwnName(row.notes, row.defaultData);
    if (row.dataType == QLatin1String("Program Variables")) {
        // the source as stored decides; the record keeps it trimmed
        if (row.scaling.startsWith(QLatin1Char('='))) {
            w.table = FormulaTable::Dde;
            if (ownScaling) w.scalings << row.defaultData;
            return w;
        }
        w.table = FormulaTable::Program;
        // the numeric timers scale what a source gives; a condition's
        // alternatives are stored as they are, and no source gives nothing
        const QString source = row.scaling.trimmed();
        if (ownScaling && kind != ValueKind::AsciiString && kind != ValueKind::Boolean && !source.isEmpty()
            && !source.startsWith(QLatin1Char('?')))
            w.scalings << row.defaultData;
        return w;
    }
    if (!isDeviceAddress(row.scaling.trimmed())) return w;
    w.table = FormulaTable::Device;
    if (ownScaling && kind != ValueKind::Boolean) w.scalings << row.defaultData;
    return w;
}

} // namespace qr
