#pragma once
// Rows of one history table that went out to the server without an answer
// (the server stalled past the read time-out, the connection broke, the
// program ended), so they may have arrived. They are the first `rows` rows
// of the table counted from the front of what holds them: the spool file's
// rows, a batch's rows, or the queue's rows from the position the writer
// keeps with the mark. Rows among them known to be written do no harm: the
// look-up finds them too. Before they go out again, the connection they
// went out on is ended at the server and they are looked up in the table
// among the rows written after its highest LogID stood at `after`.
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstddef>

namespace qr {

struct MayHaveArrived {
    size_t rows = 0;
    qint64 after = 0;  // the table's highest LogID before they went out: theirs are higher
    qint64 thread = 0; // the connection they went out on, as the server knows it (0: not known)
    QString client;    // the client address the server showed for that connection

    // The mark of what is left when the first n of the rows leave the front.
    MayHaveArrived less(size_t n) const
    {
        MayHaveArrived m = *this;
        m.rows -= std::min(n, rows);
        return m;
    }
    // At most n rows.
    MayHaveArrived atMost(size_t n) const
    {
        MayHaveArrived m = *this;
        m.rows = std::min(n, rows);
        return m;
    }
};

} // namespace qr
