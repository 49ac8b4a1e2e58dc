#pragma once
// A caption with its mirror image fading out below it (the clickable
// reflection label of the REST grid window). Emits clicked() on a left-button
// release inside it. Font and text colour are the widget's own.
#include <QImage>
#include <QString>
#include <QWidget>

namespace qr {

class ReflectionLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(int reflectionOpacity READ reflectionOpacity WRITE setReflectionOpacity)
public:
    explicit ReflectionLabel(QWidget* parent = nullptr);
    explicit ReflectionLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int reflectionOpacity() const { return m_opacity; }
    void setReflectionOpacity(int o);    // of the reflection's top line, 0 to 255

    QSize sizeHint() const override;
    // the whole caption: a layout short of room never squeezes it
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void rebuild();

    QString m_text;
    int m_opacity = 110;
    QImage m_image;                      // caption and reflection, built on change
    bool m_dirty = true;
};

} // namespace qr
