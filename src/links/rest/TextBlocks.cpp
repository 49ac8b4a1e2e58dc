#include "links/rest/TextBlocks.h"

#include <cstring>

namespace qr::rest {

namespace {

// 16 KB: the texts of a few hundred cells. A text kept longer than the rest
// (a copy some display holds) keeps no more than that alive.
constexpr qsizetype BlockChars = 8192;
// A longer text takes room of its own, so that a block is not left mostly
// unused.
constexpr qsizetype LongestShared = 256;

} // namespace

QString TextBlocks::make(QStringView text)
{
    const qsizetype room = text.size() + 1; // with its ending 0, as every text has
    if (room > LongestShared) return text.toString();
    if (m_block.isNull() || m_used + room > m_block.capacity()) {
        m_block = QString();
        m_block.reserve(BlockChars);
        m_used = 0;
    }
    QString::DataPointer& block = m_block.data_ptr();
    char16_t* at = block.data() + m_used;
    if (!text.isEmpty()) std::memcpy(at, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    at[text.size()] = u'\0';
    m_used += room;
    // one more holder of the block; the text reads only its own letters,
    // and writes to it copy them first as long as anyone else holds the block
    block.d_ptr()->ref();
    return QString(QString::DataPointer(block.d_ptr(), at, text.size()));
}

} // namespace qr::rest
