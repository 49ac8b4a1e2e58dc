#pragma once
// Typing into a widget key by key, letters beyond ASCII included: each key
// brings its text as a keyboard's does (QTest::keyClicks knows only ASCII).
#include <QString>
#include <QTest>
#include <QWidget>

namespace qr::test {

inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, c.unicode() < 0x80 ? QTest::asciiToKey(char(c.unicode())) : Qt::Key_unknown,
                            QString(c), Qt::NoModifier);
}

} // namespace qr::test
