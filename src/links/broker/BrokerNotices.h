#pragma once
// The notices of the built-in broker at the bottom right of the screen.
// Texts that come from the clients are HTML-escaped, and user names are cut
// as in the log.
//
// The notices share one window, and each one laid out costs the main thread
// a good part of a millisecond: thousands of clients that leave at once (a
// network break) would hold it for a second. So the board shows at most one
// notice every ShowEveryMs, the others wait their turn in the order they
// were raised; of the greetings (welcome, farewell), the rejections and the
// warnings only the latest of each kind waits.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>

namespace qr::broker {

class NoticeBoard : public QObject {
    Q_OBJECT
public:
    static constexpr int ShowEveryMs = 100;

    explicit NoticeBoard(QObject* parent = nullptr);

    void welcome(const QString& userName);
    void rejected(const QString& userName);
    void farewell(const QString& userName);
    void deviceWriteFailed(const QString& topic, const QString& payload);
    // A value that could not be forwarded to the external broker.
    void cannotForward();

private:
    enum Kind { Greeting, Rejection, Warning, KindCount };
    struct Waiting {
        QString html;
        quint64 raised = 0; // order of raising; 0 when none waits
    };
    void post(Kind kind, const QString& html);
    void show();

    QTimer m_show;
    QElapsedTimer m_shown; // since the last notice shown
    std::array<Waiting, KindCount> m_waiting;
    quint64 m_raised = 0;
};

} // namespace qr::broker
