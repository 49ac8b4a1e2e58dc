#pragma once
// A timer owned by a form or data module, stopped and started through its Tag
// marker: 99 stopped, 999 a REST poll timer being torn down, 88 the event
// engine paused by the start-up login, 0 running. Its handler checks the
// marker itself and returns at once when it sees a stop marker.
//
// Paced timers deliver their next tick one interval after the previous
// handler returned, so ticks never overlap. Message timers repeat at a fixed
// interval. Tests call fire() to run one tick deterministically.
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <functional>

namespace qr {

namespace tag {
constexpr int Running = 0;
constexpr int Stopped = 99;
constexpr int TearingDown = 999;
constexpr int Paused = 88;
} // namespace tag

class MarkedTimer : public QObject {
    Q_OBJECT
    // The Tag is the object's "Tag" property, so a form's component list and
    // the timer read and write the same marker; the timer keeps it as a
    // number, since its handlers read it once per record of a pass.
    Q_PROPERTY(int Tag READ tag WRITE setTag)
public:
    enum class Kind { Paced, Message };

    MarkedTimer(const QString& name, int intervalMs, Kind kind, QObject* parent = nullptr);

    void setHandler(std::function<void()> handler) { m_handler = std::move(handler); }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool stopMarked() const
    {
        const int t = tag();
        return t == tag::Stopped || t == tag::TearingDown || t == tag::Paused;
    }

    int interval() const { return m_interval; }
    void setInterval(int ms);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    Kind kind() const { return m_kind; }
    // True while its handler runs: a timer freed from its own tick must be
    // deleted later, any other may go at once.
    bool inHandler() const { return m_inHandler; }

    // Runs one tick now (the handler, under the exception guard).
    void fire();


private:
    void onTimeout();

    QTimer m_timer;
    int m_tag = tag::Stopped;
    std::function<void()> m_handler;
    int m_interval;
    bool m_enabled = false;
    bool m_inHandler = false;
    Kind m_kind;
};

} // namespace qr
