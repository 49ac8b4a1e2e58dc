#pragma once
// Reading the row text of a REST answer: the row list between the first "["
// and the first "]", objects that end at their first "}", pairs cut at the
// next `,"`, and value texts after the pair's first ":". Every cut works on
// positions in the one text; nothing of the rest is copied per object. A cut
// that does not find what it looks for ends the reading with the pieces read
// so far, so a truncated answer never loops.
#include <QString>
#include <QStringView>
#include <vector>

namespace qr::rest {

class JsonRowReader {
public:
    // text must outlive the reader.
    explicit JsonRowReader(const QString& text);

    // False when the text holds no row list (the answer is dropped).
    bool hasRows() const { return m_valid; }

    // The next object ("{" ... "}"); false when there is none left.
    bool nextObject(QStringView& object);

    // The value texts of an object's pairs, in pair order (column n = n-th).
    static void values(QStringView object, std::vector<QString>& out);
    // The number of pairs of the first object as the column header counts
    // them (a pair ends at `,"`, else at ",", else at "}").
    static int headerPairs(QStringView object);
    // The keys of an object's pairs as the column header cuts them: the
    // text before each pair's first ":", without double quotes.
    static void keys(QStringView object, std::vector<QString>& out);

private:
    QStringView m_rest;
    bool m_valid = false;
};

} // namespace qr::rest
