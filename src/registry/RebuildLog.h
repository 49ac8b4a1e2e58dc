#pragma once
// The registry rebuild's file-log lines about bad configuration rows: one
// line per row and kind of fault, however often the rebuild meets it. Faults
// of one kind in several columns of a row share their line, which names each
// column with its text. The lines are written in the order of each row's
// first fault when the rebuild ends (also when it stops on an error).
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace qr::reload {

class RebuildLog {
public:
    RebuildLog() = default;
    RebuildLog(const RebuildLog&) = delete;
    RebuildLog& operator=(const RebuildLog&) = delete;
    ~RebuildLog() { flush(); }

    // A fault of a variable row told by one text ("has the unknown kind ...").
    void variable(int id, const QString& notes, const QString& what);
    // A column of a variable row that holds no usable value: `fault` names
    // the kind ("has no whole number in"), `outcome` what happens instead
    // ("; 0 is used").
    void variableColumn(int id, const QString& notes, const QString& fault, const QString& column,
                        const QString& text, const QString& outcome);
    // The same for a row of MQTTTopics, named by its variable.
    void topicsColumn(const QString& notes, const QString& fault, const QString& column, const QString& outcome);

    void flush();

private:
    struct Line {
        QString head, fault, outcome;
        QStringList items;
    };
    void add(const QString& head, const QString& fault, const QString& item, const QString& outcome);

    std::vector<Line> m_lines;
    QHash<QString, size_t> m_index; // head + fault + outcome -> line
};

} // namespace qr::reload
