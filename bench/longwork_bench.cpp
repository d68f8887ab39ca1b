// Long work as the windows run it, in the same run as the bare work:
// - the statement generation at 200,000 cards and 1,000,000 sales lines on
//   the worker thread under the wait window (36 stored months of 115,000
//   rows, as the statement benchmark has them), with a 5 ms timer of the
//   window's thread noting the longest gap between its ticks
//   (`longest_stall_ms`, bound 100 ms), next to the same generation called
//   on the window's thread (`direct_stall_ms`: the window froze that long);
// - the grid export of 100,000 rows by 12 columns through the function the
//   export window calls, next to the same cells written straight into
//   libxlsxwriter's constant-memory mode (`ratio`, bound 1.5), with the peak
//   memory each adds (`peak_mb`, bound +100 MB, `bare_peak_mb`);
// - one repaint of the print program's window showing a card of 64,000
//   lines (bound 50 ms), next to drawing every line as a full repaint would
//   (`full_paint_ms`).
// Run with --benchmark_filter='BM_(GenerationStall|GridExport|CardRepaint)'.
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "db/error.h"
#include "output/forms/exportsequence.h"
#include "platform/gui/flexgrid.h"
#include "printprogram/reportcontrol.h"
#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/waitwindows.h"
#include "statements/generation.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// ---- the generation's stall ----------------------------------------------

const QDate kMonth(2021, 6, 1);

db::Outcome generate_month(db::Connection &conn)
{
    statements::month_generated(conn, statements::Table::Current, kMonth);
    return statements::generate(conn, statements::Table::Current, kMonth, QDate(2021, 6, 30));
}

using bench::longest_gap_ms;

void BM_GenerationStall(benchmark::State &state)
{
    // With the stored months the statement benchmark reads, as a year of use leaves them.
    db::Connection &conn = bench::reports_account_set(1000000);
    if (conn.scalar(QStringLiteral("select count(*) from qm_jxc")).toLongLong() < 36LL * 115000)
        bench::fill_statement_months(conn, kMonth, 36, 115000);
    double stall = 0, direct = 0, directMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // The wait window is built and shown first, as the window does
        // before it asks for the work.
        shell::load_ts wait;
        wait.show();
        stall = std::max(stall, longest_gap_ms([&] {
                             const db::Outcome o = shell::under_wait(wait, conn, generate_month);
                             if (!o.ok())
                                 throw db::Error(o.text, o.dbWords);
                         }));
        state.SetIterationTime(ms_since(t0) / 1000);
        const auto d0 = Clock::now();
        direct = std::max(direct, longest_gap_ms([&] {
                              const db::Outcome o = generate_month(conn);
                              if (!o.ok())
                                  throw db::Error(o.text, o.dbWords);
                          }));
        directMs += ms_since(d0);
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["direct_stall_ms"] = direct;
    state.counters["direct_ms"] = directMs / double(state.iterations());
}

// ---- the grid export ------------------------------------------------------

constexpr int kExportRows = 100000;
constexpr int kExportCols = 12;

QVariant export_value(int r, int c)
{
    switch (c % 4) {
    case 0:
        return QStringLiteral("热轧板卷%1").arg(r % 997);
    case 1:
        return double(r) * 1.25 + c;
    case 2:
        return QStringLiteral("2021-%1-%2").arg(r % 12 + 1, 2, 10, QLatin1Char('0')).arg(r % 28 + 1, 2, 10, QLatin1Char('0'));
    default:
        return qlonglong(r * 7 + c);
    }
}

