#pragma once
// The run-time state of the shown panel's REST clients: element j belongs to
// the HTTP client "JSonSrvr" + ID whose Tag is j. A build empties the table
// and appends one element per accepted TagGrid row in ascending ID order; the
// request and response handlers write the last six fields.
#include <QByteArray>
#include <QString>
#include <vector>

namespace qr {

struct RestClient {
    int GridID = 0;               // TagGrid.ID
    bool EnableOutput = false;
    bool SetAsItemTag = false;
    bool EnableChart = false;
    QString VariablePrefix;       // as stored (not trimmed)
    qint64 LastRequestTick = 0;   // monotonic ms of the last request (64-bit clock)
    int RestTimeOut = 0;
    QString ServerName;           // trimmed copies of the row
    QString ServerPort;
    QString APIName;
    QString UserName;
    QString Password;
    QString ParamName;
    QString LastPath;             // the request path last sent
    QString LastQuery;            // the query text last sent
    int PanelID = 0;              // CurrentPanelID at the build; a client sends only while it matches
    // The body last received, kept as the digest of its text: all the
    // comparison with the next body needs, where the text of a large
    // answer would be held for as long as the grid lives.
    QByteArray LastBody;
    bool BodyChanged = false;     // the last body differed from the one before
    bool FirstDataSeen = false;   // FirstAnswerSeen: a response has arrived since the build
};

class RestClientTable {
public:
    int count() const { return int(m_rows.size()); }
    void clear() { m_rows.clear(); }
    // Appends an element and returns its index (the client's Tag).
    int append(const RestClient& row)
    {
        m_rows.push_back(row);
        return count() - 1;
    }
    RestClient& operator[](int j) { return m_rows[size_t(j)]; }
    const RestClient& operator[](int j) const { return m_rows[size_t(j)]; }
    bool contains(int j) const { return j >= 0 && j < count(); }

private:
    std::vector<RestClient> m_rows;
};

} // namespace qr
