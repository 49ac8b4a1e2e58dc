#pragma once
// The strip chart of dashboard items with charting enabled: one trace per
// channel over a grid, the newest sample at the right edge and older ones
// scrolling left, Frequency pixels apart. Each channel keeps at most
// BufferSize integer samples, dropping the oldest. A base line is drawn
// BaseOffset percent of the height above the bottom.
//
// Samples arrive one at a time from the value refresh or the history
// pre-fill; the chart has no timer of its own (Active is kept for the
// builder but starts nothing).
#include "widgets/WidgetProps.h"

#include <QPolygon>
#include <QWidget>
#include <vector>

namespace qr {

class StripChart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int bufferSize READ bufferSize WRITE setBufferSize)
    Q_PROPERTY(int frequency READ frequency WRITE setFrequency)
    Q_PROPERTY(int baseOffset READ baseOffset WRITE setBaseOffset)
    Q_PROPERTY(qint64 color READ color WRITE setColor)
    Q_PROPERTY(qint64 baseColor READ baseColor WRITE setBaseColor)
    Q_PROPERTY(qint64 gridColor READ gridColor WRITE setGridColor)
    Q_PROPERTY(int gridLineWidth READ gridLineWidth WRITE setGridLineWidth)
    Q_PROPERTY(int gridSize READ gridSize WRITE setGridSize)
    Q_PROPERTY(bool active READ active WRITE setActive)
public:
    static constexpr int DefaultBufferSize = 9999;

    explicit StripChart(QWidget* parent = nullptr);

    // Range that samples are clamped into (a maximum below the minimum is a
    // reversed scale). Samples already held are not changed by a new range;
    // they are drawn at the nearest edge.
    int minValue() const { return m_min; }
    void setMinValue(int v);
    int maxValue() const { return m_max; }
    void setMaxValue(int v);
    int bufferSize() const { return m_bufferSize; }
    void setBufferSize(int points);      // at least 1; keeps the newest samples
    int frequency() const { return m_frequency; }
    void setFrequency(int pixels);       // horizontal distance of two samples, at least 1
    int baseOffset() const { return m_baseOffset; }
    void setBaseOffset(int percent);     // 0 to 100
    qint64 color() const { return m_color.value(); }   // background
    void setColor(qint64 c);
    qint64 baseColor() const { return m_baseColor.value(); }
    void setBaseColor(qint64 c);
    qint64 gridColor() const { return m_gridColor.value(); }
    void setGridColor(qint64 c);
    int gridLineWidth() const { return m_gridLineWidth; }
    void setGridLineWidth(int pixels);   // 0: no grid
    int gridSize() const { return m_gridSize; }
    void setGridSize(int pixels);        // cell size, at least 2
    bool active() const { return m_active; }
    void setActive(bool on);

    // Channels. addChannel returns the new channel's index.
    int channelCount() const { return int(m_channels.size()); }
    int addChannel(qint64 color = 0x00FF00);
    // False (nothing changes) when the channel does not exist.
    bool setChannelColor(int channel, qint64 color);
    qint64 channelColor(int channel) const;  // 0 when the channel does not exist

    // Appends one sample: a channel outside 0..channelCount-1 is taken as the
    // nearest end of that range, the value is clamped into the range, and the
    // call is ignored when there are no channels.
    void addSample(int channel, int value);
    // The point a channel starts with before it has a value of its own (no
    // history yet). It is held and counted like any sample, but once real
    // samples follow it is not drawn: a trace that began at a made-up 0
    // would show a jump from the bottom that never happened.
    void addStartPoint(int channel, int value);
    // Samples held by a channel, oldest first (index 0).
    int sampleCount(int channel) const;
    int sample(int channel, int index) const;  // 0 when out of range
    int lastSample(int channel) const;         // 0 when empty

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void followBackground();

    // A ring of at most capacity samples; grows on demand up to it.
    struct Channel {
        StoredColor color;
        std::vector<int> ring;
        int head = 0;   // index of the oldest sample once the ring is full
        int count = 0;
        int startPoints = 0; // leading samples added by addStartPoint
        int at(int i) const { return ring[size_t((head + i) % int(ring.size()))]; }
    };
    void append(Channel& ch, int value);
    void resizeRing(Channel& ch, int capacity);
    int yOf(int value) const;

    int m_min = 0, m_max = 100;
    int m_bufferSize = DefaultBufferSize;
    int m_frequency = 1;
    int m_baseOffset = 0;
    StoredColor m_color{0x000000};
    StoredColor m_baseColor{0x808080};
    StoredColor m_gridColor{0x404040};
    int m_gridLineWidth = 1;
    int m_gridSize = 16;
    bool m_active = false;
    std::vector<Channel> m_channels;

    QPolygon m_trace;                    // reused by every paint
};

} // namespace qr
