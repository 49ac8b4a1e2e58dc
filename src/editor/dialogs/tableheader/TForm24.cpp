/*
 * Runs the table header editor's live preview and wiring. The constructor reads the grid row,
 * seeds the request from it, builds the HTTP client and data request with callbacks, builds the
 * window and loads the column rows. Showing or activating the window connects if needed and
 * refreshes. A refresh posts one request, and `answerReceived` normalises the answer, fills the
 * header from the first object's keys (adding column rows for unknown keys) and writes each cell
 * with its threshold mark. `done` lets the window close only after pending column and chart edits
 * have been posted or answered, then drops the connection.
 */
#include "editor/dialogs/tableheader/TForm24.h"

#include "dashboard/DesignGrid.h"
#include "platform/WheelNeedsFocus.h"
#include "widgets/ColorField.h"
#include "widgets/FlowLayout.h"
#include "widgets/ReflectionLabel.h"
#include "links/rest/RestAnswer.h"
#include "links/rest/RestGrids.h"
#include "links/rest/ResultChart.h"
#include "platform/Clock.h"
#include "platform/ColumnTitles.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qr::rest {

namespace {

// The scroll box's surface with the editor's dot grid under the previews.
class DotSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Paints the dot grid over the whole surface on every paint; the preview grid and chart are
    // child widgets and draw on top of it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintDesignGrid(p, rect());
    }
};

// Inset of the preview grid from the surface corner; the chart preview in TForm24Chart.cpp uses
// the same 8 px, so it takes the grid's place.
constexpr int PreviewOffset = 8;

} // namespace

TForm24::TForm24(QSqlDatabase config, int tagGridId, PanelHost* dashboard, QWidget* parent)
    : QDialog(parent), m_db(std::move(config)), m_gridId(tagGridId), m_host(dashboard)
{
    wheelOnlyWithFocus(this);
    setObjectName(QStringLiteral("TForm24"));
    setWindowTitle(QStringLiteral("Edit Table Header and Chart"));
    setAttribute(Qt::WA_DeleteOnClose, false); // the opener owns it
    // When the row cannot be read, `m_grid` keeps its defaults, but its ID is still forced to the
    // id passed in, so later writes go to that grid.
    if (std::optional<GridRow> g = readGrid(m_db, m_gridId)) m_grid = *g;
    m_grid.ID = m_gridId;
    // The request starts as the stored row's fields; `setRequest` may replace it before the window
    // is shown.
    m_request = {m_grid.ServerName, m_grid.ServerPort, m_grid.SSL, m_grid.APIName, m_grid.ParamName,
                 m_grid.UserName, m_grid.Password, m_grid.VariablePrefix};

    // The platform's time-out of a request.
    m_network.setTransferTimeout(5000);
    // The client and data request are owned here and outlive every callback, which capture `this`.
    m_client = std::make_unique<RestHttpClient>();
    m_dataRequest = std::make_unique<RestDataRequest>(m_network, m_client.get());
    m_dataRequest->onAnswer = [this](RestHttpClient&, int status, const QByteArray& body) { answerReceived(status, body); };
    // A failed request marks the client unconnected, so the next `refreshTable` only reconnects
    // and returns without posting.
    m_dataRequest->onFailure = [this](RestHttpClient& c, RequestFailure) {
        // An unreachable server leaves the preview as it is.
        c.setConnected(false);
        // The signal is emitted for failures too, so anything waiting on it sees the end of a
        // request either way.
        emit answerHandled();
    };
    connectClient();

    buildWindow();
    reloadColumns();
    // Taken after `reloadColumns`: a grid with no stored column rows is new.
    m_newGrid = m_columns.empty();
    if (m_newGrid) Dialogs::instance().message(BoxKind::Information, QStringLiteral("This is a New Grid..!"));
}

TForm24::~TForm24() { closeClient(); }

