/*
 * Expands placeholders by splitting. The text starts as one template piece, and each name the scan
 * finds splits every template piece at each occurrence of its placeholder, adding the value as a
 * piece that later passes skip. The pieces are joined once at the end.
 */
#include "text/TextTemplates.h"

#include <vector>

namespace qr {

namespace {

// The expanded text as pieces: template text, where placeholders are still
// looked for, and inserted values, where they never are.
struct Piece {
    QString text;
    bool fromTemplate;
};

// For the piece "a{X}b{X}" with value v the result is "a", v, "b", v; an empty stretch between two
// occurrences adds no piece.
void replaceInTemplateText(std::vector<Piece>& pieces, const QString& placeholder, const QString& value)
{
    std::vector<Piece> out;
    out.reserve(pieces.size() + 2);
    for (Piece& p : pieces) {
        if (!p.fromTemplate || !p.text.contains(placeholder)) {
            out.push_back(std::move(p));
            continue;
        }
        qsizetype from = 0;
        for (qsizetype at = p.text.indexOf(placeholder); at >= 0; at = p.text.indexOf(placeholder, from)) {
            if (at > from) out.push_back({p.text.mid(from, at - from), true});
            out.push_back({value, false});
            from = at + placeholder.size();
        }
        if (from < p.text.size()) out.push_back({p.text.mid(from), true});
    }
    pieces = std::move(out);
}

} // namespace

QString expandTemplate(const QString& text, const std::function<QString(const QString& name)>& valueOf)
{
    std::vector<Piece> pieces{{text, true}};
    qsizetype pos = 0;
    // The scan reads the unchanged template, so a repeated name is looked up again even though its
    // first pass already replaced every occurrence.
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), pos);
        if (open < 0) break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0) break;
        const QString name = text.mid(open + 1, close - open - 1);
        pos = close + 1;
        replaceInTemplateText(pieces, QLatin1Char('{') + name + QLatin1Char('}'), valueOf(name));
    }
    // A single piece is either the untouched template or, for a template that is just "{X}", the
    // value alone.
    if (pieces.size() == 1) return pieces.front().text;
    QString out;
    for (const Piece& p : pieces) out += p.text;
    return out;
}

} // namespace qr
