#pragma once
// The viewers' fixtures: a real history server seeded with a day of rows,
// scripted dialogs and desktop, and a configuration database with two
// variables.
#include "history/HistoryFixture.h"

#include "MainThreadHold.h"
#include "SchemaScript.h"
#include "TimePeriods.h"
#include "history/viewers/TForm14.h"
#include "history/HistoryReads.h"
#include <QPointer>
#include "history/viewers/TForm25.h"
#include "history/viewers/TForm28.h"
#include "platform/ConfigDatabase.h"
#include "platform/AlarmBanner.h"
#include "platform/DesktopOpen.h"
#include "text/DayCount.h"
#include "widgets/web/WebView.h"

#include <QApplication>
#include <QPrinter>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QSet>
#include <QGraphicsTextItem>
#include <QRegularExpression>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QValueAxis>
#include <ctime>

namespace qr::test {

inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "test_viewers";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        prepareWebEngine(); // the map page is a web view
        return new QApplication(argc, argv);
    }();
    return *a;
}

// The texts a chart draws along its axes that read as `pattern`, left to
// right and then top to bottom.
inline QStringList drawnLabels(QChartView* view, const QString& pattern)
{
    QCoreApplication::processEvents();
    const QRegularExpression re(QStringLiteral("^(%1)$").arg(pattern));
    QList<QGraphicsTextItem*> items;
    for (QGraphicsItem* i : view->scene()->items())
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(i); t && t->isVisible() && re.match(t->toPlainText()).hasMatch())
            items << t;
    std::sort(items.begin(), items.end(), [](QGraphicsTextItem* a, QGraphicsTextItem* b) {
        const QPointF pa = a->scenePos(), pb = b->scenePos();
        return pa.y() != pb.y() && std::abs(pa.y() - pb.y()) > 2 ? pa.y() > pb.y() : pa.x() < pb.x();
    });
    QStringList out;
    for (QGraphicsTextItem* t : items) out << t->toPlainText();
    return out;
}

// Checks a chart's time axis as it is drawn: ticks evenly from its minimum
// to its maximum, at least two, each with a text of its own, side by side
// in the plot's width, the period [from, to] inside.
inline void expectReadableTimeAxis(QChartView* view, const QDateTime& from, const QDateTime& to)
{
    auto* axis = qobject_cast<QDateTimeAxis*>(view->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    const QString format = axis->format();
    const qint64 lo = axis->min().toMSecsSinceEpoch(), hi = axis->max().toMSecsSinceEpoch();
    const int n = axis->tickCount();
    ASSERT_GE(n, 2);
    QStringList ticks;
    int widest = 0;
    const QFontMetrics metrics(axis->labelsFont());
    for (int i = 0; i < n; ++i) {
        ticks << QDateTime::fromMSecsSinceEpoch(lo + (hi - lo) * i / (n - 1)).toString(format);
        widest = std::max(widest, metrics.horizontalAdvance(ticks.last()));
    }
    const std::string shown = (ticks.join(QStringLiteral(" | ")) + QStringLiteral(" at ")
                               + QString::number(int(view->chart()->plotArea().width())) + QStringLiteral(" px"))
                                  .toStdString();
    EXPECT_EQ(QSet<QString>(ticks.begin(), ticks.end()).size(), n) << "no two ticks read the same: " << shown;
    QString pattern = QRegularExpression::escape(format);
    pattern.replace(QRegularExpression(QStringLiteral("[dMyhms]")), QStringLiteral("[0-9]"));
    EXPECT_EQ(drawnLabels(view, pattern), ticks) << shown;
    EXPECT_LT(n * widest, view->chart()->plotArea().width()) << "the labels fit side by side: " << shown;
    EXPECT_LE(lo, from.toMSecsSinceEpoch()) << shown;
    EXPECT_GE(hi, to.toMSecsSinceEpoch()) << shown;
}

// Checks a chart's value axis as it is drawn: a label at each tick, each
// one whole (a number, never cut short to "10..."), reading its tick's
// value, inside the chart left of the plot, and the plot beginning right
// after the widest of them.
inline void expectWholeValueLabels(QChart* chart)
{
    QCoreApplication::processEvents();
    auto* axis = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
    ASSERT_NE(axis, nullptr);
    const QRectF plot = chart->plotArea();
    QList<QGraphicsTextItem*> labels;
    for (QGraphicsItem* i : chart->scene()->items()) {
        auto* t = dynamic_cast<QGraphicsTextItem*>(i);
        if (!t || !t->isVisible() || t->toPlainText().isEmpty()) continue;
        const QRectF r = t->sceneBoundingRect();
        // the lowest label stands at the plot's bottom, the time axis's below it
        if (r.center().x() < plot.left() && r.center().y() > plot.top() - 2 && r.center().y() < plot.bottom() + r.height() / 4)
            labels << t;
    }
    std::sort(labels.begin(), labels.end(),
              [](QGraphicsTextItem* a, QGraphicsTextItem* b) { return a->sceneBoundingRect().top() < b->sceneBoundingRect().top(); });
    QStringList texts;
    for (QGraphicsTextItem* t : labels) texts << t->toPlainText();
    const std::string shown = (texts.join(QStringLiteral(" | ")) + QStringLiteral(" for %1 to %2, plot from x %3")
                                                                       .arg(axis->min(), 0, 'f', 5)
                                                                       .arg(axis->max(), 0, 'f', 5)
                                                                       .arg(plot.left()))
                                  .toStdString();
    const int n = axis->tickCount();
    ASSERT_EQ(labels.size(), n) << shown;
    const double step = (axis->max() - axis->min()) / (n - 1);
    qreal widest = 0;
    for (int i = 0; i < n; ++i) {
        bool number = false;
        const double value = texts[i].toDouble(&number);
        EXPECT_TRUE(number) << "label " << i << " whole: " << shown;
        if (number) EXPECT_NEAR(value, axis->max() - i * step, step / 2) << shown;
        const QRectF r = labels[i]->sceneBoundingRect();
        EXPECT_GE(r.left(), 0) << shown;
        EXPECT_LE(r.right(), plot.left()) << shown;
        widest = std::max(widest, r.right());
    }
    EXPECT_LT(plot.left() - widest, 16) << "the plot takes the rest: " << shown;
}

// Made before the fixture's widgets.
// The process's local time zone for one test (the rows' times are local
// wall-clock times), put back afterwards.
class LocalZone {
public:
    explicit LocalZone(const char* zone) : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_old.isNull()) qunsetenv("TZ");
        else qputenv("TZ", m_old);
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    QByteArray m_old;
};

