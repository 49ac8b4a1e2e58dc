#pragma once
// Outside data never ends the program: an error while one record is worked is
// caught for that record, the old value stays, and one file-log line is
// written per record and error kind (not on every tick).
#include <QSet>
#include <QString>
#include <exception>
#include <functional>

namespace qr {

class RecordErrors {
public:
    // Runs f; an exception is logged once per (record, class) and swallowed.
    template <class F>
    bool run(const QString& record, F&& f)
    {
        try {
            f();
            return true;
        } catch (...) {
            note(record, std::current_exception());
            return false;
        }
    }
    void note(const QString& record, std::exception_ptr error);
    // A fault found without an exception: the same once-per-kind line.
    void note(const QString& record, const QString& kind, const QString& message);
    void clear() { m_logged.clear(); }
    // Hands every caught error to `listener` in place of the file log (and
    // without the once-per-kind rule): a trial pass that reports what it met.
    void setListener(std::function<void(std::exception_ptr)> listener) { m_listener = std::move(listener); }

private:
    QSet<QString> m_logged;
    std::function<void(std::exception_ptr)> m_listener;
};

} // namespace qr
