// The exports as the viewers' and grids' buttons start them (exportGrid with
// the scripted save dialog): values beyond a workbook's limits, and targets
// that cannot be written. Neither ever reaches the exception policy, which
// would end the program.
#include "ExportFixture.h"
#include "MainThreadHold.h"

#include "history/export/DataToHTML.h"
#include "history/export/ExcelExport.h"
#include "history/export/GridExport.h"
#include "peers/FullDisk.h"
#include "peers/HeldFile.h"
#include "platform/ExceptionGuard.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThread>
#include <ctime>
#include <QDir>
#include <QJsonArray>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qr::test {
namespace {

// A table that reports its size without holding it: a sheet's row and
// column limits are reached without building a million rows.
class LazyTable : public QAbstractTableModel {
public:
    LazyTable(int rows, int columns) : m_rows(rows), m_columns(columns) {}
    int rowCount(const QModelIndex& = {}) const override { return m_rows; }
    int columnCount(const QModelIndex& = {}) const override { return m_columns; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(i.row() * 10 + i.column()) : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole) return QStringLiteral("C%1").arg(section);
        return QAbstractTableModel::headerData(section, o, role);
    }

private:
    int m_rows, m_columns;
};

class ExportLimits : public ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        setExceptionPolicy([this](const CaughtError& e) { reachedPolicy << e.message; });
    }
    void TearDown() override
    {
        setExceptionPolicy(nullptr);
        ExportFixture::TearDown();
    }
    // What the export button does with the file chosen in the save dialog
    // (filter 1: the workbook, 2: the HTML page).
    void exportAs(QAbstractItemModel& data, const std::vector<GridColumn>& columns, const QString& file, int filter,
                  const QString& sheet = QStringLiteral("ItemTag"))
    {
        dialogs->files.push_back(file);
        dialogs->filterIndexes.push_back(filter);
        exportGrid({ExportDataSet(&data), columns, sheet, QStringLiteral("DATA LOGGER"), dir.path()});
        exported();
    }
    bool completed() const
    {
        for (const auto& s : dialogs->shown)
            if (s.text.endsWith(QStringLiteral(" Completed Succesfully"))) return true;
        return false;
    }
    QString errorBox() const
    {
        for (const auto& s : dialogs->shown)
            if (s.kind == BoxKind::Error) return s.text;
        return {};
    }
    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QStringList reachedPolicy;
};

