#pragma once
// A DDE client conversation: one link to a (service, topic) pair that can be
// set, opened and closed; request an item's current value as text; poke an
// item with a value. No hot links, no execute.
//
// LocalDdeClient speaks to DDE-like servers over local stream sockets in the
// private run-time folder, one socket per service. The socket name comes from
// the service name (configuration text), so it is lower-cased and limited to
// [a-z0-9_.-]; anything else fails the link and no path is built from it.
//
// Wire (text lines; item, topic and value percent-encoded; one answer per
// request, in order):
//   CONNECT <topic>        ->  OK           | ERR <text>
//   REQ <item>             ->  VAL <value>  | ERR
//   POKE <item> <value>    ->  OK           | ERR
// Every answer is awaited synchronously, never longer than the bound; a
// connection that missed its bound or broke is dropped, so a late answer is
// never taken for the next one.
#include <QByteArray>
#include <QString>

#include <optional>

namespace qr {

class DdeClient {
public:
    virtual ~DdeClient() = default;

    // The conversation remembers the service and topic it was last set to,
    // whether or not the link opened.
    void setLink(const QString& service, const QString& topic)
    {
        m_service = service;
        m_topic = topic;
    }
    const QString& service() const { return m_service; }
    const QString& topic() const { return m_topic; }

    // Opens the link to the current service and topic; false, quietly, when
    // no such server or topic answers.
    virtual bool openLink() = 0;
    virtual void closeLink() = 0;
    virtual bool linked() const = 0;
    // The item's current value as text; empty when not linked, when the
    // server has no such item or does not answer in time.
    virtual QString requestItem(const QString& item) = 0;
    // True only when the server accepted the value.
    virtual bool poke(const QString& item, const QString& value) = 0;

private:
    QString m_service;
    QString m_topic;
};

class LocalDdeClient : public DdeClient {
public:
    static constexpr int DefaultTimeoutMs = 500; // the DDE timer ticks every 500 ms
    static constexpr int MaxLineBytes = 64 * 1024;

    explicit LocalDdeClient(int timeoutMs = DefaultTimeoutMs);
    ~LocalDdeClient() override;
    LocalDdeClient(const LocalDdeClient&) = delete;
    LocalDdeClient& operator=(const LocalDdeClient&) = delete;

    // The socket name of a service: "dde-" and the lower-cased name (the
    // prefix keeps DDE services apart from the window sockets); empty when
    // the name is empty or has a character outside [a-z0-9_.-].
    static QString socketName(const QString& service);

    bool openLink() override;
    void closeLink() override;
    bool linked() const override { return m_fd >= 0; }
    QString requestItem(const QString& item) override;
    bool poke(const QString& item, const QString& value) override;

    // Why the last open, request or poke failed (for diagnostics only).
    const QString& lastError() const { return m_lastError; }

private:
    // Sends one line and waits for one answer line; drops the connection on
    // a time-out or a broken socket.
    std::optional<QByteArray> roundTrip(const QByteArray& line);

    int m_timeoutMs;
    int m_fd = -1;
    QByteArray m_pending;
    QString m_lastError;
};

} // namespace qr
