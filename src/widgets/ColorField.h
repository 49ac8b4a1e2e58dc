#pragma once
// A colour field of the editors: a button painted in its colour that opens
// the colour dialog when pressed. The value is the stored integer
// (0x00BBGGRR). A new value, set by code or chosen in the dialog, emits
// changed(); code that only shows a stored row passes notify = false.
#include <QPushButton>

namespace qr {

class ColorField : public QPushButton {
    Q_OBJECT
public:
    explicit ColorField(QWidget* parent = nullptr);

    qint64 value() const { return m_value; }
    void setValue(qint64 color, bool notify = true);

signals:
    void changed();

private:
    void choose();

    qint64 m_value = -1; // no colour yet, so the first value always shows
};

} // namespace qr
