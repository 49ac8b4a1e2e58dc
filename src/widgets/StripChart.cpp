/*
 * Keeps one ring of clamped integer samples per channel and repaints only when a setter reports
 * that a stored value actually changed. setColor also recomputes whether the widget may skip
 * painting what lies beneath it. addSample and addStartPoint clamp the channel index and the
 * value, then go through append, which grows the ring until it reaches BufferSize and after that
 * overwrites the oldest slot. paintEvent draws the background, grid and base line, then, per
 * channel, the newest samples that fit across the width, aligned to the right edge.
 */
#include "widgets/StripChart.h"

#include "widgets/ValueRange.h"

#include <QPainter>
#include <cmath>

namespace qr {

StripChart::StripChart(QWidget* parent) : QWidget(parent) { followBackground(); }

// A solid background covers every pixel of the chart, so nothing under it
// needs painting when the chart is repainted.
void StripChart::followBackground()
{
    setAttribute(Qt::WA_OpaquePaintEvent, m_color.color().alpha() == 255);
}

void StripChart::setMinValue(int v) { if (changeValue(m_min, v)) update(); }
void StripChart::setMaxValue(int v) { if (changeValue(m_max, v)) update(); }
// Kept at least 1 because paintEvent divides the width by it to find how many samples fit.
void StripChart::setFrequency(int px) { if (changeValue(m_frequency, std::max(1, px))) update(); }
void StripChart::setBaseOffset(int pc) { if (changeValue(m_baseOffset, std::clamp(pc, 0, 100))) update(); }
void StripChart::setColor(qint64 c)
{
    if (!m_color.set(c)) return;
    followBackground();
    update();
}
void StripChart::setBaseColor(qint64 c) { if (m_baseColor.set(c)) update(); }
void StripChart::setGridColor(qint64 c) { if (m_gridColor.set(c)) update(); }
void StripChart::setGridLineWidth(int px) { if (changeValue(m_gridLineWidth, std::max(0, px))) update(); }
// A step of at least 2 keeps both grid loops in paintEvent moving, so they end.
void StripChart::setGridSize(int px) { if (changeValue(m_gridSize, std::max(2, px))) update(); }
void StripChart::setActive(bool on) { m_active = on; }

void StripChart::setBufferSize(int points)
{
    // Shrinking drops each channel's oldest samples. Growing keeps every sample and lets append
    // resume push_back, because resizeRing leaves count equal to the ring size.
    if (!changeValue(m_bufferSize, std::max(1, points))) return;
    for (Channel& ch : m_channels) resizeRing(ch, m_bufferSize);
    update();
}

int StripChart::addChannel(qint64 color)
{
    // A new channel starts empty, with head, count and startPoints all 0; its index is the last
    // position in m_channels.
    m_channels.push_back(Channel{StoredColor(color), {}, 0, 0});
    update();
    return int(m_channels.size()) - 1;
}

bool StripChart::setChannelColor(int channel, qint64 color)
{
    if (channel < 0 || channel >= channelCount()) return false;
    if (m_channels[size_t(channel)].color.set(color)) update();
    return true;
}

qint64 StripChart::channelColor(int channel) const
{
    if (channel < 0 || channel >= channelCount()) return 0;
    return m_channels[size_t(channel)].color.value();
}

void StripChart::addSample(int channel, int value)
{
    if (m_channels.empty()) return;
    // An index out of range goes to the nearest end: channel 5 with 3 channels becomes channel 2,
    // and -1 becomes 0.
    channel = std::clamp(channel, 0, channelCount() - 1);
    append(m_channels[size_t(channel)], clampToScale(value, m_min, m_max));
    update();
}

void StripChart::addStartPoint(int channel, int value)
{
    if (m_channels.empty()) return;
    channel = std::clamp(channel, 0, channelCount() - 1);
    Channel& ch = m_channels[size_t(channel)];
    // A start point counts as leading only while every sample held so far is a start point; one
    // added after a real sample is an ordinary sample.
    const bool leading = ch.startPoints == ch.count;
    append(ch, clampToScale(value, m_min, m_max));
    if (leading) ++ch.startPoints;
    update();
}

void StripChart::append(Channel& ch, int value)
{
    // Growth phase: while the ring is below capacity and completely filled, a push_back keeps the
    // oldest sample at index 0 with head still 0.
    if (int(ch.ring.size()) < m_bufferSize && ch.count == int(ch.ring.size())) {
        // Still growing: the ring is a plain array with the oldest first.
        ch.ring.push_back(value);
        ++ch.count;
        return;
    }
    if (ch.count < int(ch.ring.size())) {
        ch.ring[size_t((ch.head + ch.count) % int(ch.ring.size()))] = value;
        ++ch.count;
        return;
    }
    // The ring is at capacity and full, so the new value takes the oldest slot and head moves on
    // to the next-oldest.
    ch.ring[size_t(ch.head)] = value; // full: overwrite the oldest
    ch.head = (ch.head + 1) % int(ch.ring.size());
    // The sample just overwritten may have been a start point, so this keeps startPoints counting
    // only leading samples that are still held.
    ch.startPoints = std::max(0, ch.startPoints - 1);
}

void StripChart::resizeRing(Channel& ch, int capacity)
{
    const int keep = std::min(ch.count, capacity);
    std::vector<int> ring;
    ring.reserve(size_t(keep));
    // Copies the newest keep samples, oldest first: with count 10 and capacity 4, logical indexes
    // 6 to 9 become 0 to 3.
    for (int i = ch.count - keep; i < ch.count; ++i) ring.push_back(ch.at(i));
    ch.ring = std::move(ring);
    // The dropped samples are the oldest ones, so they come off the leading start points first.
    ch.startPoints = std::max(0, ch.startPoints - (ch.count - keep));
    ch.head = 0;
    ch.count = keep;
}

int StripChart::sampleCount(int channel) const
{
    if (channel < 0 || channel >= channelCount()) return 0;
    return m_channels[size_t(channel)].count;
}

int StripChart::sample(int channel, int index) const
{
    if (channel < 0 || channel >= channelCount()) return 0;
    const Channel& ch = m_channels[size_t(channel)];
    if (index < 0 || index >= ch.count) return 0;
    return ch.at(index);
}

int StripChart::lastSample(int channel) const
{
    const int n = sampleCount(channel);
    return n ? sample(channel, n - 1) : 0;
}

QSize StripChart::sizeHint() const { return QSize(240, 120); }

int StripChart::yOf(int value) const
{
    // The bottom row is the minimum, the top row the maximum.
    const double f = scaleFraction(value, m_min, m_max);
    // A fraction of 0.25 on a widget 101 pixels high gives row lround(100 × 0.75) = 75; 0 gives
    // the bottom row 100.
    return int(std::lround((height() - 1) * (1.0 - f)));
}

void StripChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width(), h = height();
    if (m_color.visible()) p.fillRect(rect(), m_color.color());

