#include "history/export/BackgroundExport.h"

#include "common/AppException.h"
#include "history/export/ExportSnapshot.h"
#include "platform/DesktopOpen.h"
#include "platform/Dialogs.h"
#include "platform/OperatorAction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace qr {

void ExportProgress::rowDone()
{
    rowsWritten.fetch_add(1, std::memory_order_relaxed);
    if (stop.load(std::memory_order_relaxed))
        throw AppException(QStringLiteral("EAbort"), QStringLiteral("The export was stopped by the program's end."));
}

void ExportProgress::setTemporary(const QString& path)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_temporary = path;
}

QString ExportProgress::temporary() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_temporary;
}

namespace {

// One slice of the copy on the main thread: well under a tick.
constexpr qint64 SliceMs = 8;
constexpr int SliceRows = 512;
// A progress window once an export has taken this long.
constexpr qint64 ProgressAfterMs = 1000;
// How long the program's end waits for the workers to stop.
constexpr int StopWaitMs = 1000;

struct Job {
    ExportDataSet data;
    QPointer<QAbstractItemModel> source;
    QStringList fields;
    QString fileName;
    ExportWriter write;
    std::unique_ptr<ExportSnapshot> rows;
    std::shared_ptr<QAbstractItemModel> frozen; // the grid's own immutable rows, in place of `rows`
    int total = 0;
    ExportProgress progress;
    std::exception_ptr failure;
    std::thread worker;
    std::atomic<bool> workerDone{false};
    bool cursor = false;
    QElapsedTimer started;
    // main-thread calls go through it; it goes later, never inside one of its own calls
    struct Later {
        void operator()(QObject* o) const { o->deleteLater(); }
    };
    std::unique_ptr<QObject, Later> context{new QObject};
    QProgressDialog* dialog = nullptr;
    QTimer* ticker = nullptr;
    std::vector<QMetaObject::Connection> watching;
};

std::vector<std::shared_ptr<Job>>& jobs()
{
    static std::vector<std::shared_ptr<Job>> list;
    return list;
}

bool withWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void release(Job& job)
{
    for (const auto& c : job.watching) QObject::disconnect(c);
    job.watching.clear();
    delete job.ticker;
    job.ticker = nullptr;
    if (job.worker.joinable()) job.worker.join();
    delete job.dialog;
    job.dialog = nullptr;
    if (job.cursor) QApplication::restoreOverrideCursor();
    job.cursor = false;
}

void finish(const std::shared_ptr<Job>& job)
{
    if (job->progress.stop) return; // stopped by the program's end: no box
    release(*job);
    auto& list = jobs();
    list.erase(std::remove(list.begin(), list.end(), job), list.end());
    operatorAction([&] {
        if (job->failure) std::rethrow_exception(job->failure);
        Dialogs::instance().message(BoxKind::Confirmation,
                                    QStringLiteral("Export Data To ") + job->fileName + QStringLiteral(" Completed Succesfully"));
        DesktopOpen::instance().open(job->fileName);
    });
}

void showProgress(Job& job)
{
    if (!withWidgets() || job.progress.stop || job.started.elapsed() < ProgressAfterMs) return;
    const int copied = job.frozen ? job.total : job.rows ? job.rows->copied() : 0;
    const int done = copied + std::min(job.progress.rowsWritten.load(), copied);
    if (!job.dialog) {
        // the file's name only: a long path would make the window wider than the screen
        job.dialog = new QProgressDialog(QStringLiteral("Export Data To ") + QFileInfo(job.fileName).fileName(), QString(), 0, 1);
        job.dialog->setWindowTitle(QStringLiteral("Export"));
        job.dialog->setAutoClose(false);
        job.dialog->setAutoReset(false);
        job.dialog->setMinimumDuration(0);
        job.dialog->show();
    }
    // the copy is the first half, the writing the second
    job.dialog->setMaximum(std::max(2 * job.total, 1));
    job.dialog->setValue(std::min(done, job.dialog->maximum()));
}

void startWorker(const std::shared_ptr<Job>& job)
{
    for (const auto& c : job->watching) QObject::disconnect(c);
    job->watching.clear();
    QObject* context = job->context.get();
    job->worker = std::thread([job, context] {
        try {
            job->write(ExportDataSet(job->frozen ? job->frozen.get() : static_cast<QAbstractItemModel*>(job->rows.get())),
                       job->progress);
        } catch (...) {
            job->failure = std::current_exception();
        }
        // stopped by the program's end: nothing more to tell, the main
        // thread may be gone past its event loop
        if (!job->progress.stop) QMetaObject::invokeMethod(context, [job] { finish(job); }, Qt::QueuedConnection);
        job->workerDone = true;
    });
}

void copySlice(const std::shared_ptr<Job>& job)
{
    if (job->progress.stop) return; // the program ends
    try {
        if (!job->source)
            throw AppException(QStringLiteral("Exception"),
                               QStringLiteral("Export Data To %1 was not done: the grid was closed while its rows were read.")
                                   .arg(job->fileName));
        if (job->frozen) return startWorker(job);
        if (!job->rows) {
            job->rows = std::make_unique<ExportSnapshot>(job->data, job->fields);
            job->total = job->data.rowCount();
        }
        QElapsedTimer slice;
        slice.start();
        bool more = true;
        while (more && slice.elapsed() < SliceMs) more = job->rows->copyRows(job->data, SliceRows);
        if (!more) return startWorker(job);
    } catch (...) {
        job->failure = std::current_exception();
        return finish(job);
    }
    QTimer::singleShot(0, job->context.get(), [job] { copySlice(job); });
}

// A grid that changes while it is copied (a refresh, a new answer) is copied
// again from its first row: the file holds the rows of one moment.
void watchSource(const std::shared_ptr<Job>& job)
{
    QAbstractItemModel* m = job->data.model();
    if (!m) return;
    std::weak_ptr<Job> weak = job;
    auto again = [weak] {
        if (auto j = weak.lock(); j && !j->worker.joinable()) j->rows.reset();
    };
    QObject* c = job->context.get();
    job->watching = {QObject::connect(m, &QAbstractItemModel::modelReset, c, again),
                     QObject::connect(m, &QAbstractItemModel::layoutChanged, c, again),
                     QObject::connect(m, &QAbstractItemModel::rowsInserted, c, again),
                     QObject::connect(m, &QAbstractItemModel::rowsRemoved, c, again),
                     QObject::connect(m, &QAbstractItemModel::columnsInserted, c, again),
                     QObject::connect(m, &QAbstractItemModel::columnsRemoved, c, again),
                     QObject::connect(m, &QAbstractItemModel::dataChanged, c, again)};
}

void stopAllAtQuit()
{
    static bool hooked = false;
    if (hooked || !QCoreApplication::instance()) return;
    hooked = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { BackgroundExports::stopAll(); });
}

} // namespace

