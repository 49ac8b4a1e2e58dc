#pragma once
// A second window showing a panel next to a fixture's host, the way a
// pop-up window does: its own surface, component list and host, sharing
// the first host's database, registry and run-time state.
#include "dashboard/PanelHost.h"
#include "platform/ComponentList.h"

#include <QLabel>
#include <QWidget>

namespace qr::test {

struct SecondWindow {
    ComponentList components; // outlives the window, as a window's own list does
    QWidget window;
    QWidget* surface = new QWidget(&window);
    PanelHost* host = new PanelHost(&window);

    explicit SecondWindow(const PanelHost& like)
    {
        surface->resize(800, 600);
        host->components = &components;
        host->surface = surface;
        host->panel = surface;
        host->connectionName = like.connectionName;
        host->registry = like.registry;
        host->state = like.state;
        host->editorOpen = [] { return false; };
    }
    template <class T>
    T* widget(const QString& name) const
    {
        return components.findAs<T>(name);
    }
};

} // namespace qr::test