void BM_GridExport(benchmark::State &state)
{
    platform::FlexGrid grid;
    {
        QStringList headings;
        for (int c = 0; c < kExportCols; ++c)
            headings << QStringLiteral("列%1").arg(c);
        QVector<QVariantList> rows(kExportRows);
        for (int r = 0; r < kExportRows; ++r)
            for (int c = 0; c < kExportCols; ++c)
                rows[r] << export_value(r, c);
        grid.bindRows(headings, rows);
    }
    // The bare writer's cells as a program of its own would hold them.
    struct BareCell {
        int kind; // 0 text, 1 number, 2 date
        std::string text;
        double number = 0;
        lxw_datetime when{};
    };
    std::vector<BareCell> bare;
    bare.reserve(size_t(kExportRows) * kExportCols);
    for (int r = 0; r < kExportRows; ++r)
        for (int c = 0; c < kExportCols; ++c) {
            const QVariant v = export_value(r, c);
            if (c % 4 == 0)
                bare.push_back({0, v.toString().toStdString()});
            else if (c % 4 == 2) {
                const QDate d = QDate::fromString(v.toString(), QStringLiteral("yyyy-MM-dd"));
                bare.push_back({2, {}, 0, {d.year(), d.month(), d.day(), 0, 0, 0}});
            } else
                bare.push_back({1, {}, v.toDouble()});
        }

    QTemporaryDir dir;
    shell::app().exportFileName = dir.filePath(QStringLiteral("export.xlsx"));
    shell::app().exportFileType = QStringLiteral("xlsx");
    const QByteArray bareFile = QFile::encodeName(dir.filePath(QStringLiteral("bare.xlsx")));
    double engineMs = 0, bareMs = 0, peak = 0, barePeak = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        peak = std::max(peak, bench::peak_added_mb([&] {
                            if (!output::export_grid(grid).ok)
                                throw db::Error(QStringLiteral("export failed"));
                        }));
        const double e = ms_since(t0);
        engineMs += e;
        state.SetIterationTime(e / 1000);

        const auto b0 = Clock::now();
        barePeak = std::max(barePeak, bench::peak_added_mb([&] {
                                lxw_workbook_options options{};
                                options.constant_memory = LXW_TRUE;
                                lxw_workbook *book = workbook_new_opt(bareFile.constData(), &options);
                                lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
                                lxw_format *date = workbook_add_format(book);
                                format_set_num_format(date, "yyyy-mm-dd");
                                for (int c = 0; c <= kExportCols; ++c)
                                    worksheet_write_string(sheet, 0, lxw_col_t(c), "列", nullptr);
                                for (int r = 0; r < kExportRows; ++r)
                                    for (int c = 0; c < kExportCols; ++c) {
                                        const BareCell &cell = bare[size_t(r) * kExportCols + c];
                                        const lxw_row_t row = lxw_row_t(r + 1);
                                        const lxw_col_t col = lxw_col_t(c + 1);
                                        if (cell.kind == 0)
                                            worksheet_write_string(sheet, row, col, cell.text.c_str(), nullptr);
                                        else if (cell.kind == 1)
                                            worksheet_write_number(sheet, row, col, cell.number, nullptr);
                                        else {
                                            lxw_datetime when = cell.when;
                                            worksheet_write_datetime(sheet, row, col, &when, date);
                                        }
                                    }
                                if (workbook_close(book) != LXW_NO_ERROR)
                                    throw db::Error(QStringLiteral("bare export failed"));
                            }));
        bareMs += ms_since(b0);
    }
    const double n = double(state.iterations());
    state.counters["bare_ms"] = bareMs / n;
    state.counters["ratio"] = engineMs / bareMs;
    state.counters["peak_mb"] = peak;
    state.counters["bare_peak_mb"] = barePeak;
    state.counters["rows"] = kExportRows;
}

// ---- the print program's repaint -----------------------------------------

constexpr int kCardLines = 64000;

QVector<QVariantList> card_rows(const docjet::LayoutDef &def)
{
    QVector<QVariantList> rows(kCardLines);
    for (int r = 0; r < kCardLines; ++r)
        for (const docjet::ResultColumn &column : def.columns) {
            switch (column.type) {
            case docjet::ColumnType::Text:
                rows[r] << QStringLiteral("XS%1").arg(r / 20, 6, 10, QLatin1Char('0'));
                break;
            default:
                rows[r] << double(r % 1000) + 0.5;
                break;
            }
        }
    return rows;
}

void BM_CardRepaint(benchmark::State &state)
{
    docjet::ReportControl control;
    if (!control.setDataObject(QStringLiteral("dw_xs")))
        throw db::Error(QStringLiteral("no layout dw_xs"));
    control.report()->setRows(card_rows(control.report()->layout()));
    control.refresh();
    control.resize(1000, 700);
    control.show();
    QCoreApplication::processEvents();
    double repaintMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const QPixmap shown = control.grab();
        benchmark::DoNotOptimize(shown.isNull());
        const double e = ms_since(t0);
        repaintMs += e;
        state.SetIterationTime(e / 1000);
    }
    // Every line drawn, as a paint that ignores what is visible does.
    const docjet::Report &report = *control.report();
    const auto f0 = Clock::now();
    QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        const auto pages = report.paginate(0);
        report.drawPage(painter, pages.value(0), 1, 1);
    }
    const double full = ms_since(f0);
    state.counters["full_paint_ms"] = full;
    state.counters["ratio"] = repaintMs / double(state.iterations()) / full;
    state.counters["lines"] = kCardLines;
}

void timing(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}

BENCHMARK(BM_GenerationStall)->Apply(timing);
BENCHMARK(BM_GridExport)->Apply(timing);
BENCHMARK(BM_CardRepaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
