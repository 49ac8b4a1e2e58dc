#include "editor/pages/FontChoice.h"

#include <QFontComboBox>
#include <QFontInfo>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace qr {

FontChoice::FontChoice(QWidget* page, const char* listName, const char* noteName) : QObject(page)
{
    m_list = new QFontComboBox(page);
    m_list->setObjectName(QLatin1String(listName));
    m_note = new QLabel(page);
    m_note->setObjectName(QLatin1String(noteName));
    m_note->setWordWrap(true);
    m_note->hide();
    // show() blocks the list's signals: a change seen here is the operator's
    connect(m_list, &QComboBox::currentTextChanged, this, [this] { m_picked = true; });
}

void FontChoice::addTo(QFormLayout* form, const QString& caption)
{
    form->addRow(caption, m_list);
    form->addRow(QString(), m_note);
}

void FontChoice::show(const QString& name)
{
    m_stored = name;
    m_picked = false;
    const QSignalBlocker block(m_list);
    const QString shown = QFontInfo(QFont(name)).family();
    m_list->setCurrentFont(QFont(shown));
    // the list holds only installed fonts: one that is missing here is
    // shown as the font drawn in its place, and said to be so
    const bool missing = !name.isEmpty() && shown.compare(name, Qt::CaseInsensitive) != 0;
    m_note->setText(missing ? QStringLiteral("\"%1\" is not installed: shown with %2").arg(name, shown) : QString());
    m_note->setVisible(missing);
}

QString FontChoice::name() const { return m_picked ? m_list->currentFont().family() : m_stored; }

} // namespace qr
