#pragma once
// Names that are the same ignoring letter case and the blanks around them:
// two names match when the QString::toLower forms of their QString::trimmed
// forms are equal (full Unicode lower-casing, so "Ä" matches "ä" and "İ"
// matches "i" followed by a combining dot above; "Tank " is "Tank", and a
// name of blanks only is the empty name). Every name index of the registry
// uses this one rule, and so do the SQL function caseless() of the
// configuration database (platform/ConfigDatabase), the broker's catalog and
// the editors' checks, so that what one finds by a name the others find too.
//
// Hashing and comparing lower-case each character on the fly and allocate
// nothing; only a name holding a lone surrogate (no valid text, which no
// database or formula delivers) is lowered as a whole text, because
// toLower's treatment of those depends on where they stand.
#include <QHashFunctions>
#include <QString>
#include <QStringView>

namespace qr {

// The name without the blanks around it (QString::trimmed's blanks), the
// part of a text that names something.
inline QStringView nameCore(QStringView text) noexcept { return text.trimmed(); }
// Hash of the lower-case form of the core; equal for names that match.
size_t caselessHash(QStringView name, size_t seed = 0) noexcept;
// True when the lower-case forms of the cores are equal.
bool sameName(QStringView a, QStringView b) noexcept;

// A hash key that matches names ignoring letter case. It carries its hash,
// so that a probe of a QHash compares two numbers before it compares two
// names; the table's seed only permutes the (already mixed) hash.
struct CaselessKey {
    QString name;
    size_t hash;

    explicit CaselessKey(const QString& text) : name(text), hash(caselessHash(text)) {}

    // A key over text that the caller keeps alive for the length of a
    // lookup; copies nothing.
    static CaselessKey view(const QString& text)
    {
        return CaselessKey(QString::fromRawData(text.constData(), text.size()));
    }

    friend size_t qHash(const CaselessKey& key, size_t seed) noexcept { return key.hash ^ seed; }
    friend bool operator==(const CaselessKey& a, const CaselessKey& b) noexcept
    {
        return a.hash == b.hash && sameName(a.name, b.name);
    }
};

} // namespace qr
