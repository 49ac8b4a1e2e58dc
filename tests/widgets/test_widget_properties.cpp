// Every property of every painted control: it reads back what was written,
// writing the value already shown does not repaint, and positions stay on
// the scale.
#include "widgets/WidgetTestSupport.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <QPalette>
#include <QSet>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace qr::test {
namespace {

// Values next to the present one that a property should accept.
std::vector<QVariant> neighbours(const QMetaProperty& prop, const QVariant& was)
{
    // Flags: XOR with the enumerator's first value toggles that bit, giving a value next to the
    // present one.
    if (prop.isFlagType()) {
        const int v = was.toInt();
        return {QVariant::fromValue(v ^ prop.enumerator().value(0))};
    }
    if (prop.isEnumType()) {
        const QMetaEnum e = prop.enumerator();
        // Enums: the first key whose value differs from the present one; an enum with a single key
        // yields nothing.
        for (int k = 0; k < e.keyCount(); ++k)
            if (e.value(k) != was.toInt()) return {QVariant(e.value(k))};
        return {};
    }
    switch (prop.metaType().id()) {
    case QMetaType::Bool: return {QVariant(!was.toBool())};
    // One step each way, so a property already at a clamped end still has a candidate the widget
    // accepts.
    case QMetaType::Int: return {QVariant(was.toInt() + 1), QVariant(was.toInt() - 1)};
    case QMetaType::Double: return {QVariant(was.toDouble() + 0.5), QVariant(was.toDouble() - 0.5)};
    case QMetaType::QString: return {QVariant(QStringLiteral("Tank 1 level"))};
    default: return {};
    }
}

// Every qint64 property is taken to be a stored colour and tested with colour values instead of
// neighbours.
bool isColour(const QMetaProperty& prop) { return prop.metaType().id() == QMetaType::LongLong; }

// Properties that change no pixel by themselves.
bool changesNoPixel(const char* widget, const char* prop)
{
    // Keys are "Widget.property"; these are skipped only in the repaint check, not in the
    // read-back test.
    static const QSet<QByteArray> quiet = {"StripChart.active", "ScrollText.active", "ScrollText.step", "ScrollText.interval"};
    return quiet.contains(QByteArray(widget) + '.' + prop);
}

// Writes v into prop and reads it back (enums and flags compare as numbers).
bool roundTrips(QWidget& w, const QMetaProperty& prop, const QVariant& v)
{
    // A setter that clamps or refuses the value makes this return false, so callers move on to the
    // next candidate.
    prop.write(&w, v);
    const QVariant back = prop.read(&w);
    // Enum and flag reads may come back as the enum type while candidates are plain ints, so only
    // the numbers are compared.
    if (prop.isEnumType() || prop.isFlagType()) return back.toInt() == v.toInt();
    return back == v;
}

// Counts paint events reaching the widget; returning false lets each paint go on.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void settle()
{
    // Repaints are posted and merged, so a few passes of the event loop let a scheduled paint
    // arrive before counting.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST(WidgetProperties, EveryPropertyReadsBackWhatWasWritten)
{
    app();
    for (const auto& [name, make] : allWidgets()) {
        std::unique_ptr<QWidget> w(make());
        const QMetaObject* mo = w->metaObject();
        // Starting at propertyOffset skips the inherited QWidget properties and checks only the
        // control's own.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const QMetaProperty prop = mo->property(i);
            SCOPED_TRACE(std::string(name) + "." + prop.name());
            ASSERT_TRUE(prop.isWritable());
            if (isColour(prop)) {
                // Stored colours come back as stored, system and "none" values included.
                for (qint64 c : {qint64(0x123456), qint64(-16777201), TColorNone, qint64(0)})
                    EXPECT_TRUE(roundTrips(*w, prop, QVariant(c))) << c;
                continue;
            }
            const std::vector<QVariant> candidates = neighbours(prop, prop.read(w.get()));
            // An empty list means neighbours knows no values for this type, so the property could
            // not be checked.
            ASSERT_FALSE(candidates.empty()) << "untested property type";
            bool ok = false;
            // Stops at the first candidate that reads back; an Int at its maximum fails +1 but
            // passes -1.
            for (const QVariant& v : candidates) ok = ok || roundTrips(*w, prop, v);
            EXPECT_TRUE(ok);
        }
    }
}

TEST(WidgetProperties, WritingTheShownValueDoesNotRepaintAndAChangeDoes)
{
    app();
    for (const auto& [name, make] : allWidgets()) {
        std::unique_ptr<QWidget> w(make());
        // Shown and settled before the filter goes in, so the first paints are not counted.
        w->resize(w->sizeHint());
        w->show();
        settle();
        PaintCounter counter;
        w->installEventFilter(&counter);
        const QMetaObject* mo = w->metaObject();
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const QMetaProperty prop = mo->property(i);
            SCOPED_TRACE(std::string(name) + "." + prop.name());
            const QVariant was = prop.read(w.get());
            counter.paints = 0;
            // Writing back the value just read must schedule no paint.
            prop.write(w.get(), was);
            settle();
            EXPECT_EQ(counter.paints, 0) << "same value repainted";

            if (changesNoPixel(name, prop.name())) continue;
            // Colours take whichever of 0x123456 and 0x654321 is not the present value, so the
            // write is always a change.
            const std::vector<QVariant> candidates =
                isColour(prop) ? std::vector<QVariant>{QVariant(was.toLongLong() == 0x123456 ? qint64(0x654321) : qint64(0x123456))}
                               : neighbours(prop, was);
            for (const QVariant& v : candidates) {
                counter.paints = 0;
                // Candidates the widget does not keep are skipped; the first one it keeps must
                // cause at least one paint, then the loop stops.
                if (!roundTrips(*w, prop, v)) continue;
                settle();
                EXPECT_GT(counter.paints, 0) << "a change was not painted";
                break;
            }
        }
        w->removeEventFilter(&counter);
        if (auto* s = qobject_cast<ScrollText*>(w.get())) s->stop();
    }
}

