#pragma once
// A colour picker of the event editors: a button that shows its colour and
// opens the colour dialog. The colour is the stored integer (0x00BBGGRR).
#include <QPushButton>

namespace qr {

class ColourPicker : public QPushButton {
    Q_OBJECT
public:
    explicit ColourPicker(QWidget* parent = nullptr);
    qint64 colour() const { return m_colour; }
    // Shows the colour; `notify` false sets it without the change signal
    // (a row shown, not a colour chosen).
    void setColour(qint64 colour, bool notify = true);

signals:
    void colourChanged(qint64 colour);

private:
    void choose();
    qint64 m_colour = 0;
};

} // namespace qr
