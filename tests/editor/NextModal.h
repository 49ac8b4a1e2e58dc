#pragma once
// Acts inside the next modal window of the editor once it is open (its own
// event loop runs meanwhile) and closes it afterwards.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

namespace qr::test {

inline void onNextModal(QObject* owner, std::function<void(QDialog&)> act)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal) return;
        timer->stop();
        timer->deleteLater();
        act(*modal);
        modal->reject();
    });
    timer->start();
}

} // namespace qr::test
