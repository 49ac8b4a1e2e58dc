#pragma once
// Inflates a compressed answer ("Content-Encoding: gzip" or "deflate") as
// its bytes arrive, counting what it gives: the transfer stops the moment
// the inflated answer passes the cap, whatever the ratio, and a compressed
// body that stops before its own end is told apart from a whole one.
#include <QByteArray>
#include <memory>

namespace qr::rest {

class AnswerInflater {
public:
    // For the Content-Encoding of an answer; nullptr when it is not one this
    // inflates (no encoding, or "identity").
    static std::unique_ptr<AnswerInflater> forEncoding(const QByteArray& encoding);
    ~AnswerInflater();
    AnswerInflater(const AnswerInflater&) = delete;
    AnswerInflater& operator=(const AnswerInflater&) = delete;

    enum class Step { Fed, PastCap, Broken };
    // Inflates `in` onto `out`; PastCap as soon as `out` would hold more than
    // `cap` bytes (what it holds then is of no use), Broken when `in` is not
    // compressed data of its kind.
    Step feed(const QByteArray& in, QByteArray& out, qsizetype cap);
    // The compressed data reached its own end.
    bool ended() const { return m_ended; }
    // Any compressed data came.
    bool begun() const { return m_started; }

private:
    explicit AnswerInflater(bool deflate);
    bool begin(const QByteArray& first);

    struct Stream;
    std::unique_ptr<Stream> m_z;
    bool m_deflate = false; // "deflate": zlib data, or raw deflate as some servers send
    bool m_started = false;
    bool m_ended = false;
};

} // namespace qr::rest
