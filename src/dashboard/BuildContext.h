#pragma once
// State of one dashboard build, shared by its passes: the host, the panel
// being built and the component helpers every pass uses.
#include "dashboard/PanelHost.h"
#include "platform/ComponentList.h"

#include <QSqlDatabase>
#include <QWidget>
#include <optional>
#include <vector>

namespace qr {

struct ItemRow;

class BuildContext {
public:
    BuildContext(PanelHost& host, int panelId) : host(host), panelId(panelId), db(host.database()) {}

    PanelHost& host;
    const int panelId;
    QSqlDatabase db;

    ComponentList& components() { return *host.components; }

    // The component under name when it is a T, after freeing one of another
    // class under that name; a new T (owner the window, parent the surface)
    // when there is none. The Tag is set either way.
    template <class T>
    T* reuseOrCreate(const QString& name, int tag)
    {
        if (QObject* old = components().find(name)) {
            if (T* same = qobject_cast<T*>(old)) {
                if (same->parentWidget() != host.surface) same->setParent(host.surface);
                ComponentList::setTag(same, tag);
                return same;
            }
            components().freeByName(name);
        }
        return create<T>(name, tag);
    }

    // Frees whatever is under name and creates a new T.
    template <class T>
    T* recreate(const QString& name, int tag)
    {
        while (components().freeByName(name)) {
        }
        return create<T>(name, tag);
    }

    // The IDs of the panel's pictures whose ImageNotes is "BACKGROUND" (any
    // letter case), in ascending ID order; read once per build.
    const std::vector<int>& backgroundPictureIds();

private:
    template <class T>
    T* create(const QString& name, int tag)
    {
        auto* w = new T(host.surface);
        components().add(w, name, tag);
        w->show(); // controls are visible unless a pass hides them
        return w;
    }

    std::optional<std::vector<int>> m_backgroundPictures;
};

} // namespace qr
