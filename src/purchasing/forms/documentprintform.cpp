/*
 * Runs the print dialog for one kind of document, receipts or purchase orders. A list offers the
 * unprinted numbers, and choosing one copies it to the number box; the printing and marking
 * actions read that box, so a number typed by hand works as well. Receipts can also be marked
 * without printing and have piece weights stored for the whole list in a background run. After a
 * number is marked from a button, fillList() loads the list again.
 */
#include "purchasing/forms/documentprintform.h"

#include "output/forms/directprint.h"
#include "output/forms/printjob.h"
#include "output/printrun.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/formkit.h"
#include "kit/waitwindows.h"
#include "shell/rights.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <atomic>

namespace purchasing {

using namespace shell::kit;

// The kind settles the object name, the caption and the buttons on offer: virtual printing and
// piece weights are shown and connected for receipts only. The list is filled last, when its
// controls exist.
DocumentPrintForm::DocumentPrintForm(PrintDocument kind, QWidget *parent)
    : QDialog(parent), m_kind(kind)
{
    const bool receipt = kind == PrintDocument::Receipt;
    setObjectName(receipt ? QStringLiteral("c_rkd_dy") : QStringLiteral("c_cgd_dy"));
    setWindowTitle(receipt ? QStringLiteral("入库单打印") : QStringLiteral("采购单打印"));
    setFixedSize(twips(0, 0, 4800, 4200).size());

    auto *image = make_label(this, QString(), twips(120, 120, 1800, 600), QStringLiteral("Image1"));
    image->setText(windowTitle());
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("rkd"));
    m_list->setGeometry(twips(120, 840, 2400, 3120));
    m_number = make_text(this, QStringLiteral("Text"), twips(2640, 840, 2040, 360));
    m_number->setAccessibleName(QStringLiteral("单号"));
    m_number->setFont(QFont(QStringLiteral("宋体"), 11, QFont::Bold));

    auto *display = make_button(this, QStringLiteral("Command3"), QStringLiteral("显示打印"),
                                twips(2640, 1320, 2040, 420), AutoDefault::Qt);
    auto *virtualButton = make_button(this, QStringLiteral("Command2"), QStringLiteral("虚拟打印"),
                                      twips(2640, 1860, 2040, 420), AutoDefault::Qt);
    auto *weights = make_button(this, QStringLiteral("Command4"), receipt ? QStringLiteral("件重处理") : QString(),
                                twips(2640, 2400, 2040, 420), AutoDefault::Qt);
    // Direct printing on pre-printed forms stays behind a hidden button: the
    // print program is the way the forms print.
    auto *direct = make_button(this, QStringLiteral("Command1"), QStringLiteral("打印"), twips(2640, 2940, 2040, 420),
                               AutoDefault::Qt);
    direct->setVisible(false);
    connect(direct, &QPushButton::clicked, this, &DocumentPrintForm::directPrint);
    virtualButton->setVisible(receipt);
    weights->setVisible(receipt);

    connect(m_list, &QListWidget::currentTextChanged, this, [this](const QString &text) {
        // Qt sends a null text when no row is current; the number box then keeps what it has.
        if (!text.isNull())
            m_number->setText(text.trimmed());
    });
    connect(display, &QPushButton::clicked, this, &DocumentPrintForm::displayPrint);
    if (receipt) {
        connect(virtualButton, &QPushButton::clicked, this, &DocumentPrintForm::virtualPrint);
        connect(weights, &QPushButton::clicked, this, &DocumentPrintForm::pieceWeights);
    }
    fillList();
}

void DocumentPrintForm::fillList()
{
    QStringList numbers;
    // The query runs before the list is touched, so a failure leaves the old entries in place.
    if (!guarded([&] { numbers = unprinted_numbers(shell::app().mainConnection(), m_kind); }))
        return;
    // Clearing and refilling would otherwise send currentTextChanged and could change the number
    // box.
    const QSignalBlocker block(m_list);
    m_list->clear();
    m_list->addItems(numbers);
}

void DocumentPrintForm::displayPrint()
{
    // The right is asked for receipts; purchase orders go straight to the number test.
    if (m_kind == PrintDocument::Receipt && !shell::check_right(QString::fromLatin1(kRightReceiptDisplayPrint)))
        return;
    if (m_number->text().isEmpty()) {
        platform::msgbox(QString::fromUtf8(kPrintPickNumber), {}, platform::Icon::Information);
        return;
    }
    show_outcome(output::print_through_program(print_document_key(m_kind), m_number->text()));
}

