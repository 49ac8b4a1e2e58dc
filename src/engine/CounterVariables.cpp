#include "engine/CounterVariables.h"

#include "common/AppException.h"
#include "engine/RandomSource.h"
#include "platform/MarkedTimer.h"
#include "text/NumberText.h"
#include "text/QuotedText.h"

namespace qr {

namespace {

qint64 decimalInt64(const QString& text)
{
    qint64 v = 0;
    if (!TryDecimalToInt64(text, v)) throw convertError(QStringLiteral("'%1' is not a valid integer value").arg(quotedText(text)));
    return v;
}

} // namespace

void CounterVariables::TimerTimerTimer(MarkedTimer& sender)
{
    if (m_state.RuntimeHalted) return;
    const int n = sender.tag();
    ValueList& current = m_registry.CurrentValues;
    if (n < 0 || n >= current.count()) {
        // the Tag names no entry (a timer left from another registry)
        sender.setEnabled(false);
        return;
    }
    const QString own = current.nameAt(n);
    const int counter = current.indexOfName(QLatin1Char('_') + QString::number(n));
    if (counter >= 0) {
        onTimeCounter(sender, n, own, current.valueAt(counter));
        return;
    }
    randomValue(sender, n, own);
}

void CounterVariables::onTimeCounter(MarkedTimer& sender, int n, const QString& own, const QString& watched)
{
    ValueList& current = m_registry.CurrentValues;
    ValueList& previous = m_registry.PreviousValues;
    const int w = current.indexOfName(watched);
    if (w < 0) {
        sender.setEnabled(false);
        return;
    }
    // A watched value or count that is no whole number leaves the counter as
    // it is, with one file-log line.
    m_errors.run(own, [&] {
        const qint64 x = decimalInt64(current.valueAt(w));
        if (x != 0) {
            if (previous.textAt(n) == own + QStringLiteral("=-1")) {
                // the first tick of a new period of a counter that restarts
                previous.setText(n, own + QStringLiteral("=0"));
                current.setText(n, own + QStringLiteral("=0"));
                return;
            }
            const qint64 c = decimalInt64(current.valueAt(n));
            previous.setEntry(n, current.entry(n));
            current.setText(n, own + QLatin1Char('=') + QString::number(c <= CountLimit ? c + 1 : 1));
            return;
        }
        const int flag = m_registry.ScalingList.indexOfName(QLatin1Char('_') + QString::number(n));
        if (flag >= 0 && m_registry.ScalingList.valueAt(flag) == QLatin1String("0"))
            previous.setText(n, own + QStringLiteral("=-1"));
    });
}

void CounterVariables::randomValue(MarkedTimer& sender, int n, const QString& own)
{
    const QString name = QStringLiteral("RANDOM_") + QString::number(n);
    const int lo = m_registry.CurrentValues.indexOfName(name);
    if (lo < 0) {
        sender.setEnabled(false);
        return;
    }
    // the previous list holds the maximum under the same name, at the same
    // entry (its own lookup is a scan)
    const int hi = lo;
    m_errors.run(own, [&] {
        const qint64 min = decimalInt64(m_registry.CurrentValues.valueAt(lo));
        if (hi < 0) return;
        const qint64 max = decimalInt64(m_registry.PreviousValues.valueAt(hi));
        // one generator for the whole program, seeded once; a maximum below
        // the minimum is swapped with it
        const qint64 r = RandomSource::instance().nextInRange(min, max);
        m_registry.CurrentValues.setText(n, own + QLatin1Char('=') + QString::number(r));
    });
}

} // namespace qr
