#pragma once
// A layout with its retrieved rows: pagination into bands and the drawing of
// a page with QPainter, so screen, printer and PDF show the same thing.
#include "printprogram/expression.h"
#include "printprogram/layout.h"

#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QVariant>
#include <QVector>
#include <functional>

class QPageLayout;
class QPagedPaintDevice;
class QPainter;

namespace db {
class Connection;
}

namespace docjet {

// A value as a display format shows it: "[general]", "[shortdate]", date
// patterns ("yyyy-mm-dd") and number patterns ("#", "#.00", "#0.000", ...).
QString format_value(const QVariant &value, const QString &format);

class Report {
public:
    explicit Report(LayoutDef def);

    const LayoutDef &layout() const { return m_def; }
    // The text and alignment of a text object; false for an unknown name.
    bool setObjectText(const QString &object, const QString &text);
    bool setObjectAlignment(const QString &object, Align align);
    QString objectText(const QString &object) const;

    // Runs the layout's query with the document number as its one argument and
    // keeps the rows it returns; throws db::Error when the query fails.
    int retrieve(db::Connection &conn, const QString &argument);
    void reset(); // no rows
    // Rows as the query would return them, in the order of the layout's columns.
    void setRows(const QVector<QVariantList> &rows);
    int rowCount() const { return int(m_rows.size()); }
    // A result column or a computed field at a row; null outside the rows.
    QVariant value(int row, const QString &name) const;
    // What an object shows at a row of a page.
    QString display(const LayoutObject &object, int row, int page = 1, int pageCount = 1) const;

    struct PlacedBand {
        Band band;
        int group = 0;
        int row = -1; // the row whose values the band shows
        double y = 0;
        int height = 0;
    };
    using Page = QVector<PlacedBand>;
    // Bands placed on pages whose printable height is bodyHeight layout units;
    // 0 or less: one endless page (the on-screen view).
    QVector<Page> paginate(double bodyHeight) const;
    // Draws one page in layout units from the printable area's top-left.
    // `shrink` is the scale at which the page reaches its sheet (Sheets): no
    // type prints smaller there than the smallest type, so an object whose
    // own size would is set at that size, and a text longer than its box is
    // set smaller only down to it.
    void drawPage(QPainter &painter, const Page &page, int pageNumber, int pageCount, double shrink = 1) const;

    // The layout's margins and orientation on a sheet, never within what
    // the printer cannot print on (the sheet's minimum margins).
    QPageLayout pageLayout(QPageLayout sheet) const;
    // The pages as they lie on the sheets of a page layout, in layout units:
    // a layout wider than the printable area is drawn smaller to fit it.
    struct Sheets {
        QSizeF paper;
        QPointF origin; // the printable area's top-left
        double shrink = 1;
        QVector<Page> pages;
    };
    Sheets layOut(const QPageLayout &pageLayout) const;
    // Every page onto the printer's pages with the layout's settings; the
    // page count, 0 when nothing could be drawn. pageDone hears of each page
    // drawn, with the page count.
    int print(QPagedPaintDevice &printer, const std::function<void(int done, int pages)> &pageDone = {}) const;

private:
    bool groupStarts(int level, int row) const;
    bool groupEnds(int level, int row) const;
    std::pair<int, int> groupRange(int level, int row) const;
    QVariant evaluate(const LayoutObject &object, int row, int page, int pageCount) const;

    LayoutDef m_def;
    QHash<QString, int> m_columnIndex; // lower-case name -> position
    QHash<QString, Expression> m_expressions; // computed fields by lower-case name
    QVector<QVariantList> m_rows;
};

} // namespace docjet