void TForm24::setRequest(const Request& r)
{
    m_request = r;
    // The client's address is not changed here; being unconnected makes the next activation or
    // refresh call `connectClient`, which copies server, port and SSL from the new request.
    m_client->setConnected(false); // the next request goes to the new place
}

void TForm24::connectClient()
{
    m_client->UseSSL = m_request.ssl;
    m_client->ServerAddr = m_request.server;
    m_client->ServerPort = m_request.port;
    // Reconnecting always makes the next answer rebuild the header row.
    m_headerMark = 0;
    // Connections are opened with each request; an address that cannot be
    // used stays unconnected, so the next request tries again.
    m_client->setConnected(!m_request.server.trimmed().isEmpty() && !m_request.port.trimmed().isEmpty());
}

void TForm24::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_top = new QFrame(this);
    m_top->setObjectName(QStringLiteral("Panel1"));
    buildTopPanel(m_top);
    layout->addWidget(m_top);

    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox1"));
    m_surface = new DotSurface;
    m_surface->setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The surface has a fixed size and is not resized with the scroll box, so scroll bars appear
    // when the previews grow past the viewport.
    m_surface->resize(2000, 1400);
    m_scrollBox->setWidget(m_surface);
    m_scrollBox->setWidgetResizable(false);
    layout->addWidget(m_scrollBox, 1);

    m_jsGrid = new QTableWidget(m_surface);
    m_jsGrid->setObjectName(QStringLiteral("JSGrid"));
    m_jsGrid->horizontalHeader()->hide();
    m_jsGrid->verticalHeader()->hide();
    m_jsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_jsGrid->setColumnCount(1);
    m_jsGrid->setRowCount(2);
    m_jsGrid->move(PreviewOffset, PreviewOffset);
    // Stored sizes are used only above 64 by 21, the same floors the resize drag keeps; width 50
    // and height 300 give 320 by 300.
    m_jsGrid->resize(m_grid.GridWidth > 64 ? m_grid.GridWidth : 320, m_grid.GridHeight > 21 ? m_grid.GridHeight : 120);
    applyGridCellLook(*m_jsGrid, m_grid);
    // The filter on the viewport lets `eventFilter` resize the grid by dragging while Resizing is
    // ticked.
    m_jsGrid->viewport()->installEventFilter(this);

    m_headerPanel = new QFrame(this);
    m_headerPanel->setObjectName(QStringLiteral("HeaderPanel"));
    buildHeaderPanel(m_headerPanel);
    m_headerPanel->hide();
    layout->addWidget(m_headerPanel);
    keepColumnTitlesWholeIn(this);
    resize(900, 600);
}