// Widgets whose position lies on a scale, by their property names. The
// analog gauge's scale always starts at 0.
struct ScaleCase {
    const char* widget;
    const char* minimum;   // nullptr: fixed at 0
    const char* maximum;
    const char* position;
};

// The position, minimum and maximum property names of each control with a scale, used through
// setProperty.
const ScaleCase scaleCases[] = {
    {"ProgressBar", "minValue", "maxValue", "position"},
    {"TrackBar", "minValue", "maxValue", "position"},
    {"ProgressWheel", "minValue", "maxValue", "position"},
    {"SmoothGauge", "minimumValue", "maximumValue", "value"},
    {"AngularMeter", "minValue", "maxValue", "position"},
    {"AnalogGauge", nullptr, "scale", "position"},
};

std::unique_ptr<QWidget> make(const char* name)
{
    for (const auto& [n, f] : allWidgets())
        if (qstrcmp(n, name) == 0) return std::unique_ptr<QWidget>(f());
    return nullptr;
}

TEST(WidgetProperties, PositionsStayOnTheScaleWhicheverWayItRuns)
{
    app();
    for (const ScaleCase& c : scaleCases) {
        SCOPED_TRACE(c.widget);
        auto w = make(c.widget);
        // Int properties are written as int(v), so 10.0 is stored as 10 and the test works for
        // both number types.
        auto set = [&](const char* p, double v) { w->setProperty(p, w->property(p).typeId() == QMetaType::Int ? QVariant(int(v)) : QVariant(v)); };
        auto pos = [&] { return w->property(c.position).toDouble(); };
        const double lo = c.minimum ? 10 : 0;
        if (c.minimum) set(c.minimum, 10);
        set(c.maximum, 50);
        // With a 10 to 50 scale: 5 and -1e6 give 10, 70 gives 50, 30 and 50 stay; for the analog
        // gauge the low end is 0, so -5 gives 0.
        const struct { double in, out; } normal[] = {{lo - 5, lo}, {-1e6, lo}, {70, 50}, {30, 30}, {50, 50}};
        for (auto [in, out] : normal) {
            set(c.position, in);
            EXPECT_EQ(pos(), out) << "position " << in;
        }
        // Narrowing the scale pulls the position onto it.
        set(c.position, 40);
        set(c.maximum, 20);
        EXPECT_EQ(pos(), 20);

        // A maximum below the minimum is kept and gives a reversed scale.
        const double revMax = c.minimum ? 10 : -50;
        if (c.minimum) set(c.minimum, 50);
        set(c.maximum, revMax);
        if (c.minimum) EXPECT_EQ(w->property(c.minimum).toDouble(), 50);
        EXPECT_EQ(w->property(c.maximum).toDouble(), revMax);
        const double rlo = std::min(revMax, c.minimum ? 50.0 : 0.0), rhi = std::max(revMax, c.minimum ? 50.0 : 0.0);
        // For 10 to 50: 70 gives 50, -10 gives 10, 30 stays; for -50 to 0: 20 gives 0, -70 gives
        // -50, -25 stays.
        const struct { double in, out; } reversed[] = {{rhi + 20, rhi}, {rlo - 20, rlo}, {(rlo + rhi) / 2, (rlo + rhi) / 2}};
        for (auto [in, out] : reversed) {
            set(c.position, in);
            EXPECT_EQ(pos(), out) << "reversed, position " << in;
        }
    }
}