TEST_F(ExportLimits, ValuesBeyondAWorkbooksLimitsAreCutWithTheMarkOrRefused)
{
    const QString longText = QString(40000, QLatin1Char('x'));
    addRow(QDateTime(QDate(1850, 3, 1), QTime(6, 0)), std::nan(""), false, longText);

    // a 40,000-character cell: cut to 32,767 characters ending in the mark
    const QString book = dir.file(QStringLiteral("long.xlsx"));
    exportAs(model, gridColumns(), book, 1, QStringLiteral("Log [A]: *?/\\ of line one, the long one"));
    EXPECT_EQ(errorBox().toStdString(), "");
    EXPECT_TRUE(completed());
    const QJsonObject read = readWorkbook(book);
    const QString cut = cell(read, 3, 3);
    EXPECT_EQ(cut.size(), QStringLiteral("text:").size() + 32767);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("x [cut]")));
    // the sheet name without []:*?/\ and cut to 31 characters
    EXPECT_EQ(read[QStringLiteral("sheets")].toArray(), QJsonArray{QStringLiteral("Log A  of line one, the long on")});
    // a date before 1900 and a number that is no number go in as their texts
    EXPECT_EQ(cell(read, 3, 0), "text:1850-03-01 06:00:00");
    EXPECT_TRUE(cell(read, 3, 1).startsWith("text:")) << cell(read, 3, 1).toStdString();
    EXPECT_EQ(cell(read, 1, 3), "text:High <Level> & more") << "texts within the limit stay whole";
    {
        QFile plain(dir.file(QStringLiteral("plain")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        EXPECT_EQ(QFileInfo(book).permissions(), plain.permissions()) << "the workbook is a file like any other";
        plain.remove();
    }

    // the HTML page has no such limit: the cell stays whole
    exportAs(model, gridColumns(), dir.file(QStringLiteral("long.xlsx")), 2);
    QFile page(dir.file(QStringLiteral("long.html")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(longText));

    // more rows or columns than a sheet holds: refused whole, nothing written
    struct Case {
        const char* name;
        int rows, columns;
        const char* says;
    };
    for (const Case& c : {Case{"rows", 1048576, 2, "1048576 rows"}, Case{"columns", 2, 16385, "16385 columns"}}) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        LazyTable big(c.rows, c.columns);
        const QString file = dir.file(QString::fromLatin1(c.name) + QStringLiteral(".xlsx"));
        exportAs(big, columnsOf(ExportDataSet(&big)), file, 1);
        EXPECT_TRUE(errorBox().contains(QString::fromLatin1(c.says))) << errorBox().toStdString();
        EXPECT_FALSE(completed());
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    EXPECT_EQ(entries(dir.path()), (QStringList{"long.html", "long.xlsx"})) << "no partial file";
    EXPECT_TRUE(reachedPolicy.isEmpty()) << reachedPolicy.join('\n').toStdString();
}

// Texts as a REST answer or the history server can carry them: characters a
// workbook (XML inside) or a page cannot hold are replaced by U+FFFD and the
// text goes on; rows of empty texts stay rows. Read back by openpyxl.
TEST_F(ExportLimits, CharactersAFileCannotHoldAreReplacedAndEmptyRowsStay)
{
    const QString mark(QChar(0xFFFD));
    const QString pair = QString::fromUtf8("\xF0\x9F\x94\xA5"); // a character beyond the first plane
    struct Case {
        const char* name;
        QString text, written;
    };
    const Case cases[] = {
        {"U+FFFE", QStringLiteral("abc") + QChar(0xFFFE) + QStringLiteral("def"), "abc" + mark + "def"},
        {"U+FFFF", QStringLiteral("abc") + QChar(0xFFFF) + QStringLiteral("def"), "abc" + mark + "def"},
        {"NUL", QStringLiteral("abc") + QChar(0) + QStringLiteral("def"), "abc" + mark + "def"},
        {"lone surrogates", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00),
         "a" + mark + "b" + mark},
        {"control characters", QStringLiteral("a") + QChar(0x01) + QStringLiteral("b") + QChar(0x1F) + QChar(0x7F),
         "a" + mark + "b" + mark + QChar(0x7F)},
        {"tab, line feed, a pair", QStringLiteral("a\tb\nc") + pair, QStringLiteral("a\tb\nc") + pair},
        {"NUL in a text over the cell's limit", QChar(0) + QString(40000, QLatin1Char('y')),
         mark + QString(32767 - 7, QLatin1Char('y')) + QStringLiteral(" [cut]")},
    };
    QStandardItemModel texts(0, 2);
    texts.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Note")});
    auto add = [&](const QString& name, const QString& note) {
        texts.appendRow({new QStandardItem(name), new QStandardItem(note)});
    };
    add(QString(), QString()); // a row of empty texts first, in the middle and last
    for (const Case& c : cases) add(QString::fromLatin1(c.name), c.text);
    add(QString(), QString());
    add(QStringLiteral("after"), QStringLiteral("x"));
    add(QString(), QString());
    // a column title can carry them too (a REST grid's titles come from its settings)
    const QString title = QStringLiteral("Note") + QChar(0xFFFF) + QChar(0) + QStringLiteral("x");
    const std::vector<GridColumn> columns{{QStringLiteral("Name"), QStringLiteral("Name"), Qt::AlignLeft, true},
                                          {title, QStringLiteral("Note"), Qt::AlignLeft, true}};

    const QString book = dir.file(QStringLiteral("texts.xlsx"));
    exportAs(texts, columns, book, 1);
    EXPECT_EQ(errorBox().toStdString(), "");
    EXPECT_TRUE(completed());
    const QJsonObject read = readWorkbook(book);
    const int n = int(std::size(cases));
    ASSERT_EQ(read[QStringLiteral("rows")].toArray().size(), 1 + n + 4) << "every row, the empty ones too";
    for (const int empty : {1, n + 2, n + 4})
        for (const int c : {0, 1}) EXPECT_EQ(cell(read, empty, c), QStringLiteral("none:")) << "row " << empty;
    EXPECT_EQ(cell(read, n + 3, 1), QStringLiteral("text:x"));
    EXPECT_EQ(cell(read, 0, 1), QStringLiteral("text:Note") + mark + mark + QStringLiteral("x"));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cell(read, i + 2, 1), QStringLiteral("text:") + cases[i].written);
    }

    // the page: the same replacement, and nothing a page cannot hold
    exportAs(texts, columns, book, 2);
    QFile page(dir.file(QStringLiteral("texts.html")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray bytes = page.readAll();
    for (const QByteArray& unwritable : {QByteArray(1, '\0'), QByteArray("\x01"), QByteArray("\xEF\xBF\xBE"),
                                         QByteArray("\xEF\xBF\xBF"), QByteArray("\xED\xA0\x80")})
        EXPECT_FALSE(bytes.contains(unwritable)) << unwritable.toHex().toStdString();
    const QString html = QString::fromUtf8(bytes);
    for (const Case& c : cases) EXPECT_TRUE(html.contains(htmlEscaped(c.written).left(50))) << c.name;
    EXPECT_TRUE(reachedPolicy.isEmpty()) << reachedPolicy.join('\n').toStdString();
}

// A long export writes on a worker: the button returns at once, every turn
// of the main thread's event loop stays short (its own CPU time, which load
// does not stretch), the busy cursor shows until the result box comes.
TEST_F(ExportLimits, ALongExportNeverHoldsTheMainThread)
{
    LazyTable rows(150000, 6);
    const std::vector<GridColumn> columns = columnsOf(ExportDataSet(&rows));
    struct Case {
        const char* name;
        int filter;
        bool resultGrid;
        const char* written;
    };
    for (const Case& c : {Case{"workbook", 1, false, "long.xlsx"}, Case{"REST grid's workbook", 1, true, "long.xlsx"},
                          Case{"page", 2, false, "long.html"}}) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        dialogs->files.push_back(dir.file(QStringLiteral("long.xlsx")));
        dialogs->filterIndexes.push_back(c.filter);
        dialogs->answers.push_back(Answer::Yes); // replaces the file of the case before
        GridExportRequest request{ExportDataSet(&rows), columns, QStringLiteral("ItemTag"), QStringLiteral("DATA LOGGER"),
                                  dir.path()};
        request.resultGrid = c.resultGrid;
        const double before = threadCpuMs();
        exportGrid(request);
        double longest = threadCpuMs() - before;
        EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor, Qt::WaitCursor);
        EXPECT_FALSE(completed()) << "the box comes when the file is written";
        QElapsedTimer total;
        total.start();
        while (BackgroundExports::running() > 0 && total.elapsed() < 120000) {
            const double turn = threadCpuMs();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, threadCpuMs() - turn);
            QThread::msleep(1);
        }
        ASSERT_EQ(BackgroundExports::running(), 0);
        EXPECT_TRUE(completed()) << errorBox().toStdString();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor is gone with the export";
        EXPECT_GT(QFileInfo(dir.file(QLatin1String(c.written))).size(), 1000000);
        EXPECT_LT(longest, 100.0) << "ms of the main thread's CPU in one turn of its event loop";
    }
    EXPECT_TRUE(reachedPolicy.isEmpty()) << reachedPolicy.join('\n').toStdString();
}

