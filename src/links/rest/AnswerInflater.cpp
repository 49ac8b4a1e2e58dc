/*
 * Inflates gzip or deflate answer bodies chunk by chunk through zlib. forEncoding picks the kind,
 * and the first non-empty feed opens the stream with window bits chosen from that chunk. Each feed
 * then inflates into a stack buffer and checks the cap before it appends. Once the stream has
 * ended, any further bytes mark the answer Broken.
 */
#include "links/rest/AnswerInflater.h"

#include <zlib.h>

namespace qr::rest {

struct AnswerInflater::Stream {
    z_stream z{};
    bool open = false;
    ~Stream()
    {
        // Only a stream that inflateInit2 accepted is released.
        if (open) inflateEnd(&z);
    }
};

std::unique_ptr<AnswerInflater> AnswerInflater::forEncoding(const QByteArray& encoding)
{
    const QByteArray e = encoding.trimmed().toLower();
    if (e == "gzip" || e == "x-gzip") return std::unique_ptr<AnswerInflater>(new AnswerInflater(false));
    if (e == "deflate") return std::unique_ptr<AnswerInflater>(new AnswerInflater(true));
    return nullptr;
}

AnswerInflater::AnswerInflater(bool deflate) : m_z(std::make_unique<Stream>()), m_deflate(deflate) {}
AnswerInflater::~AnswerInflater() = default;

bool AnswerInflater::begin(const QByteArray& first)
{
    // Adding 16 to the window bits makes zlib expect a gzip header.
    int bits = 16 + MAX_WBITS; // gzip
    if (m_deflate) {
        // zlib data starts with a header whose first two bytes are a multiple of 31
        const auto b0 = uchar(first[0]), b1 = uchar(first.size() > 1 ? first[1] : 0);
        // Example: 0x78 0x9C has a low nibble of 8, and 0x789C = 30876 = 31 × 996, so the data is
        // read as zlib; anything else is read as raw deflate.
        const bool zlibHeader = first.size() > 1 && (b0 & 0x0f) == Z_DEFLATED && ((b0 << 8) | b1) % 31 == 0;
        bits = zlibHeader ? MAX_WBITS : -MAX_WBITS;
    }
    if (inflateInit2(&m_z->z, bits) != Z_OK) return false;
    m_z->open = true;
    m_started = true;
    return true;
}

AnswerInflater::Step AnswerInflater::feed(const QByteArray& in, QByteArray& out, qsizetype cap)
{
    if (in.isEmpty()) return Step::Fed;
    if (m_ended) return Step::Broken; // bytes past the compressed data's end
    if (!m_started && !begin(in)) return Step::Broken;
    z_stream& z = m_z->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    char buffer[64 * 1024];
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return Step::Broken;
        const qsizetype made = qsizetype(sizeof buffer - z.avail_out);
        // The cap is tested before appending, so out never grows beyond cap.
        if (out.size() + made > cap) return Step::PastCap;
        out.append(buffer, made);
        if (r == Z_STREAM_END) {
            m_ended = true;
            return z.avail_in > 0 ? Step::Broken : Step::Fed;
        }
        // Z_BUF_ERROR with nothing produced means zlib has used all the input it can; the next
        // chunk continues from here.
        if (r == Z_BUF_ERROR && made == 0) break; // needs more input
    } while (z.avail_in > 0 || z.avail_out == 0); // input left, or output it held back
    return Step::Fed;
}

} // namespace qr::rest
