#pragma once
// Toggles flip a two-state variable between "0" and "1" from the dashboard.
// Radio items and toggle switches act at the press (their start-drag
// handlers); labels and pictures whose note names a variable act from their
// click. Each reads the present state, chooses the opposite value, asks for
// confirmation in an ON/OFF dialog when writes are to be confirmed, and
// writes through the device or program write path.
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace qr {

class PanelHost;
class WritePaths;

class ToggleWrites {
public:
    static inline const QString ReadOnlyText = QStringLiteral("This Is ReadOnly Data..");
    static inline const QString PictureReadOnlyText = QStringLiteral("This is Read Only");
    static inline const QString NotFoundText = QStringLiteral("Item Tag Not Found");

    // confirmWrites: TagInit's EnableEvent, asked at each press.
    ToggleWrites(PanelHost& host, WritePaths& writes, std::function<bool()> confirmWrites);

    // The coil dialog of a device variable (TForm10): it writes the opposite
    // of `on` to WriteTargetName itself.
    std::function<void(const QString& caption, bool on)> CoilDialog;
    // The ON/OFF dialog of a program variable (TForm15): true when the
    // operator chose to write.
    std::function<bool(const QString& name, bool on)> OnOffDialog;

    // Hangs the radio item and switch handlers on the host. While the editor
    // lays the panel out, the handlers that were there before take the press.
    static std::shared_ptr<ToggleWrites> install(PanelHost& host, WritePaths& writes,
                                                 std::function<bool()> confirmWrites);

    void RadioButton1StartDrag(QWidget* radio);
    void VrSwitch1StartDrag(QWidget* toggleSwitch);

    enum class Pressed { Label, Picture };
    // The toggle of a label or picture whose note is the variable `name`.
    void toggleVariable(const QString& name, Pressed pressed);

private:
    struct Item;
    // The new value "0" or "1" goes to the variable of `item`, confirmed
    // first when writes are to be confirmed; `on` is the state at the press.
    void write(const Item& item, bool on, const QString& value, bool radio = false);
    // A pop-up's radio item publishes its published variable only when the
    // variable has an MQTT monitor row; otherwise the value is only stored.
    bool radioStoresOnly(const Item& item) const;

    PanelHost& m_host;
    WritePaths& m_writes;
    std::function<bool()> m_confirm;
};

} // namespace qr
