#pragma once
// How every export (a workbook or an HTML page, from every viewer, the alarm
// log window and the REST grids) writes its file without holding the window:
// the rows the export needs are copied from the grid on the main thread, a
// short slice per turn of the event loop, then formatted and written by a
// worker thread of their own while the window, the broker and the ticks go
// on. The busy cursor shows meanwhile, and a progress window when the export
// takes seconds. The result comes back on the main thread: the box "Export
// Data To <file> Completed Succesfully" and the file opened with the
// desktop's program, or the error box that says why.
#include "history/export/ExportDataSet.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>

namespace qr {

// What a writer on the worker tells and is told.
struct ExportProgress {
    std::atomic<int> rowsWritten{0};
    std::atomic<bool> stop{false}; // the program quits: end without a file
    // Throws when the export is to stop; writers call it once per row.
    void rowDone();
    // The file the writer fills before it takes the target's place: the
    // program's end removes it when the writer cannot stop in time (the
    // workbook writer's packing cannot be stopped half-way).
    void setTemporary(const QString& path);
    QString temporary() const;

private:
    mutable std::mutex m_lock;
    QString m_temporary;
};

// Writes `rows` (the copy of the grid's rows, typed as the grid's model
// holds them) to the file; throws AppException when it cannot.
using ExportWriter = std::function<void(const ExportDataSet& rows, ExportProgress& progress)>;

// Starts an export of `data`'s fields `fields` (all when empty) with
// `write`, and returns at once; `fileName` is the file named in the boxes
// and opened afterwards.
void startExport(const ExportDataSet& data, const QStringList& fields, const QString& fileName, ExportWriter write);

namespace BackgroundExports {
// Exports that have not yet told their result.
int running();
// The program ends: every export stops without a file and without a box
// (the temporary file goes, the target stays as it was). Returns once every
// worker has stopped, or after a short wait with the temporary files of
// those still packing removed (they end with the process).
void stopAll();
// Waits (at most timeoutMs, running the event loop) until none runs; tests.
bool waitIdle(int timeoutMs = 120000);
} // namespace BackgroundExports

} // namespace qr
