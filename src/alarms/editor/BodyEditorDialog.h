#pragma once
// The wide one-line editor of a notification body: opened with the body
// without its outer blanks; "Done" gives the edited text, again without its
// outer blanks. Closing the dialog otherwise changes nothing.
#include <QDialog>

class QPlainTextEdit;

namespace qr {

class BodyEditorDialog : public QDialog {
    Q_OBJECT
public:
    explicit BodyEditorDialog(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

    // Shows the dialog modally; true and the new text on "Done".
    static bool edit(QWidget* parent, QString& body);

private:
    QPlainTextEdit* m_memo;
};

} // namespace qr
