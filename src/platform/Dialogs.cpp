/*
 * Supplies the process-wide Dialogs object. It is created as QtDialogs on first use unless one was
 * installed, and install replaces it. QtDialogs shows QMessageBox and QFileDialog boxes, parented
 * to the active window and titled with the application name. ScriptedDialogs records each text or
 * caption it is asked to show. It answers from queued lists and gives a fixed default once a list
 * is empty. qtFileFilters converts pipe-separated filter text into Qt filter strings.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace qr {

namespace {
std::shared_ptr<Dialogs>& installed()
{
    static std::shared_ptr<Dialogs> d;
    return d;
}
QWidget* activeWindow() { return QApplication::activeWindow(); }
} // namespace

Dialogs& Dialogs::instance()
{
    // The default is created lazily, only when nothing was installed before the first call.
    if (!installed()) installed() = std::make_shared<QtDialogs>();
    return *installed();
}

void Dialogs::install(std::shared_ptr<Dialogs> dialogs) { installed() = std::move(dialogs); }

void QtDialogs::message(BoxKind kind, const QString& text)
{
    switch (kind) {
    // Any kind other than Error and Warning is shown as information.
    case BoxKind::Error: QMessageBox::critical(activeWindow(), QApplication::applicationName(), text); break;
    case BoxKind::Warning: QMessageBox::warning(activeWindow(), QApplication::applicationName(), text); break;
    default: QMessageBox::information(activeWindow(), QApplication::applicationName(), text); break;
    }
}

Answer QtDialogs::ask(const QString& text, bool yesNo)
{
    if (yesNo) {
        // Closing the box counts as the negative answer: anything but Yes is No, and anything but
        // Ok is Cancel.
        return QMessageBox::question(activeWindow(), QApplication::applicationName(), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    return QMessageBox::question(activeWindow(), QApplication::applicationName(), text,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

Answer QtDialogs::askSaveChanges(const QString& text)
{
    // Save is the default button; Save maps to Yes, Discard to No, and closing the box to Cancel.
    switch (QMessageBox::question(activeWindow(), QApplication::applicationName(), text,
                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save)) {
    case QMessageBox::Save: return Answer::Yes;
    case QMessageBox::Discard: return Answer::No;
    default: return Answer::Cancel;
    }
}

QString QtDialogs::saveFileName(const QString& caption, const QString& filter)
{
    return QFileDialog::getSaveFileName(activeWindow(), caption, QString(), filter);
}

QString QtDialogs::saveFile(const QString& caption, const QString& filters, const QString& folder, int& filterIndex)
{
    // The filters here are already in Qt form, e.g. "Workbook (*.xlsx);;Page (*.htm)".
    const QStringList list = filters.split(QStringLiteral(";;"));
    QString chosen;
    QString name = QFileDialog::getSaveFileName(activeWindow(), caption, folder, filters, &chosen);
    // filterIndex is 1-based; when the chosen filter is not in the list (indexOf gives -1), it
    // becomes max(1, 0) = 1.
    filterIndex = std::max<int>(1, int(list.indexOf(chosen)) + 1);
    // A cancelled dialog returns an empty name, but filterIndex is still set.
    if (name.isEmpty()) return name;
    // the chosen filter's extension when the name has none
    if (QFileInfo(name).suffix().isEmpty()) {
        const QString f = list.value(filterIndex - 1);
        const int star = f.indexOf(QStringLiteral("*."));
        // For "Workbook (*.xlsx)", star is 10 and ')' is at 16, so mid(11, 5) appends ".xlsx".
        if (star >= 0) name += f.mid(star + 1, f.indexOf(QLatin1Char(')'), star) - star - 1);
    }
    return name;
}

QString ScriptedDialogs::saveFile(const QString& caption, const QString& filters, const QString& folder, int& filterIndex)
{
    // The folder is recorded, the filter index is taken from its queue (or 1), and the name comes
    // from saveFileName, which also records the caption.
    saveFolders.push_back(folder);
    filterIndex = 1;
    if (!filterIndexes.empty()) {
        filterIndex = filterIndexes.front();
        filterIndexes.pop_front();
    }
    return saveFileName(caption, filters);
}

QStringList qtFileFilters(const QString& filters)
{
    // "Name|*.a;*.b|Other|*.c" becomes Qt's "Name (*.a *.b)", "Other (*.c)".
    const QStringList parts = filters.split(QLatin1Char('|'));
    QStringList qtFilters;
    // Parts are taken in name/pattern pairs; a trailing name with no pattern is dropped, so
    // "A|*.a|B" gives only "A (*.a)".
    for (int i = 0; i + 1 < parts.size(); i += 2)
        qtFilters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                         QLatin1Char(')');
    return qtFilters;
}

QString QtDialogs::openFile(const QString& caption, const QString& filters, const QString& folder)
{
    return QFileDialog::getOpenFileName(activeWindow(), caption, folder, qtFileFilters(filters).join(QStringLiteral(";;")));
}

QString ScriptedDialogs::openFile(const QString& caption, const QString& filters, const QString& folder)
{
    // The caption is recorded as a Confirmation entry, so showed() can find it.
    shown.push_back({BoxKind::Confirmation, caption});
    openFolders.push_back(folder);
    openFilters.push_back(filters);
    // An empty queue answers as a cancelled dialog would, with an empty name.
    if (openedFiles.empty()) return {};
    QString f = openedFiles.front();
    openedFiles.pop_front();
    return f;
}

Answer ScriptedDialogs::ask(const QString& text, bool yesNo)
{
    shown.push_back({BoxKind::Confirmation, text});
    // With no scripted answer left, the affirmative choice for the box's kind is returned.
    if (answers.empty()) return yesNo ? Answer::Yes : Answer::Ok;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

Answer ScriptedDialogs::askSaveChanges(const QString& text)
{
    shown.push_back({BoxKind::Confirmation, text});
    // Yes stands for Save, matching QtDialogs' mapping.
    if (answers.empty()) return Answer::Yes;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

QString ScriptedDialogs::saveFileName(const QString& caption, const QString&)
{
    shown.push_back({BoxKind::Confirmation, caption});
    if (files.empty()) return {};
    QString f = files.front();
    files.pop_front();
    return f;
}

bool ScriptedDialogs::showed(const QString& text) const
{
    // Matches only the exact text of any box recorded so far.
    for (const auto& s : shown)
        if (s.text == text) return true;
    return false;
}

} // namespace qr
