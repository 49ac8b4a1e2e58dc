#pragma once
// The program's exporters: TDataExport walks the records of a data set and
// hands each to its writer; TDataToHTML writes one HTML page holding one
// table. The main window owns one (DataToHTML1) that every HTML export uses.
#include "history/export/ExportDataSet.h"
#include "history/export/FileSafeText.h"

#include <QColor>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace qr {

class TExportField {
public:
    virtual ~TExportField() = default;
    QString DataField;
    bool Save = true;
};

class TDataExport {
public:
    virtual ~TDataExport();

    ExportDataSet DataSet;
    std::function<void()> OnBeginExport;
    std::function<void()> OnEndExport;
    std::function<void(bool& cancel)> BeforeWriteRecord;
    std::function<void()> AfterWriteRecord;

    // Writes the whole page to the file (created or replaced); only a
    // complete page takes the file's place, a failed export leaves the old
    // file as it was and no partial one.
    void SaveToFile(const QString& fileName);
    void SaveToStream(QIODevice& stream);
    // Ends the record loop before its next record.
    void Cancel() { m_exporting = false; }
    bool exporting() const { return m_exporting; }
    int recordCount() const { return m_count; }

protected:
    virtual void BeginExport();
    virtual void EndExport();
    virtual void ExportRecords();
    virtual void WriteRecord(int row) = 0;
    // The field list; empty lists are filled from the data set for one export.
    virtual std::size_t fieldCount() const = 0;
    virtual void addFieldFrom(int column) = 0;
    virtual void clearFields() = 0;

    void WriteBytes(const QByteArray& bytes);
    // Characters a page cannot hold are replaced in all it writes: values,
    // column titles and the page's title alike.
    void Write(const QString& text) { WriteBytes(fileSafeText(text).toUtf8()); }
    void WriteLn(const QString& text) { Write(text + QStringLiteral("\r\n")); }

private:
    bool m_exporting = false;
    int m_count = 0;
    int m_maxRecords = 0;
    bool m_autoFields = false;
    QIODevice* m_stream = nullptr;
};

enum class HTMLFontSize { fsNormal, fs8, fs10, fs12, fs14, fs18, fs24, fs36 };
enum HTMLFontStyle : unsigned {
    hfBold = 1u << 0, hfItalic = 1u << 1, hfUnderline = 1u << 2, hfStrikeOut = 1u << 3, hfBlink = 1u << 4,
    hfSup = 1u << 5, hfSub = 1u << 6, hfDfn = 1u << 7, hfStrong = 1u << 8, hfEm = 1u << 9, hfCite = 1u << 10,
    hfVariable = 1u << 11, hfKeyboard = 1u << 12, hfCode = 1u << 13
};

// An invalid colour is "no colour": no attribute is written for it.
QString htmlColor(const QColor& c);

class THTMLFont {
public:
    QColor Color;
    QString Name;
    HTMLFontSize Size = HTMLFontSize::fsNormal;
    unsigned Style = 0;
    QString FormatText(const QString& text) const;
};

class THTMLBand {
public:
    virtual ~THTMLBand() = default;
    THTMLFont Font;
    QColor BackColor;
    QString FormatText(const QString& text) const;
    virtual QString GetAttributes() const;
};

class THTMLPage : public THTMLBand {
public:
    QString Title;
    int TopMargin = 0;
    int LeftMargin = 0;
    QString pageAttributes() const;
};

class THTMLTitle : public THTMLBand {
public:
    QString Text;
};

class THTMLHeader : public THTMLBand {
public:
    bool Visible = true;
};

class THTMLDetail : public THTMLBand {
public:
    THTMLHeader Headers;
    int BorderWidth = 0;
    QColor BorderColor;
    int CellSpacing = 2;
    int CellPadding = 1;
    QString GetAttributes() const override;
};

class THTMLField : public TExportField {
public:
    QString Title; // written unchanged: it may hold HTML
    Qt::Alignment Alignment = Qt::AlignLeft;
};

class TDataToHTML : public TDataExport {
public:
    ~TDataToHTML() override;
    std::vector<THTMLField> Fields;
    THTMLPage PageOptions;
    THTMLTitle Title;
    THTMLDetail Detail;

    THTMLField& addField() { return Fields.emplace_back(); }
    // The field list from grid columns, as the viewers export them: title
    // "<strong>" + caption + "</strong>", the column's alignment and field.
    void setFieldsFromGrid(const std::vector<GridColumn>& columns);

protected:
    void BeginExport() override;
    void EndExport() override;
    void WriteRecord(int row) override;
    std::size_t fieldCount() const override { return Fields.size(); }
    void addFieldFrom(int column) override;
    void clearFields() override { Fields.clear(); }
};

// HTML escape of a cell value: & < > " and '. (Characters a page cannot
// hold are replaced as it is written, by Write.)
QString htmlEscaped(const QString& text);

// The file name with its extension changed to ".html".
QString htmlFileName(const QString& fileName);

} // namespace qr