TEST_F(ExportLimits, AFailedWriteSaysWhyKeepsTheOldFileAndLeavesNoPartialFile)
{
    // enough text that neither the page nor the workbook fits in 4 KB
    QString noise;
    for (int i = 0; i < 20000; ++i) noise += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    addRow(QDateTime(QDate(2026, 12, 14), QTime(7, 0)), 1, false, noise);

    FullDisk full(dir.file(QStringLiteral("full")));
    QDir().mkpath(dir.file(QStringLiteral("held")));
    HeldFile heldBook(dir.file(QStringLiteral("held/log.xlsx")));
    HeldFile heldPage(dir.file(QStringLiteral("held/log.html")));
    ASSERT_TRUE(heldBook.held() && heldPage.held());
    QDir().mkpath(dir.file(QStringLiteral("taken/log.xlsx")));
    QDir().mkpath(dir.file(QStringLiteral("taken/log.html")));

    struct Case {
        const char* name;
        QString folder;
        const char* says;
    };
    std::vector<Case> cases = {
        {"folder that takes no files", QStringLiteral("/proc/self"), ""},
        {"file another program holds", dir.file(QStringLiteral("held")), "Another program holds the file"},
        {"folder in the file's place", dir.file(QStringLiteral("taken")), "A folder of that name"},
    };
    if (full.mounted()) cases.push_back({"full disk", full.path(), "No space left on device"});
    else std::printf("no tmpfs can be mounted here: the full disk is left out\n");
    for (const Case& c : cases) {
        for (const int filter : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + (filter == 1 ? " (workbook)" : " (page)"));
            const QString file = c.folder + QStringLiteral("/log.xlsx");
            const QString written = filter == 1 ? file : c.folder + QStringLiteral("/log.html");
            const bool old = c.folder == full.path();
            if (old) {
                QFile f(written);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("old");
            }
            const QStringList before = entries(c.folder);
            const qint64 size = QFileInfo(written).size();
            dialogs->shown.clear();
            exportAs(model, gridColumns(), file, filter);
            EXPECT_TRUE(errorBox().contains(written)) << errorBox().toStdString();
            EXPECT_TRUE(errorBox().contains(QString::fromLatin1(c.says))) << errorBox().toStdString();
            EXPECT_FALSE(completed());
            EXPECT_TRUE(desktop->opened.isEmpty());
            EXPECT_EQ(entries(c.folder), before) << "no partial file";
            EXPECT_EQ(QFileInfo(written).size(), size) << "the old file stays as it was";
            if (old) QFile::remove(written);
        }
    }
    EXPECT_TRUE(reachedPolicy.isEmpty()) << reachedPolicy.join('\n').toStdString();
}