    // Grid: lines every GridSize pixels from the bottom-left corner.
    if (m_gridLineWidth > 0 && m_gridColor.visible()) {
        for (int x = 0; x < w; x += m_gridSize) p.fillRect(x, 0, m_gridLineWidth, h, m_gridColor.color());
        // The first horizontal line lies on the bottom rows, and each further line is GridSize
        // pixels higher.
        for (int y = h - m_gridLineWidth; y >= 0; y -= m_gridSize) p.fillRect(0, y, w, m_gridLineWidth, m_gridColor.color());
    }
    if (m_baseColor.visible()) {
        // An offset of 0 puts the line on the bottom row and 100 on the top row. With h = 101 and
        // an offset of 25, the line is on row 75.
        const int y = int(std::lround((h - 1) * (1.0 - m_baseOffset / 100.0)));
        p.fillRect(0, y, w, 1, m_baseColor.color());
    }

    // Traces: the newest sample on the right edge, one every Frequency pixels.
    const int fit = w / m_frequency + 2;
    for (const Channel& ch : m_channels) {
        if (ch.count == 0 || !ch.color.visible()) continue;
        // start points are drawn only while the channel has nothing else
        const int drawn = ch.count > ch.startPoints ? ch.count - ch.startPoints : ch.count;
        const int n = std::min(drawn, fit);
        m_trace.resize(n);
        for (int i = 0; i < n; ++i) {
            const int sampleIndex = ch.count - n + i;
            // The newest sample sits at x = w - 1, and each older one Frequency pixels further
            // left.
            m_trace[i] = QPoint(w - 1 - (n - 1 - i) * m_frequency, yOf(ch.at(sampleIndex)));
        }
        p.setPen(ch.color.color());
        // A polyline needs at least two points, so a lone sample is drawn as a single pixel.
        if (n == 1) p.drawPoint(m_trace[0]);
        else p.drawPolyline(m_trace.constData(), n);
    }
}

} // namespace qr
