#pragma once
// Modal boxes and file dialogs. The program shows Qt dialogs; tests
// install a ScriptedDialogs that records each text and answers from a script.
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>

namespace qr {

enum class BoxKind { Information, Warning, Error, Confirmation };
enum class Answer { Ok, Cancel, Yes, No };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // An information, warning or error box with an OK button.
    virtual void message(BoxKind kind, const QString& text) = 0;
    // A question with OK and Cancel (or Yes and No); returns the button.
    virtual Answer ask(const QString& text, bool yesNo = false) = 0;
    // A page or window left with changes its own Save has not stored:
    // Yes saves them, No discards them, Cancel stays where the user was.
    // A front without the three-way box (a terminal tool) asks Ok/Cancel:
    // Ok saves, Cancel stays.
    virtual Answer askSaveChanges(const QString& text)
    {
        return ask(text) == Answer::Ok ? Answer::Yes : Answer::Cancel;
    }
    // A save dialog; empty when cancelled.
    virtual QString saveFileName(const QString& caption, const QString& filter) = 0;
    // A save dialog with several filters ("A (*.a);;B (*.b)"), starting in
    // `folder`; `filterIndex` comes back 1-based for the chosen filter.
    // Empty when cancelled.
    virtual QString saveFile(const QString& caption, const QString& filters, const QString& folder, int& filterIndex)
    {
        (void)folder;
        filterIndex = 1;
        return saveFileName(caption, filters);
    }
    // An open dialog for an existing file, starting in `folder`, with
    // filters in the form "Name|*.a;*.b|Other|*.c". Empty when cancelled.
    virtual QString openFile(const QString& caption, const QString& filters, const QString& folder)
    {
        (void)caption, (void)filters, (void)folder;
        return {};
    }

    static Dialogs& instance();
    static void install(std::shared_ptr<Dialogs> dialogs);
};

// The boxes to show: those handed in (a test's scripted answerer), else the
// program's.
inline Dialogs& boxesOr(Dialogs* injected) { return injected ? *injected : Dialogs::instance(); }

class QtDialogs : public Dialogs {
public:
    void message(BoxKind kind, const QString& text) override;
    Answer ask(const QString& text, bool yesNo) override;
    Answer askSaveChanges(const QString& text) override;
    QString saveFileName(const QString& caption, const QString& filter) override;
    QString saveFile(const QString& caption, const QString& filters, const QString& folder, int& filterIndex) override;
    QString openFile(const QString& caption, const QString& filters, const QString& folder) override;
};

// Records what would have been shown and answers from queues (default: OK/Yes,
// no file chosen).
// A filter text of the Parts' dialogs ("Name|*.a;*.b|Other|*.c") as Qt's
// file dialog takes it: one "Name (*.a *.b)" per pair.
QStringList qtFileFilters(const QString& filters);

class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        BoxKind kind;
        QString text;
    };
    std::vector<Shown> shown;
    std::deque<Answer> answers;
    std::deque<QString> files;
    std::deque<int> filterIndexes; // chosen filter of each saveFile (default 1)
    std::deque<QString> openedFiles; // answers of openFile (default: cancelled)
    std::vector<QString> openFolders; // starting folder of each openFile
    std::vector<QString> saveFolders; // starting folder of each saveFile
    std::vector<QString> openFilters; // filter of each openFile

    void message(BoxKind kind, const QString& text) override { shown.push_back({kind, text}); }
    Answer ask(const QString& text, bool yesNo) override;
    // Answers from the same queue as ask (default: Yes, save).
    Answer askSaveChanges(const QString& text) override;
    QString saveFileName(const QString& caption, const QString& filter) override;
    QString saveFile(const QString& caption, const QString& filters, const QString& folder, int& filterIndex) override;
    QString openFile(const QString& caption, const QString& filters, const QString& folder) override;
    bool showed(const QString& text) const;
};

} // namespace qr
