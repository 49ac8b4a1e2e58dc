#include "registry/CaselessName.h"

#include <QChar>
#include <cstdint>
#include <cstring>

namespace qr {

namespace {

constexpr uint64_t kLanes = 0x0001000100010001ull;       // 1 in each of four UTF-16 lanes
constexpr uint64_t kNotAscii = 0xFF80FF80FF80FF80ull;    // bits set only by units >= 0x80
constexpr uint64_t kHigh = 0x0080008000800080ull;        // bit 7 of each lane
constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;

// Lowers A-Z in four ASCII units packed into one word (each lane < 0x80, so
// adding below 0x80 per lane never carries into the next lane).
inline uint64_t lowerAscii4(uint64_t w)
{
    const uint64_t atLeastA = (w + (0x80 - 'A') * kLanes) & kHigh;
    const uint64_t aboveZ = (w + (0x80 - 'Z' - 1) * kLanes) & kHigh;
    return w | ((atLeastA & ~aboveZ) >> 2);
}

// Hash state over the lower-cased UTF-16 units, taken four to a word.
class Mixer {
public:
    explicit Mixer(size_t seed) : m_h(uint64_t(seed) ^ kMul) {}
    void word(uint64_t w)
    {
        m_h = (m_h ^ w) * kMul;
        m_h ^= m_h >> 32;
        m_units += 4;
    }
    void unit(char16_t u)
    {
        m_tail |= uint64_t(u) << (16 * m_inTail);
        if (++m_inTail == 4) {
            word(m_tail);
            m_tail = 0;
            m_inTail = 0;
        }
    }
    bool aligned() const { return m_inTail == 0; }
    size_t finish()
    {
        uint64_t h = m_h ^ m_tail ^ (uint64_t(m_units + m_inTail) << 48);
        h *= kMul;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        return size_t(h);
    }

private:
    uint64_t m_h;
    uint64_t m_tail = 0;
    int m_inTail = 0;
    uint64_t m_units = 0;
};

constexpr int kEnd = -1;
constexpr int kLoneSurrogate = -2;

// The units of a name's lower-case form, one at a time, as toLower writes
// them for each character, or four ASCII units at once where they follow.
class LowerUnits {
public:
    LowerUnits(const char16_t* p, const char16_t* end) : m_p(p), m_end(end) {}
    // The next four units lowered into one word when they are all ASCII and
    // no unit of a wider character is pending; does not advance.
    bool peekAsciiWord(uint64_t& w) const
    {
        if (m_pending || m_end - m_p < 4) return false;
        std::memcpy(&w, m_p, sizeof w);
        if (w & kNotAscii) return false;
        w = lowerAscii4(w);
        return true;
    }
    void skipWord() { m_p += 4; }
    int next()
    {
        if (m_pending) {
            const char16_t u = m_pending;
            m_pending = 0;
            return u;
        }
        if (m_p == m_end) return kEnd;
        const char16_t u = *m_p++;
        if (u < 0x80) return char16_t(u - u'A') < 26 ? u + (u'a' - u'A') : u;
        return wide(u);
    }

private:
    int wide(char16_t u)
    {
        if (QChar::isSurrogate(u)) {
            if (!QChar::isHighSurrogate(u) || m_p == m_end || !QChar::isLowSurrogate(*m_p)) return kLoneSurrogate;
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(u, *m_p++));
            // lower-casing never leaves the character's plane
            m_pending = QChar::lowSurrogate(lower);
            return QChar::highSurrogate(lower);
        }
        // the one character whose lower case is two units
        if (u == 0x0130) {
            m_pending = 0x0307;
            return u'i';
        }
        return int(QChar::toLower(char32_t(u)));
    }

    const char16_t* m_p;
    const char16_t* m_end;
    char16_t m_pending = 0;
};

size_t hashUnits(QStringView units, size_t seed)
{
    Mixer mix(seed);
    for (const QChar c : units) mix.unit(c.unicode());
    return mix.finish();
}

} // namespace

size_t caselessHash(QStringView text, size_t seed) noexcept
{
    const QStringView name = nameCore(text);
    Mixer mix(seed);
    LowerUnits units(name.utf16(), name.utf16() + name.size());
    for (;;) {
        if (uint64_t w; mix.aligned() && units.peekAsciiWord(w)) {
            units.skipWord();
            mix.word(w);
            continue;
        }
        const int u = units.next();
        if (u == kEnd) return mix.finish();
        if (u == kLoneSurrogate) return hashUnits(name.toString().toLower(), seed);
        mix.unit(char16_t(u));
    }
}

bool sameName(QStringView textA, QStringView textB) noexcept
{
    const QStringView a = nameCore(textA);
    const QStringView b = nameCore(textB);
    LowerUnits ua(a.utf16(), a.utf16() + a.size());
    LowerUnits ub(b.utf16(), b.utf16() + b.size());
    for (;;) {
        if (uint64_t wa, wb; ua.peekAsciiWord(wa) && ub.peekAsciiWord(wb)) {
            if (wa != wb) return false;
            ua.skipWord();
            ub.skipWord();
            continue;
        }
        const int x = ua.next();
        const int y = ub.next();
        if (x == kLoneSurrogate || y == kLoneSurrogate) return a.toString().toLower() == b.toString().toLower();
        if (x != y) return false;
        if (x == kEnd) return true;
    }
}

} // namespace qr
