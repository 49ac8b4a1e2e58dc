#pragma once
// A colour field of an editor page: a button painted in its colour that
// opens the colour dialog. The value is the stored integer (0x00BBGGRR).
#include <QPushButton>

namespace qr {

class ColorEdit : public QPushButton {
    Q_OBJECT
public:
    explicit ColorEdit(QWidget* parent = nullptr);

    qint64 color() const { return m_color; }
    // Sets the colour; emits changed when it differs.
    void setColor(qint64 color);

signals:
    void changed();

private:
    void choose();

    qint64 m_color = 0;
};

} // namespace qr
