#pragma once
// Shared by the widget tests: the application object, every painted control
// by name, rendering into an image and colour comparison.
#include "common/TColor.h"
#include "widgets/AnalogGauge.h"
#include "widgets/AngularMeter.h"
#include "widgets/ProgressBar.h"
#include "widgets/ProgressWheel.h"
#include "widgets/ReflectionLabel.h"
#include "widgets/ScrollText.h"
#include "widgets/SmoothGauge.h"
#include "widgets/StripChart.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/TrackBar.h"

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qr::test {

inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "test_widgets";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

using WidgetFactory = std::function<QWidget*()>;

inline std::vector<std::pair<const char*, WidgetFactory>> allWidgets()
{
    return {
        {"ProgressBar", [] { return new ProgressBar; }},
        {"TrackBar", [] { return new TrackBar; }},
        {"SmoothGauge", [] { return new SmoothGauge; }},
        {"ProgressWheel", [] { return new ProgressWheel; }},
        {"AnalogGauge", [] { return new AnalogGauge; }},
        {"AngularMeter", [] { return new AngularMeter; }},
        {"ToggleSwitch", [] { return new ToggleSwitch; }},
        {"StripChart", [] { return new StripChart; }},
        {"ScrollText", [] { return new ScrollText; }},
        {"ReflectionLabel", [] { return new ReflectionLabel; }},
    };
}

// The widget painted into an image of its own size, on white.
inline QImage renderOf(QWidget& w)
{
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    w.render(&img);
    return img;
}

inline QColor pixel(const QImage& img, QPointF at) { return img.pixelColor(at.toPoint()); }

// Channel-wise closeness, for anti-aliased edges and gradients.
inline bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Stored colours (0x00BBGGRR) used by the tests.
inline constexpr qint64 Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, White = 0xFFFFFF, Black = 0x000000,
                        Yellow = 0x00FFFF, Grey = 0x808080;

} // namespace qr::test
