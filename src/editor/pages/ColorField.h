#pragma once
// A colour field of an editor page: a button that shows a stored colour
// (0x00BBGGRR) and opens the colour dialog when pressed. Setting a new
// value, by code or by the dialog, emits changed().
#include <QPushButton>

namespace qr {

class ColorField : public QPushButton {
    Q_OBJECT
public:
    explicit ColorField(QWidget* parent = nullptr);

    qint64 value() const { return m_value; }
    void setValue(qint64 color);

signals:
    void changed();

private:
    void choose();

    qint64 m_value = -1; // no colour yet, so the first value always shows
};

} // namespace qr
