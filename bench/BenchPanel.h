#pragma once
// The panel the dashboard benches share: `items` items on the variables
// prefix+1 .. prefix+items, each a gauge, a value box and a strip chart (three
// records), and a label bound to the same variable: four bindings per item.
#include <QString>

namespace qr::bench {

inline QString benchPanelScript(const QString& panelName, const QString& prefix, int items)
{
    static const char* gauges[] = {"Progress Bar", "Track Bar", "Gauge Bar", "Circle Bar", "Analog Bar", "Compass"};
    QString s = QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, '%1');\n").arg(panelName);
    for (int i = 1; i <= items; ++i) {
        const int x = (i % 20) * 60, y = (i / 20) * 40;
        const QString name = prefix + QString::number(i);
        s += QStringLiteral("INSERT INTO TagVariable (Notes, DataDisplay) VALUES ('%1', 'Float');\n").arg(name);
        s += QStringLiteral("INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, TagDataFormat, EnableOutput, EnableGauge, "
                            "GaugeType, GaugeX, GaugeY, GaugeWidth, GaugeHeight, GaugeMaxValue, EnableCharting, ChartInterval, "
                            "ChartX, ChartY, Width, Height, PosX, PosY) VALUES "
                            "(1, %1, '%2', 'Float', '0.00', 1, 1, '%3', %4, %5, 50, 30, 1000, 1, 0, %4, %5, 60, 30, %4, %5);\n")
                 .arg(i)
                 .arg(name)
                 .arg(QLatin1String(gauges[i % 6]))
                 .arg(x)
                 .arg(y);
        s += QStringLiteral("INSERT INTO TagLabel (PanelID, ID, TagCaption, Notes, PosX, PosY) VALUES (1, %1, '0.0', '@=%2', %3, %4);\n")
                 .arg(i)
                 .arg(name)
                 .arg(x)
                 .arg(y + 20);
    }
    return s;
}

} // namespace qr::bench
