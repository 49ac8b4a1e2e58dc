/*
 * Builds the scaler the device poll calls. It evaluates the formula on the parser for the record's
 * kind against dataNew, or returns raw when no parser exists.
 */
#include "engine/DeviceScaling.h"

#include "common/ValueKind.h"
#include "engine/FormulaProtocol.h"
#include "engine/TimerParsers.h"

namespace qr {

DevicePoll::Scaler deviceScaler(TimerParsers& parsers, ValueList& dataNew)
{
    return [&parsers, &dataNew](int kind, const QString& formula, const QString& name, const QString& raw) {
        TLineParser* parser = parsers.device(ValueKind(kind));
        return parser ? evaluateScaling(*parser, dataNew, name, raw, formula, ScalingParseErrors::Raise) : raw;
    };
}

} // namespace qr
