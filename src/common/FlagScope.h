#pragma once
// A flag raised for the length of a scope, such as the editor's
// LoadingEditor and SuppressEditorScroll or a window's busy mark. However the
// scope ends, a throw included, the flag goes back to what it was, or to the
// value given as `end` where the code that owns the flag always leaves it
// so. A null flag (a page working without the main window's state) is left
// alone.
namespace qr {

class FlagScope {
public:
    FlagScope(bool* flag, bool on) : m_flag(flag), m_end(flag && *flag) { raise(on); }
    FlagScope(bool* flag, bool on, bool end) : m_flag(flag), m_end(end) { raise(on); }
    FlagScope(bool& flag, bool on) : FlagScope(&flag, on) {}
    FlagScope(bool& flag, bool on, bool end) : FlagScope(&flag, on, end) {}
    // Leaves the flag as it is now; it takes `end` when the scope ends.
    static FlagScope endingAs(bool* flag, bool end) { return FlagScope(flag, flag && *flag, end); }
    static FlagScope endingAs(bool& flag, bool end) { return endingAs(&flag, end); }
    ~FlagScope()
    {
        if (m_flag) *m_flag = m_end;
    }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    void raise(bool on)
    {
        if (m_flag) *m_flag = on;
    }

    bool* m_flag;
    bool m_end;
};

} // namespace qr