struct WithApplication {
    WithApplication() { app(); }
};

class DataLogViewer : private WithApplication, public HistoryFixture {
protected:
    void SetUp() override
    {
        app();
        HistoryFixture::SetUp();
        clock.setNow(toDayCount(QDate(2026, 12, 13), QTime(12, 40)));
        peer.execAsRoot({"DROP DATABASE IF EXISTS ViewerLog"});
        createHistory("ViewerLog");
        exec({"INSERT INTO tagitem (ID, ItemName, Minimum, Maximum, Latitude, Longitude) VALUES"
              " (5, 'Tank Level', 0, 100, '-7.25', '112.75'), (7, 'Pump', 0, 0, '', ''), (9, '', 0, 0, '', '')",
              "INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES"
              " (5, '2026-12-13 11:59:59.900', 40), (5, '2026-12-13 12:00:00', 41), (5, '2026-12-13 12:30:00', 45),"
              " (5, '2026-12-13 12:59:59.999', 43), (5, '2026-12-13 13:00:00', 50), (7, '2026-12-13 12:10:00', 1),"
              " (5, '2026-12-12 08:00:00', 10), (5, '2026-12-12 09:00:00', 20), (5, '2026-12-01 00:00:00', 5)",
              "INSERT INTO alarmlog (ID, AlarmDateTime, DataValue, LowLimit, HighLimit, AlarmMessage, AlarmFlag, AlarmPriority)"
              " VALUES (5, '2026-12-13 12:30:00', 95, 20, 80, 'Tank high', 2, 4),"
              " (5, '2026-12-13 12:31:00', 95, 20, 80, 'Acknowledged', 0, 1), (7, '2026-12-13 12:10:00', 1, 0, 0, 'Pump', 2, 4)"});
        Dialogs::install(dialogs);
        DesktopOpen::install(desktop);
        host.history = &settings;
        host.banner = &banner;
        host.programFolder = files.path();
    }
    void TearDown() override
    {
        delete window;
        Dialogs::install(nullptr);
        DesktopOpen::install(nullptr);
        HistoryFixture::TearDown();
    }
    void exec(const QStringList& statements)
    {
        for (const QString& s : statements) peer.execAsRoot({"USE ViewerLog", s});
    }
    // Variable 5's rows for the time axis checks: one at the start of each
    // period (newest first, as rows that waited in the queue land) and one at
    // their common end.
    void rowsOfPeriods(const QDateTime& end)
    {
        const QString row = QStringLiteral("INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES (5, '%1', %2)");
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        for (const auto& p : qr::test::periodsEndingAt(end)) exec({row.arg(p.from.toString(format)).arg(30)});
        exec({row.arg(end.toString(format)).arg(35)});
    }
    // `many` rows of variable 5, one a second from the start of the day
    // `first` on, each valued by `value` (an expression of seq, 1 to many).
    void manyRows(int many, const QString& first, const QString& value)
    {
        exec({QStringLiteral("INSERT INTO taglog (ID, DataDateTime, DataValue) SELECT 5, TIMESTAMP('%1') + INTERVAL seq - 1 SECOND, %2"
                             " FROM seq_1_to_%3")
                  .arg(first, value)
                  .arg(many)});
    }
    // The viewer opened as the program opens it, once its list has come:
    // nullptr when the list could not be read (the window closed again).
    TForm14* openWindow()
    {
        QPointer<TForm14> opened = TForm14::open(host);
        window = opened;
        answered();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = opened;
        return window;
    }
    // A first window opened and closed on the quick server: it makes what a
    // process makes once (fonts, the chart's and the grid's first layout,
    // libraries paged in), which on a loaded machine alone holds the main
    // thread for seconds and is no server's wait.
    void openFirstWindow()
    {
        QPointer<TForm14> first = TForm14::open(host);
        ASSERT_TRUE(HistoryReads::waitIdle());
        QCoreApplication::processEvents();
        delete first.data();
    }
    // The windows' reads answered (an answer may start another read: the
    // list's, the first chart's; a search's, the pick of its first occurrence).
    static void answered()
    {
        for (int i = 0; i < 100 && (i == 0 || HistoryReads::unanswered() > 0); ++i) {
            ASSERT_TRUE(HistoryReads::waitIdle());
            QCoreApplication::processEvents();
        }
    }
    static QList<QPointF> points(QLineSeries* s) { return s->points(); }