TEST_F(ExportLimits, AWorkbookWhoseTemporaryFilesFindNoRoomIsRefusedAndTheOldFileStays)
{
    // the workbook writer keeps its parts in the temporary folder; when that
    // is full it still makes a zip, of empty and cut parts
    FullDisk full(dir.file(QStringLiteral("tmp")));
    if (!full.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(full.path()));
    struct Restore {
        QByteArray value;
        ~Restore() { value.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", value); }
    } restore{tmpdir};

    const QString book = dir.file(QStringLiteral("log.xlsx"));
    {
        QFile old(book);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // a short sheet fits in the temporary folder and the parts around it do
    // not; a long one does not fit itself
    for (const int extraRows : {0, 200}) {
        SCOPED_TRACE(extraRows);
        for (int i = 0; i < extraRows; ++i)
            addRow(QDateTime(QDate(2026, 12, 14), QTime(7, 0)), i, false, QString(100, QLatin1Char('a' + i % 26)));
        dialogs->shown.clear();
        exportAs(model, gridColumns(), book, 1);
        EXPECT_TRUE(errorBox().contains(book)) << errorBox().toStdString();
        EXPECT_FALSE(completed());
        EXPECT_TRUE(desktop->opened.isEmpty());
        EXPECT_EQ(QFileInfo(book).size(), 3) << "the old file stays as it was";
        EXPECT_EQ(entries(dir.path()), (QStringList{"log.xlsx", "tmp"})) << "no partial file";
    }
    EXPECT_TRUE(reachedPolicy.isEmpty()) << reachedPolicy.join('\n').toStdString();

    // with room again the same export is whole
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    dialogs->shown.clear();
    exportAs(model, gridColumns(), book, 1);
    EXPECT_TRUE(completed()) << errorBox().toStdString();
    EXPECT_EQ(readWorkbook(book)[QStringLiteral("rows")].toArray().size(), model.rowCount() + 1);
}

TEST_F(ExportLimits, TheTargetIsTheFileALinkNamesAndAReadOnlyFileIsLeftAlone)
{
    QDir().mkpath(dir.file(QStringLiteral("real")));
    QDir().mkpath(dir.file(QStringLiteral("links")));
    auto oldFile = [&](const QString& name, QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner) {
        QFile f(dir.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        f.setPermissions(p);
    };
    oldFile(QStringLiteral("real/log.xlsx"));
    oldFile(QStringLiteral("real/log.html"));
    // a file another user shares with a group keeps them when replaced
    const bool asRoot = ::geteuid() == 0;
    if (asRoot)
        for (const char* name : {"real/log.xlsx", "real/log.html"})
            ASSERT_EQ(::chown(QFile::encodeName(dir.file(QLatin1String(name))).constData(), 65534, 65534), 0);
    for (const QString& ext : {QStringLiteral("xlsx"), QStringLiteral("html")}) {
        QFile::link(QStringLiteral("../real/log.") + ext, dir.file(QStringLiteral("links/mid.") + ext));
        QFile::link(QStringLiteral("mid.") + ext, dir.file(QStringLiteral("links/chain.") + ext));
    }
    // a name as long as a folder takes
    const QString longName = QString(250, QLatin1Char('L')) + QStringLiteral(".xlsx");

    for (const int filter : {1, 2}) {
        const QString ext = filter == 1 ? QStringLiteral("xlsx") : QStringLiteral("html");
        SCOPED_TRACE(ext.toStdString());
        // a link to a link to the file: the file takes the export, the links stay
        dialogs->shown.clear();
        exportAs(model, gridColumns(), dir.file(QStringLiteral("links/chain.xlsx")), filter);
        EXPECT_TRUE(completed()) << errorBox().toStdString();
        EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("links/mid.") + ext)).isSymLink());
        EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("links/chain.") + ext)).isSymLink());
        EXPECT_GT(QFileInfo(dir.file(QStringLiteral("real/log.") + ext)).size(), 3);
        EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("real/log.") + ext)).permissions() & 0x7777,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser)
            << "the replaced file keeps its permissions";
        if (asRoot) {
            EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("real/log.") + ext)).ownerId(), 65534u) << "and its owner";
            EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("real/log.") + ext)).groupId(), 65534u) << "and its group";
        }
        EXPECT_EQ(entries(dir.file(QStringLiteral("links"))), (QStringList{"chain.html", "chain.xlsx", "mid.html", "mid.xlsx"}));
    }
    dialogs->shown.clear();
    exportAs(model, gridColumns(), dir.file(longName), 1);
    EXPECT_TRUE(completed()) << errorBox().toStdString();
    EXPECT_EQ(readWorkbook(dir.file(longName))[QStringLiteral("rows")].toArray().size(), model.rowCount() + 1);

    // a read-only file is not replaced, by a user whom its mode binds, nor
    // by root, whom only its mode tells
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    oldFile(QStringLiteral("readonly.xlsx"), readOnly);
    oldFile(QStringLiteral("readonly.html"), readOnly);
    for (const bool anotherUser : {false, true}) {
        if (anotherUser && !asRoot) continue; // the program's own user is the other user then
        struct AsAnotherUser {
            bool switched;
            ~AsAnotherUser()
            {
                if (switched) (void)::seteuid(0);
            }
        } user{anotherUser && ::seteuid(65534) == 0};
        for (const int filter : {1, 2}) {
            SCOPED_TRACE(std::string(anotherUser ? "another user, " : "the program's user, ") + std::to_string(filter));
            dialogs->shown.clear();
            exportAs(model, gridColumns(), dir.file(QStringLiteral("readonly.xlsx")), filter);
            EXPECT_TRUE(errorBox().contains(QStringLiteral("read-only"))) << errorBox().toStdString();
            EXPECT_FALSE(completed());
        }
    }
    for (const char* name : {"readonly.xlsx", "readonly.html"})
        EXPECT_EQ(QFileInfo(dir.file(QLatin1String(name))).size(), 3) << name << ": the read-only file stays as it was";
    EXPECT_TRUE(reachedPolicy.isEmpty()) << reachedPolicy.join('\n').toStdString();
}

