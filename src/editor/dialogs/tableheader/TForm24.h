#pragma once
// "Edit Table Header and Chart": the modal window of a REST grid that asks
// the grid's web service once for a live answer, shows it in a preview
// grid, makes the grid's column rows (TagColumns) from the keys of the
// answer and edits them (captions, alignments, formats, thresholds with
// their colours, chart membership), edits the grid's chart settings, draws
// a preview chart and puts the chart on the dashboard.
//
//   TForm24 form(configDb, gridId, dashboardHost, mainWindow);
//   form.setRequest(...);   // optional: the REST page's unsaved fields
//   form.exec();
#include "editor/dialogs/tableheader/ColumnStore.h"
#include "editor/dialogs/tableheader/PreviewAnswer.h"
#include "dashboard/PanelHost.h"
#include "links/rest/GridConfig.h"
#include "links/rest/RestHttpClient.h"
#include "links/rest/ResultChart.h"

#include <QDialog>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSqlDatabase>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTableWidget;
class QWidget;

namespace qr {
class ColorField;
}

namespace qr::rest {

class TForm24 : public QDialog {
    Q_OBJECT
public:
    // dashboard may be null (then the chart cannot be applied).
    TForm24(QSqlDatabase config, int tagGridId, PanelHost* dashboard, QWidget* parent = nullptr);
    ~TForm24() override;

    // Where the preview asks: by default the grid's stored row; the REST page
    // hands in its fields when they differ from the row.
    struct Request {
        QString server, port;
        bool ssl = false;
        QString apiName, paramName, userName, password, prefix;
    };
    void setRequest(const Request& r);
    const Request& request() const { return m_request; }

    // --- Commands of the window ---
    void refreshTable();          // "Refresh Table"
    void toggleTableHeader();     // "Edit Table Header" / "Hide Table Header"
    void toggleChartProperties(); // "Edit Chart Properties" / "Hide Chart Properties"
    void chartPreview();          // "Chart Preview"
    void applyChart();            // the apply display: the chart onto the dashboard
    // The navigators' post buttons; false when a field is refused.
    bool postColumn();
    void postChart();
    void cancelChart();

    // --- What the window shows (also read by tests) ---
    QTableWidget* previewGrid() const { return m_jsGrid; }
    ResultChart* previewChart() const { return m_chart; }
    QTableWidget* columnGrid() const { return m_columnGrid; }
    bool headerShown() const;
    bool chartPropertiesShown() const;
    bool requestPending() const { return m_dataRequest && m_dataRequest->pending(); }
    // The mark of a preview data cell (row from 1).
    CellMark markAt(int row, int column) const;
    // Column editing fields of the current row.
    struct ColumnFields {
        QLineEdit* minValue;
        QLineEdit* maxValue;
        QCheckBox* conditional;
        QCheckBox* showChart;
        ColorField *minColor, *minFontColor, *maxColor, *maxFontColor, *chartColor;
    };
    ColumnFields columnFields() const;
    QCheckBox* resizingBox() const { return m_resizing; }
    QCheckBox* enableChartBox() const { return m_enableChart; }
    QComboBox* chartColumnBox() const { return m_chartColumn; }

signals:
    // An answer (or a failure) of the preview request was handled.
    void answerHandled();

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildWindow();
    void buildTopPanel(QWidget* top);
    void buildHeaderPanel(QWidget* panel);
    void activate();
    void connectClient();
    void answerReceived(int status, const QByteArray& body);
    void fillHeader(const std::vector<QString>& keys);
    void paintPreview();
    void widenColumn(int col, const QString& text);

    void reloadColumns();
    void showColumnRow(int index);
    void columnEdited();
    EditedColumn columnFromFields() const;

    ChartSettings chartFromFields() const;
    // What Post would store: the fields while the chart properties are
    // shown, otherwise the stored settings with the tick as it is now.
    ChartSettings chartOnScreen() const;
    // The chart settings on screen differ from what is stored.
    bool chartChanged() const;
    // Asks whether chart settings not posted are to be saved (Cancel throws
    // StayWithChanges).
    void askToSaveChart();
    void loadChartFields();
    GridRow chartGrid() const;
    QSize chartSize() const;
    void fillChart(ResultChart& chart) const;

    void closeClient();
    // What this window wrote reaches the dashboard's grid at its next answer.
    void tellRunningGrid();

    QSqlDatabase m_db;
    int m_gridId;
    QPointer<PanelHost> m_host;
    GridRow m_grid;
    Request m_request;

    RestNetwork m_network;
    std::unique_ptr<RestHttpClient> m_client;
    std::unique_ptr<RestDataRequest> m_dataRequest;
    int m_headerMark = 0; // 0: the next answer rebuilds the titles; 1: filled
    bool m_newGrid = false;
    bool m_activatedOnShow = false;

    std::vector<EditedColumn> m_columns;
    int m_currentColumn = -1;
    bool m_columnDirty = false;
    bool m_loadingColumn = false;
    bool m_chartEditing = false;
    ChartSettings m_chartShown; // the stored settings as the chart properties showed them when opened
    std::vector<std::vector<CellMark>> m_marks;

    // Resizing by drag.
    QPointer<QWidget> m_sizing;

    // Widgets.
    QFrame* m_top = nullptr;
    QWidget* m_chartPanel = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QPushButton* m_headerButton = nullptr;
    QPushButton* m_chartButton = nullptr;
    QPushButton* m_previewButton = nullptr;
    QFrame* m_applyDisplay = nullptr;
    QCheckBox* m_resizing = nullptr;
    QCheckBox* m_enableChart = nullptr;
    QCheckBox *m_showXGrid = nullptr, *m_showYGrid = nullptr, *m_showFrame = nullptr;
    QSpinBox *m_chartHeight = nullptr, *m_chartWidth = nullptr, *m_chartLeft = nullptr, *m_chartTop = nullptr;
    QSpinBox *m_gridXStep = nullptr, *m_gridYStep = nullptr, *m_chartFontSize = nullptr;
    QComboBox* m_chartType = nullptr;
    QComboBox* m_chartColumn = nullptr;
    ColorField *m_bgColor = nullptr, *m_gridColor = nullptr, *m_fontColor = nullptr;

    QScrollArea* m_scrollBox = nullptr;
    QWidget* m_surface = nullptr;
    QTableWidget* m_jsGrid = nullptr;
    QPointer<ResultChart> m_chart;

    QFrame* m_headerPanel = nullptr;
    QTableWidget* m_columnGrid = nullptr;
    QLabel* m_columnCaption = nullptr;
    QCheckBox* m_conditional = nullptr;
    QLineEdit *m_minValue = nullptr, *m_maxValue = nullptr;
    QCheckBox* m_showChart = nullptr;
    ColorField *m_minColor = nullptr, *m_minFontColor = nullptr, *m_maxColor = nullptr, *m_maxFontColor = nullptr,
              *m_chartColor = nullptr;
};

} // namespace qr::rest