void DocumentPrintForm::virtualPrint()
{
    if (m_number->text().isEmpty()) {
        platform::msgbox(QString::fromUtf8(kPrintPickNumber), {}, platform::Icon::Information);
        return;
    }
    // A number that names no single card is marked as printed all the same.
    if (const db::Outcome marked = mark_printed(shell::app().mainConnection(), m_number->text());
        marked.kind == db::Outcome::Kind::Failed) {
        // A failed mark stops here, before the message that reports success and before the list is
        // loaded again.
        show_outcome(marked);
        return;
    }
    platform::msgbox(QString::fromUtf8(kVirtualPrinted), QStringLiteral("提示！"));
    fillList();
}

// Goes through the whole list, whatever is in the number box. The first failure ends the run: if
// the third of five fails, two are stored, progress stays at 2 and the last two are not tried.
void DocumentPrintForm::pieceWeights()
{
    const int n = m_list->count();
    if (n == 0)
        return;
    QStringList numbers;
    // The texts are copied up front because widgets may not be used from another thread; the
    // background step works on this copy.
    for (int i = 0; i < n; ++i)
        numbers << m_list->item(i)->text();
    shell::load_ts wait;
    wait.show();
    wait.setMaximum(n);
    m_list->hide();
    shell::WorkProgress progress;
    // Written by the background step and read by tick, hence atomic.
    std::atomic<int> at{0}; // the entry being weighed
    // As the run goes, the entry it is at is selected, so the number box
    // follows it and keeps the last one (or the one that failed).
    const auto tick = [&] {
        m_list->setCurrentRow(at.load());
        wait.setValue(int(progress.done()));
    };
    db::Outcome failed = db::Outcome::done();
    guarded([&] {
        // The lambdas hold references to numbers, at, progress and failed, which are locals here,
        // so this relies on the call not returning until the work has ended.
        shell::run_in_background(
            shell::app().mainConnection(),
            [&](db::Connection &c) {
                for (int i = 0; i < n; ++i) {
                    // Set before the work on the entry, so after a failure it still points at the
                    // one that failed.
                    at = i;
                    if (db::Outcome stored = store_piece_weights(c, numbers.at(i));
                        stored.kind == db::Outcome::Kind::Failed) {
                        failed = std::move(stored);
                        return;
                    }
                    progress.report(i + 1, n);
                }
            },
            tick);
    });
    // A run that stopped early comes through here too: the list was hidden and must return, and
    // the wait window closes before any failure is shown.
    m_list->show();
    wait.close();
    if (failed.kind == db::Outcome::Kind::Failed)
        show_outcome(failed);
}

void DocumentPrintForm::directPrint()
{
    if (!shell::check_right(QString::fromLatin1(kRightReceiptDisplayPrint)))
        return;
    const QString tip = QStringLiteral("提示！");
    try {
        db::Connection &conn = shell::app().mainConnection();
        const QString notMarked =
            QString::fromUtf8(m_kind == PrintDocument::Receipt ? kReceiptNotMarked : kOrderNotMarked);
        // A card whose job prints after the clerk moved on is marked then.
        const QString number = m_number->text();
        // The number is captured by value because this mark may be made after the function has
        // returned, when the box can hold something else.
        const printing::MarkLater markLater = output::mark_later(
            conn, [number](db::Connection &c) { return mark_printed(c, number); }, notMarked);
        // Only Printed goes on to mark the document now. NoDocument asks for a number, and
        // NotPrinted leaves quietly, with any later mark left to markLater.
        switch (output::print_receipt_note(conn, number, notMarked, markLater)) {
        case output::DirectPrint::NoDocument:
            platform::msgbox(QString::fromUtf8(kDirectPickNumber), QStringLiteral("系统提示！"), platform::Icon::Question);
            return;
        case output::DirectPrint::NotPrinted:
            // Not printed, or not yet: the card keeps its mark as it was.
            return;
        case output::DirectPrint::Printed:
            break;
        }
        const db::Outcome marked = mark_printed(conn, m_number->text());
        // Two messages follow a failed mark: its own reason, then the general failure text. The
        // list is not loaded again.
        if (marked.kind == db::Outcome::Kind::Failed) {
            show_outcome(marked);
            platform::msgbox(QString::fromUtf8(kDirectFailed), tip, platform::Icon::Information);
            return;
        }
        // An outcome that is neither failed nor ok gives no message, yet the list is still
        // refreshed below.
        if (marked.ok())
            platform::msgbox(QString::fromUtf8(kDirectPrinted), tip);
    } catch (const std::exception &ex) {
        // Errors from printing and from marking both end here, so reaching this point does not
        // tell whether the paper came out.
        report_error(ex, {tip});
        platform::msgbox(QString::fromUtf8(kDirectFailed), tip, platform::Icon::Information);
        return;
    }
    fillList();
}

} // namespace purchasing