void startExport(const ExportDataSet& data, const QStringList& fields, const QString& fileName, ExportWriter write)
{
    auto job = std::make_shared<Job>();
    job->data = data;
    job->source = data.model();
    job->fields = fields;
    job->fileName = fileName;
    job->write = std::move(write);
    job->started.start();
    // rows the grid never changes are taken as they stand when the export is asked for
    if (auto* source = dynamic_cast<const FrozenRowsSource*>(data.model())) {
        job->frozen = source->frozenRows();
        job->total = ExportDataSet(job->frozen.get()).rowCount();
    }
    stopAllAtQuit();
    jobs().push_back(job);
    if (withWidgets()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        job->cursor = true;
    }
    watchSource(job);
    auto* ticker = new QTimer(job->context.get());
    job->ticker = ticker;
    std::weak_ptr<Job> weak = job;
    QObject::connect(ticker, &QTimer::timeout, [weak] {
        if (auto j = weak.lock()) showProgress(*j);
    });
    ticker->start(250);
    QTimer::singleShot(0, job->context.get(), [job] { copySlice(job); });
}

namespace BackgroundExports {

int running() { return int(jobs().size()); }

void stopAll()
{
    auto list = std::exchange(jobs(), {});
    for (const auto& job : list) job->progress.stop = true;
    // a writer stops at its next row; the workbook writer's packing of a
    // long sheet cannot be stopped and may take seconds: the quit does not
    // wait for it, its temporary file goes now and the thread ends with the
    // process (it only writes into the removed file, never at the target)
    QElapsedTimer waited;
    waited.start();
    for (const auto& job : list)
        while (job->worker.joinable() && !job->workerDone && waited.elapsed() < StopWaitMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (const auto& job : list) {
        if (job->worker.joinable() && !job->workerDone) {
            const QString temporary = job->progress.temporary();
            if (!temporary.isEmpty()) QFile::remove(temporary);
            job->worker.detach();
        }
        release(*job);
    }
}

bool waitIdle(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (running() > 0 && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return running() == 0;
}

} // namespace BackgroundExports

} // namespace qr
