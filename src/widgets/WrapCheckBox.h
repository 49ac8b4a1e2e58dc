#pragma once
// A check box whose caption wraps onto further lines where its row is too
// narrow for it in one (a long caption on the editor's side panel, which
// keeps its width when a page scrolls). A click anywhere on it, caption
// included, ticks it as on any check box.
#include <QCheckBox>

namespace qr {

class WrapCheckBox : public QCheckBox {
public:
    WrapCheckBox(const QString& caption, QWidget* parent);

    QSize minimumSizeHint() const override; // as narrow as its longest word
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& at) const override { return rect().contains(at); }

private:
    QSize sizeFor(const QSize& text) const; // the box around a caption of that size
    QSize textSize(int width) const;        // the caption's size, wrapped within a box of that width
};

} // namespace qr
