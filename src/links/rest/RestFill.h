#pragma once
// An answer of a REST grid read off the main thread. The main thread takes,
// when the answer arrives, what the reading needs of the grid (a FillJob:
// its settings, column rows, the chart's series and width); the reading
// makes of it everything the grid, the chart and the cell variables will
// show (a FillResult), and the main thread then takes that over at a cost
// bounded by what is shown: the records are handed over whole, the chart
// as drawn for its width, and the cell variables are written a slice at a
// time.
#include "links/rest/CellWrites.h"
#include "links/rest/GridConfig.h"
#include "links/rest/RestAnswer.h"
#include "links/rest/ResultChart.h"
#include "links/rest/ResultRows.h"

#include <QByteArray>
#include <QFont>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qr::rest {

struct FillJob {
    int j = 0;          // the grid's index in the client table
    int gridId = 0;
    quint64 build = 0;  // the build the grid belongs to; a later one drops the result
    QByteArray bytes;   // the body as it arrived
    QByteArray lastBody; // the digest of the body before (compared only with compareBodies)
    bool compareBodies = true;
    PrefixUse use;

    bool enableOutput = false, enableChart = false, setAsItemTag = false;
    bool numericFormat = true, quotedDatesPlain = false;
    std::vector<ColumnRow> columnRows;
    int chartColumn = 0;
    double now = 0;

    // The table: its fields when they are defined (-1: the answer defines them).
    int tableFields = -1;
    int charWidth = 0;

    // The chart, when the grid draws one: its series (without points), kind,
    // range, width and label font.
    bool chart = false;
    std::vector<ChartSeries> series;
    SeriesKind kind = SeriesKind::Area;
    std::optional<std::pair<double, double>> fixedRange;
    int chartWidth = 0;
    double plotWidth = 0; // of its plot, in pixels
    QFont labelFont;
};

struct FillResult {
    int j = 0, gridId = 0;
    quint64 build = 0;
    bool changed = false; // the body differs from the one before
    QByteArray body;      // the digest of the new body, when changed and compared

    enum class Outcome { Nothing, BodyVariable, NoRows, Rows };
    Outcome outcome = Outcome::Nothing;
    QString bodyVariable; // the trimmed body (BodyVariable)

    int headerPairs = 0;
    SharedRows rows;                 // table mode
    std::vector<int> wantedWidths;   // per field: the widest trimmed text in pixels
    std::vector<std::vector<ChartPoint>> points; // per series
    std::optional<ChartDrawing> drawing;
    std::shared_ptr<const CellWrites> cells; // in the order the grid has always stored them
};

// The digest by which an answer is compared with the one before.
QByteArray bodyDigest(const QString& body);

// Reads an answer as the grid shows it; stops early (with nothing) when
// `stop` is set.
FillResult readAnswer(FillJob job, const std::atomic_bool& stop);

} // namespace qr::rest
