#pragma once
// HTML notices: a frameless rich-text label flush with the right edge of the
// screen, its bottom 34 pixels above the screen's bottom, that hides by itself
// or when it is clicked. Tests install a recorder.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace qr {

class Notices {
public:
    virtual ~Notices() = default;
    // title is shown in bold above the text (e.g. "WARNING"); html is rich text.
    virtual void show(const QString& title, const QString& html, int hideAfterMs = 5000) = 0;

    static Notices& instance();
    static void install(std::shared_ptr<Notices> notices);
};

class NoticeLabel;

class LabelNotices : public Notices {
public:
    ~LabelNotices() override;
    void show(const QString& title, const QString& html, int hideAfterMs) override;
    QWidget* widget() const; // the notice window (HTMLPopup1), once shown
private:
    QPointer<NoticeLabel> m_label;
};

class RecordedNotices : public Notices {
public:
    QStringList shown; // "title|html"
    void show(const QString& title, const QString& html, int) override { shown << title + QLatin1Char('|') + html; }
};

} // namespace qr
