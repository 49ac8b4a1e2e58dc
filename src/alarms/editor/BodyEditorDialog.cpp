/*
 * A modal dialog with one plain text box and a "Done" button. edit() fills the box with the body
 * trimmed and runs the dialog; on "Done" it writes the trimmed text back, and on any other close
 * it leaves the body untouched.
 */
#include "alarms/editor/BodyEditorDialog.h"

#include "platform/WheelNeedsFocus.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qr {

BodyEditorDialog::BodyEditorDialog(QWidget* parent) : QDialog(parent), m_memo(new QPlainTextEdit(this))
{
    wheelOnlyWithFocus(this);
    setObjectName(QStringLiteral("TForm26"));
    setWindowTitle(QStringLiteral("RESTful API Configuration"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("RESTful Query Parameter"), this));
    // The box is 900 pixels wide by 80 high: wide and short, for one long parameter line.
    m_memo->setMinimumWidth(900);
    m_memo->setFixedHeight(80);
    layout->addWidget(m_memo);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("Done"));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(done, 0, Qt::AlignRight);
}

void BodyEditorDialog::setText(const QString& text) { m_memo->setPlainText(text.trimmed()); }
QString BodyEditorDialog::text() const { return m_memo->toPlainText().trimmed(); }

bool BodyEditorDialog::edit(QWidget* parent, QString& body)
{
    BodyEditorDialog d(parent);
    d.setText(body);
    // Esc or the window's close button gives a result other than Accepted, so the body keeps its
    // old value.
    if (d.exec() != QDialog::Accepted) return false;
    body = d.text();
    return true;
}

} // namespace qr
