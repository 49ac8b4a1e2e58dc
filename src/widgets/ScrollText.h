#pragma once
// A line of text scrolling from right to left (the news ticker VrScrollText1
// of the bottom bar and the scrolling text inside the alarm banner). While
// active, a timer moves the text Step pixels every Interval ms; once it has
// left at the left edge it enters again from the right. Font and colours are
// the widget's own: its font, its palette's WindowText, and its palette's
// Window behind the text when autoFillBackground is set.
#include <QString>
#include <QTimer>
#include <QWidget>

namespace qr {

class ScrollText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool active READ active WRITE setActive)
    Q_PROPERTY(int step READ step WRITE setStep)
    Q_PROPERTY(int interval READ interval WRITE setInterval)
public:
    explicit ScrollText(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);   // the same text keeps scrolling undisturbed
    bool active() const { return m_timer.isActive(); }
    void setActive(bool on);
    void start() { setActive(true); }
    void stop() { setActive(false); }
    int step() const { return m_step; }
    void setStep(int pixels);            // at least 1
    int interval() const { return m_timer.interval(); }
    void setInterval(int ms);            // at least 10

    // One movement, as the timer makes it; the text's left edge afterwards.
    void advance();
    int offset() const { return m_offset; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void measure();

    QString m_text;
    int m_textWidth = 0;
    int m_offset = 0;                    // x of the text's left edge
    int m_step = 2;
    QTimer m_timer;
};

} // namespace qr
