#pragma once
// The record of an error for the next start (TagInit.LastKnownError and
// ErrorMessage) as the running program writes and clears it: never waiting
// for the configuration file on the main thread. While another program holds
// the file the write waits for it to be free (a look every few seconds), so
// a held file never holds the window; a later write replaces one that still
// waits, so the newest word is the one stored.
#include <QString>

namespace qr {

class Shell;

// A failure this run meets and goes on from (a history server that cannot be
// reached at the start): the record is written now or once the file is free.
void recordErrorWhenFree(Shell& s, const QString& message);
// The record shown to the operator is cleared, now or once the file is free.
void clearErrorWhenFree(Shell& s);
// A record written or cleared at once by its caller (the program's end)
// supersedes one that waits.
void endErrorRecordWait(Shell& s);

// The quit's clear, within the quit's bound: a run that ends by a quit is no
// crash. When the file cannot take it (another program holds it), a small
// file beside it says so, lastingly, for the next start.
void clearErrorAtQuit(Shell& s);
// A crash ends the program: its record is written now (a failure is
// tolerated), and a clear an earlier quit left for the next start no longer
// counts.
void recordErrorAtCrash(Shell& s, const QString& message);
// The start, before it reads the record of the last run: a clear the last
// quit could not store is taken when the small file can be removed, and is
// stored now or once the file is free. True when it was taken: the record
// found is no crash of the last run.
bool takeClearLeftByQuit(Shell& s);

} // namespace qr