TEST(WidgetProperties, NonNumbersLeaveDoubleScalesAlone)
{
    app();
    SmoothGauge g;
    g.setMaximumValue(100);
    g.setValue(42.5);
    // NaN and an infinite minimum are ignored, keeping 42.5 and 0, while an infinite value is
    // clamped to the maximum, 100.
    g.setValue(std::numeric_limits<double>::quiet_NaN());
    g.setMinimumValue(std::numeric_limits<double>::infinity());
    EXPECT_EQ(g.value(), 42.5);
    EXPECT_EQ(g.minimumValue(), 0);
    g.setValue(std::numeric_limits<double>::infinity());
    EXPECT_EQ(g.value(), 100);

    AngularMeter m;
    m.setMaxValue(360);
    m.setPosition(90);
    m.setPosition(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(m.position(), 90);
    AnalogGauge a;
    a.setPosition(30);
    a.setScale(std::numeric_limits<double>::quiet_NaN());
    // A NaN scale leaves the analog gauge's scale at 100 and a NaN position leaves 30.
    a.setPosition(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(a.scale(), 100);
    EXPECT_EQ(a.position(), 30);
}

TEST(StoredColours, PlainSystemAndNoneValues)
{
    app();
    // Negative stored values follow the application palette, so expected colours are read from it
    // rather than fixed.
    const QPalette pal = QGuiApplication::palette();
    const struct { qint64 stored; QColor expected; } cases[] = {
        {0x0000FF, QColor(255, 0, 0)},
        {0xF1DDDD, QColor(0xDD, 0xDD, 0xF1)},
        {-16777201, pal.color(QPalette::Button)},          // button face
        {0xFF00000F, pal.color(QPalette::Button)},         // the same, written unsigned
        {-16777211, pal.color(QPalette::Base)},            // window background
        {-16777208, pal.color(QPalette::Text)},            // window text
        {-16777203, pal.color(QPalette::Highlight)},
        {TColorNone, QColor(Qt::transparent)},
    };
    for (const auto& c : cases) EXPECT_EQ(fromTColor(c.stored), c.expected) << c.stored;
    // Converting a plain stored colour to QColor and back gives the same number.
    EXPECT_EQ(toTColor(fromTColor(0x123456)), 0x123456);

    // A widget paints the palette colour and reads back the stored value.
    ProgressBar bar;
    bar.resize(40, 10);
    // The stored value is read back unchanged, while the pixel at the bar's centre shows the
    // palette colour it maps to.
    bar.setColor(-16777201);
    EXPECT_EQ(bar.color(), -16777201);
    EXPECT_EQ(renderOf(bar).pixelColor(20, 5), pal.color(QPalette::Button));
}

} // namespace
} // namespace qr::test
