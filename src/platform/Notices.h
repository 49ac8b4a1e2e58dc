#pragma once
// HTML notices: a frameless rich-text label at the bottom right of the screen,
// 34 pixels above its edge, that hides by itself. Tests install a recorder.
#include <QString>
#include <QStringList>
#include <memory>

namespace qr {

class Notices {
public:
    virtual ~Notices() = default;
    // title is shown in bold above the text (e.g. "WARNING"); html is rich text.
    virtual void show(const QString& title, const QString& html, int hideAfterMs = 5000) = 0;

    static Notices& instance();
    static void install(std::shared_ptr<Notices> notices);
};

class LabelNotices : public Notices {
public:
    void show(const QString& title, const QString& html, int hideAfterMs) override;
};

class RecordedNotices : public Notices {
public:
    QStringList shown; // "title|html"
    void show(const QString& title, const QString& html, int) override { shown << title + QLatin1Char('|') + html; }
};

} // namespace qr
