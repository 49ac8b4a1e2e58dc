#pragma once
// The program's file log: one line per event, "yyyy-mm-dd hh:nn:ss; " and the
// text, appended to "LOG/<program file name>.log" in the program folder.
// Secrets never reach it: callers pass texts without them.
#include <QString>

namespace qr {

class FileLog {
public:
    // Switches the log on, writing into folder/LOG/<programName>.log.
    static void open(const QString& programFolder, const QString& programName);
    static void close();
    static bool isOpen();
    static QString path();
    // Appends one line; does nothing while the log is switched off.
    static void write(const QString& text);

    // A name as a log line shows it: names come from configuration and
    // outside data, so a long one is cut to NameLength characters and "...".
    static constexpr int NameLength = 60;
    static QString name(const QString& text);
};

} // namespace qr
