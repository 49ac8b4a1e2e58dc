#pragma once
// A left click on a widget that has no click signal of its own (a label, a
// banner): the action runs through the exception guard when the button is
// released over it.
#include <QObject>
#include <functional>

class QWidget;

namespace qr {

class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::function<void()> m_action;
};

// Installs a ClickFilter owned by the widget.
void onClick(QWidget* w, std::function<void()> action);

// Lets go of the mouse where a widget holds it, before a click's action
// opens a window or takes the widget away.
void releaseMouseGrab();

} // namespace qr
