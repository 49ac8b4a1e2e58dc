#pragma once
// Opens a file with the desktop's default program (a workbook in the
// spreadsheet program, a page in the browser). Tests install a recorder
// that keeps the names instead of starting anything.
#include <QString>
#include <QStringList>
#include <memory>

namespace qr {

class DesktopOpen {
public:
    virtual ~DesktopOpen() = default;
    virtual void open(const QString& fileName) = 0;

    static DesktopOpen& instance();
    static void install(std::shared_ptr<DesktopOpen> opener);
};

// QDesktopServices::openUrl on the file's local URL (no shell involved); when
// nothing can open it, a notice names the file.
class QtDesktopOpen : public DesktopOpen {
public:
    void open(const QString& fileName) override;
};

class RecordingDesktopOpen : public DesktopOpen {
public:
    QStringList opened;
    void open(const QString& fileName) override { opened << fileName; }
};

} // namespace qr
