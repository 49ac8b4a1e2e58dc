#pragma once
// The font field of an editor page: the installed fonts, and under them a
// note for a row whose font this machine lacks. Such a font is shown as the
// font drawn in its place and named in the note, and the row keeps its
// stored name unless the operator picks another font.
#include <QObject>
#include <QString>

class QFontComboBox;
class QFormLayout;
class QLabel;
class QWidget;

namespace qr {

class FontChoice : public QObject {
public:
    FontChoice(QWidget* page, const char* listName, const char* noteName);

    // Two rows of the page's form: the caption with the list, then the note.
    void addTo(QFormLayout* form, const QString& caption);
    // Shows a row's font, without the signals of a pick.
    void show(const QString& name);
    // The font the row gets: the one shown last, or the one picked since.
    QString name() const;
    QFontComboBox* list() const { return m_list; }

private:
    QFontComboBox* m_list = nullptr;
    QLabel* m_note = nullptr;
    QString m_stored;      // the font name as the row stores it
    bool m_picked = false; // the operator picked a font since it was shown
};

} // namespace qr