TEST_F(ExportLimits, WhatAnExportKilledMidWayLeftGoesAtTheNextExportToTheSameFile)
{
    auto leave = [&](const char* name) {
        QFile f(dir.file(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("partial");
    };
    // what two killed exports left, one being written now by another
    // program (it holds its file locked), and another file's
    leave(".log.xlsx.AbCdEf.part");
    leave(".log.html.QwErTy.part");
    leave(".log.xlsx.Writes.part");
    leave(".other.xlsx.AbCdEf.part");
    const int writer = ::open(QFile::encodeName(dir.file(QStringLiteral(".log.xlsx.Writes.part"))).constData(), O_RDONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);

    for (const int filter : {1, 2}) {
        dialogs->shown.clear();
        exportAs(model, gridColumns(), dir.file(QStringLiteral("log.xlsx")), filter);
        EXPECT_TRUE(completed()) << errorBox().toStdString();
    }
    EXPECT_EQ(entries(dir.path()).join(' ').toStdString(), ".log.xlsx.Writes.part .other.xlsx.AbCdEf.part log.html log.xlsx");
    ::close(writer);
}

// Each cell keeps its value's type: a column whose first rows hold an empty
// text or a text still writes its numbers as numbers, and a text in a date
// column is written, never left out.
TEST_F(ExportLimits, EachCellKeepsItsOwnTypeWhateverTheColumnsFirstValue)
{
    QStandardItemModel mixed(0, 3);
    mixed.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    auto add = [&](const QVariant& a, const QVariant& b, const QVariant& c) {
        QList<QStandardItem*> row;
        for (const QVariant& v : {a, b, c}) {
            auto* item = new QStandardItem;
            item->setData(v, Qt::EditRole);
            row << item;
        }
        mixed.appendRow(row);
    };
    add(QString(), QStringLiteral("n/a"), QDate(2026, 12, 13));
    add(1.5, 3.0, QStringLiteral("not a date"));
    add(2, 4, QDate(2026, 12, 14));
    const QString book = dir.file(QStringLiteral("mixed.xlsx"));
    exportAs(mixed, columnsOf(ExportDataSet(&mixed)), book, 1);
    ASSERT_TRUE(completed()) << errorBox().toStdString();
    const QJsonObject read = readWorkbook(book);
    EXPECT_EQ(cell(read, 1, 0), QStringLiteral("none:"));
    EXPECT_EQ(cell(read, 2, 0), QStringLiteral("number:1.5"));
    EXPECT_EQ(cell(read, 3, 0), QStringLiteral("number:2.0"));
    EXPECT_EQ(cell(read, 1, 1), QStringLiteral("text:n/a"));
    EXPECT_EQ(cell(read, 2, 1), QStringLiteral("number:3.0"));
    EXPECT_EQ(cell(read, 2, 2), QStringLiteral("text:not a date"));
    EXPECT_EQ(cell(read, 3, 2), QStringLiteral("date:2026-12-14 00:00:00"));
}

// The program's end in the middle of a long workbook: the quit does not wait
// for the writer's packing of the sheet (seconds for a million rows), no
// file comes at the target and no temporary file stays beside it.
TEST_F(ExportLimits, TheProgramsEndStopsALongExportWithoutWaitingForItsPacking)
{
    LazyTable rows(WorkbookRowMax - 1, 6);
    dialogs->files.push_back(dir.file(QStringLiteral("long.xlsx")));
    dialogs->filterIndexes.push_back(1);
    exportGrid({ExportDataSet(&rows), columnsOf(ExportDataSet(&rows)), QStringLiteral("ItemTag"), QStringLiteral("DATA LOGGER"),
                dir.path()});
    // the progress window tells when every row is written: the packing follows
    QProgressDialog* progress = nullptr;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300000 && BackgroundExports::running() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w)) progress = d;
        if (progress && progress->maximum() > 1 && progress->value() == progress->maximum()) break;
    }
    ASSERT_TRUE(progress && progress->value() == progress->maximum()) << "the rows were never all written";
    QElapsedTimer stopping;
    stopping.start();
    BackgroundExports::stopAll();
    const qint64 stopMs = stopping.elapsed();
    EXPECT_EQ(BackgroundExports::running(), 0);
    EXPECT_LT(stopMs, 3000) << "ms the program's end waited for the export";
    EXPECT_TRUE(entries(dir.path()).isEmpty()) << entries(dir.path()).join(' ').toStdString();
    EXPECT_FALSE(completed());
    EXPECT_EQ(errorBox().toStdString(), "") << "no box at the program's end";
}

} // namespace
} // namespace qr::test