    AlarmBanner banner;
    ViewerHost host;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<RecordingDesktopOpen> desktop = std::make_shared<RecordingDesktopOpen>();
    QTemporaryDir files;
    QPointer<TForm14> window;
};

// The event-log viewer: occurrences of a period, their rows by name and
// time, deletion of one occurrence, export.
class EventLogViewer : public DataLogViewer {
protected:
    void SetUp() override
    {
        DataLogViewer::SetUp();
        QString error;
        ASSERT_TRUE(schema::createDatabase(files.filePath("Quantrove.mdb"), schema::Kind::Config, false, &error));
        config = ConfigDatabase::open("viewer_config", files.filePath("Quantrove.mdb"));
        QSqlQuery q(config);
        ASSERT_TRUE(q.exec("INSERT INTO TagVariable (ID, Notes, ItemName) VALUES (5, 'Level', 'Tank Level'),"
                           " (7, 'Pump', 'Pump')"));
        // two firings at the same second interleaved with another event's rows
        exec({"INSERT INTO tagevent (EventName, DataDateTime, ID, DataValue) VALUES"
              " ('Start', '2026-12-13 12:00:00', 5, '10'), ('Stop', '2026-12-13 12:00:00', 7, 'OFF'),"
              " ('Start', '2026-12-13 12:00:00', 7, 'ON'), ('Start', '2026-12-13 12:00:00', 99, 'x'),"
              " ('Start', '2026-12-13 12:05:00', 5, '11'), ('Old', '2026-11-30 12:00:00', 5, '1')"});
    }
    void TearDown() override
    {
        delete events;
        config = {};
        ConfigDatabase::close("viewer_config");
        DataLogViewer::TearDown();
    }
    QStringList detail() const
    {
        QStringList out;
        for (int r = 0; r < events->DtEvent.rowCount(); ++r)
            out << events->DtEvent.index(r, 3).data().toString() + "|" + events->DtEvent.index(r, 6).data().toString() + "|"
                       + events->DtEvent.index(r, 5).data().toString();
        return out;
    }
    QSqlDatabase config;
    TForm25* events = nullptr;
};

} // namespace qr::test