void TForm24::buildTopPanel(QWidget* top)
{
    auto* v = new QVBoxLayout(top);
    // the commands go on as many lines as the window's width needs, each
    // caption whole
    auto* buttonRow = new QWidget(top);
    auto* buttons = new FlowLayout(buttonRow);
    v->addWidget(buttonRow);
    // Each command button calls its member through `guarded`; the button is returned so the caller
    // can keep it for relabelling.
    const auto button = [this, buttons](const QString& text, auto handler) {
        auto* b = new QPushButton(text, this);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
        return b;
    };
    m_refreshButton = button(QStringLiteral("Refresh Table"), &TForm24::refreshTable);
    m_headerButton = button(QStringLiteral("Edit Table Header"), &TForm24::toggleTableHeader);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(close);
    // Close goes through `reject`, which ends in the overridden `done`, so unposted edits are
    // checked there as well.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    m_chartButton = button(QStringLiteral("Edit Chart Properties"), &TForm24::toggleChartProperties);
    m_previewButton = button(QStringLiteral("Chart Preview"), &TForm24::chartPreview);
    m_resizing = new QCheckBox(QStringLiteral("Resizing Table"), this);
    buttons->addWidget(m_resizing);
    m_enableChart = new QCheckBox(QStringLiteral("Enable Time Series Chart"), this);
    m_enableChart->setChecked(m_grid.EnableChart);
    buttons->addWidget(m_enableChart);
    // the apply display: a sunken panel filled by its reflection label, a
    // click on which puts the chart on the dashboard
    m_applyDisplay = new QFrame(this);
    m_applyDisplay->setObjectName(QStringLiteral("VrDisplay1"));
    m_applyDisplay->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* reflection = new ReflectionLabel(QStringLiteral("Apply Chart"), m_applyDisplay);
    reflection->setObjectName(QStringLiteral("ReflectionLabel1"));
    reflection->setCursor(Qt::PointingHandCursor);
    auto* display = new QHBoxLayout(m_applyDisplay);
    display->setContentsMargins(2, 2, 2, 2);
    display->addWidget(reflection);
    m_applyDisplay->hide();
    buttons->addWidget(m_applyDisplay);
    connect(reflection, &ReflectionLabel::clicked, this, [this] { guarded([this] { applyChart(); }); });

    m_chartPanel = new QWidget(top);
    auto* grid = new QGridLayout(m_chartPanel);
    int col = 0;
    const auto check = [this, grid](const QString& text, int row, int c) {
        auto* b = new QCheckBox(text, this);
        grid->addWidget(b, row, c, 1, 2);
        // Any change of a chart field sets `m_chartEditing`, which makes `postChart` store even
        // when the values equal the stored ones.
        connect(b, &QCheckBox::toggled, this, [this] { m_chartEditing = true; });
        return b;
    };
    const auto spin = [this, grid](const QString& text, const char* column, int row, int c, int max) {
        grid->addWidget(new QLabel(text, this), row, c);
        auto* s = new QSpinBox(this);
        // The spin box is named after the settings field it edits.
        s->setObjectName(QLatin1String(column));
        s->setRange(0, max);
        grid->addWidget(s, row, c + 1);
        connect(s, &QSpinBox::valueChanged, this, [this] { m_chartEditing = true; });
        return s;
    };
    m_showXGrid = check(QStringLiteral("Shox Grid X"), 0, col);
    m_showYGrid = check(QStringLiteral("Shox Grid Y"), 1, col);
    m_showFrame = check(QStringLiteral("Show Bevel"), 2, col);
    col += 2;
    // Sizes run to 4000 and positions to 8000; a size of 0 makes `chartSize` fit the scroll box's
    // viewport.
    m_chartHeight = spin(QStringLiteral("Height :"), "ChartHeight", 0, col, 4000);
    m_chartWidth = spin(QStringLiteral("Width :"), "ChartWidth", 1, col, 4000);
    m_chartLeft = spin(QStringLiteral("Left :"), "ChartLeft", 2, col, 8000);
    m_chartTop = spin(QStringLiteral("Top :"), "ChartTop", 3, col, 8000);
    col += 2;
    m_gridXStep = spin(QStringLiteral("Grid X :"), "GridXStep", 0, col, 1000000);
    m_gridYStep = spin(QStringLiteral("Grid Y :"), "GridYStep", 1, col, 1000000);
    m_chartFontSize = spin(QStringLiteral("Font Size :"), "ChartFontSize", 2, col, 72);
    col += 2;
    grid->addWidget(new QLabel(QStringLiteral("Chart Type :"), this), 0, col);
    m_chartType = new QComboBox(this);
    // These texts are the ChartType values; `loadChartFields` selects by text, so a stored type
    // not listed leaves the selection unchanged.
    m_chartType->addItems({QStringLiteral("Line"), QStringLiteral("Bar"), QStringLiteral("Area")});
    grid->addWidget(m_chartType, 0, col + 1);
    connect(m_chartType, &QComboBox::currentIndexChanged, this, [this] { m_chartEditing = true; });
    grid->addWidget(new QLabel(QStringLiteral("DateTime Column :"), this), 1, col);
    m_chartColumn = new QComboBox(this);
    grid->addWidget(m_chartColumn, 1, col + 1);
    connect(m_chartColumn, &QComboBox::currentIndexChanged, this, [this] { m_chartEditing = true; });
    col += 2;
    const auto colour = [this, grid](const QString& text, int row, int c) {
        grid->addWidget(new QLabel(text, this), row, c);
        auto* e = new ColorField(this);
        grid->addWidget(e, row, c + 1);
        connect(e, &ColorField::changed, this, [this] { m_chartEditing = true; });
        return e;
    };
    m_bgColor = colour(QStringLiteral("Backgroud Color :"), 0, col);
    m_gridColor = colour(QStringLiteral("Frame Color :"), 1, col);
    m_fontColor = colour(QStringLiteral("Font Color :"), 2, col);
    auto* post = new QPushButton(QStringLiteral("Post"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    grid->addWidget(post, 3, col);
    grid->addWidget(cancel, 3, col + 1);
    connect(post, &QPushButton::clicked, this, [this] { guarded([this] { postChart(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { guarded([this] { cancelChart(); }); });
    v->addWidget(m_chartPanel);
    m_chartPanel->hide();
}

void TForm24::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Marks the activation that follows showing as already handled, so `event` does not refresh a
    // second time.
    m_activatedOnShow = true;
    guarded([this] { activate(); });
}

bool TForm24::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        // The show already asked; later activations ask again.
        if (m_activatedOnShow) m_activatedOnShow = false;
        else guarded([this] { activate(); });
    }
    return QDialog::event(e);
}

void TForm24::activate()
{
    // When connecting fails because server or port is blank, `refreshTable` tries once more and
    // returns without posting.
    if (!m_client->connected()) connectClient();
    refreshTable();
}

void TForm24::refreshTable()
{
    if (!m_client->connected()) {
        connectClient();
        return;
    }
    // Without an API name any pending request is skipped and the client stays unconnected, so the
    // next refresh starts by reconnecting.
    if (m_request.apiName.trimmed().isEmpty()) {
        m_dataRequest->skipPending();
        m_client->setConnected(false);
        return;
    }
    // Each refresh rebuilds the header from its answer.
    m_headerMark = 0;
    // The host's registry is passed only while the dashboard exists; `m_host` becomes null if it
    // is destroyed.
    const auto [path, query] = restRequestTexts(m_request.apiName.trimmed(), m_request.paramName.trimmed(),
                                                m_host ? m_host->registry : nullptr);
    m_dataRequest->post({path, query, m_request.userName.trimmed(), m_request.password.trimmed()});
}

void TForm24::answerReceived(int status, const QByteArray& bytes)
{
    guarded([&] {
        // Any status but 200 leaves the preview as it is; `answerHandled` is still emitted below.
        if (status != 200) {
            Dialogs::instance().message(BoxKind::Information, QStringLiteral("No data to show in grid"));
            return;
        }
        // Only the first answer after a reset empties the preview back to one column and two rows
        // and drops the marks.
        if (m_headerMark == 0) {
            m_jsGrid->clear();
            m_jsGrid->setColumnCount(1);
            m_jsGrid->setRowCount(2);
            m_marks.clear();
            m_jsGrid->show();
        }
        const PrefixUse use = readPrefix(m_request.prefix);
        // The prefix's name is handed to `normaliseAnswer` only when it names an array key; any
        // other prefix passes an empty name.
        const QString rows = normaliseAnswer(QString::fromUtf8(bytes), use.kind == PrefixUse::Kind::ArrayKey ? use.name : QString());
        const std::optional<std::vector<QString>> keys = previewKeys(rows);
        if (!keys) {
            Dialogs::instance().message(BoxKind::Information, QStringLiteral("No data to display.."));
            return;
        }
        if (m_headerMark == 0) fillHeader(*keys);

        // Only the stored row part of each edited column is needed for thresholds.
        std::vector<ColumnRow> columnRows;
        columnRows.reserve(m_columns.size());
        for (const EditedColumn& c : m_columns) columnRows.push_back(c.row);
        const auto cells = previewRows(rows, columnRows, Clock::instance().now());
        // The row count only grows: row 0 is the header and each object fills one row below it, so
        // 3 objects need 4 rows.
        m_jsGrid->setRowCount(std::max(m_jsGrid->rowCount(), int(cells.size()) + 1));
        // `m_marks` is indexed like the table rows; entry 0, the header row, stays empty.
        m_marks.resize(cells.size() + 1);
        for (int r = 1; r <= int(cells.size()); ++r) {
            const std::vector<PreviewCell>& row = cells[size_t(r - 1)];
            // Each mark row is as wide as the table, so columns an object lacks stay unmarked.
            m_marks[size_t(r)].assign(size_t(m_jsGrid->columnCount()), CellMark::None);
            // Pairs beyond the table's columns are dropped; the columns come only from the first
            // object's keys.
            for (int n = 0; n < int(row.size()) && n < m_jsGrid->columnCount(); ++n) {
                m_marks[size_t(r)][size_t(n)] = row[size_t(n)].mark;
                QTableWidgetItem* item = m_jsGrid->item(r, n);
                if (!item) m_jsGrid->setItem(r, n, item = new QTableWidgetItem);
                // Text is set only when it differs, so unchanged items are left alone.
                if (item->text() != row[size_t(n)].text) item->setText(row[size_t(n)].text);
            }
        }
        // Until the next reset, later answers only update cells and keep the header.
        m_headerMark = 1;
        paintPreview();
        m_jsGrid->show();
    });
    // Emitted after the guarded block, also when it returned early with a message.
    emit answerHandled();
}

// Each key at position n takes the caption of the column row whose Columns equals n; otherwise a
// row is appended with the key as caption and the colour fields as defaults. Example: keys id,
// name and value with rows for 0 and 1 append a row for column 2 captioned value. The running grid
// is told, and the rows are reloaded, once after the loop.
void TForm24::fillHeader(const std::vector<QString>& keys)
{
    bool added = false;
    for (int n = 0; n < int(keys.size()); ++n) {
        // The table grows one column per key, so it ends as wide as the key list.
        m_jsGrid->setColumnCount(n + 1);
        QString title = keys[size_t(n)];
        const auto found = std::find_if(m_columns.begin(), m_columns.end(),
                                        [n](const EditedColumn& c) { return c.row.Columns == n; });
        if (found != m_columns.end()) {
            title = found->row.Caption;
        } else {
            const ColumnColours boxes{m_minColor->value(), m_minFontColor->value(), m_maxColor->value(),
                                      m_maxFontColor->value(), m_chartColor->value()};
            appendColumn(m_db, m_gridId, n, title, boxes);
            added = true;
        }
        m_jsGrid->setItem(0, n, new QTableWidgetItem(title));
    }
    if (added) {
        tellRunningGrid();
        reloadColumns();
    }
}

void TForm24::done(int result)
{
    bool left = false;
    // `left` becomes true only when a dirty column has been posted and the chart question has been
    // answered; otherwise `QDialog::done` is not reached and the window stays open.
    guarded([this, &left] {
        // An edit of the current row is kept rather than lost with the
        // window; one that cannot be stored keeps the window open on it.
        // Chart settings not posted are saved or dropped as the user says.
        if (m_columnDirty && !postColumn()) return;
        askToSaveChart();
        left = true;
        // Dropped here so no answer of a pending request reaches a closing window.
        closeClient();
    });
    if (!left) return;
    QDialog::done(result);
}

void TForm24::closeClient()
{
    // Also called from the destructor; both pointers are checked before use.
    if (m_dataRequest) m_dataRequest->skipPending();
    if (m_client) m_client->setConnected(false);
}

void TForm24::tellRunningGrid()
{
    // Without a dashboard, or a host without REST grids, nothing is told.
    if (!m_host) return;
    if (RestGrids* grids = RestGrids::of(*m_host)) grids->configurationChanged(m_gridId);
}

} // namespace qr::rest
