// Every catalogued window opened as its opener opens it, inside the main
// window on a 1366 x 768 screen: at its opening size each label, button and
// grid heading shows its whole text, no two visible controls overlap, no
// control reaches past its window, every toolbar button shows whole with its
// caption, the keys, dates and codes of a grid's first page fit their
// column, and each entry box, on every page of a tab control, shows whole
// what a clerk types into a field of its kind (a counterparty, a product, a
// telephone, an amount, a date, ...); squeezed to one character less, it is
// found cut.
#include "account_set_fixture.h"
#include "box_kinds.h"
#include "app/catalogues.h"
#include "common/textlimit.h"

#include "platform/gui/flexgrid.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"
#include "shell/forms/frmmain.h"
#include "kit/wraptoolbar.h"
#include "shell/startup.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace {

// What does not fit because a window's description gives the size or the
// place: the window, a text of its fault, and the reason.
struct Exception {
    const char *form;
    const char *fault;
    const char *reason;
};
const Exception kExceptions[] = {
    {"b_ht_jh", "\"交提货地点、方式\"",
     "label at x 2760 and its box at x 3720, one line high: 960 twips hold six of its eight characters"},
    {"b_ht_xs", "\"交提货地点、方式\"",
     "label at x 2760 and its box at x 3720, one line high: 960 twips hold six of its eight characters"},
    {"b_ht_jh", "M1: shows", "the totals bar: one line, 300 twips high"},
    {"b_ht_xs", "M1: shows", "the totals bar: one line, 300 twips high"},
    {"c_xs", "heading \"选择\"", "the line grid's first column is 3 characters wide"},
    {"g_wh_pro", "heading \"序号\"", "序号 is 400 twips wide"},
    {"qm_rkd", "M1: shows", "the sales grid is 10335 × 1095 twips"},
    {"qm_sfk", "M1: shows", "the second grid is 10335 × 1095 twips"},
    {"qm_fy", "M1: shows", "the second grid is 10335 × 1095 twips"},
    {"qm_pz", "M1: shows", "the totals grid: a heading row and one line of totals"},
    {"cw_pz", "M1: shows", "the totals grid: a heading row and one line of totals"},
    {"b_ht_jh", "Text(0): shows", "供方 is a box 1455 twips wide at x 1080, the middle column at 2760: eight characters of a name, the whole one in its tooltip"},
    {"b_ht_jh", "Text(1): shows", "订货单位 is a box 1455 twips wide at x 1080, the middle column at 2760: eight characters of a name, the whole one in its tooltip"},
    {"b_ht_xs", "Text(0): shows", "供方 is a box 1455 twips wide at x 1080, the middle column at 2760: eight characters of a name, the whole one in its tooltip"},
    {"b_ht_xs", "Text(1): shows", "订货单位 is a box 1455 twips wide at x 1080, the middle column at 2760: eight characters of a name, the whole one in its tooltip"},
    {"b_ht_jh", "Text(3): shows", "销合同编号 is a box 1455 twips wide at x 1080: the whole number in its tooltip"},
    {"b_ht_xs", "Text(3): shows", "销合同编号 is a box 1455 twips wide at x 1080: the whole number in its tooltip"},
    {"b_explorer1", "Picture1: reaches past",
     "the tab control is 8055 × 4335 twips and each region 7575 × 4095: the tab bar leaves less"},
    {"b_explorer1", "Picture2: reaches past",
     "the tab control is 8055 × 4335 twips and each region 7575 × 4095: the tab bar leaves less"},
    {"b_explorer1", "Picture3: reaches past",
     "the tab control is 8055 × 4335 twips and each region 7575 × 4095: the tab bar leaves less"},
    {"b_explorer1", "Picture4: reaches past",
     "the tab control is 8055 × 4335 twips and each region 7575 × 4095: the tab bar leaves less"},
};
// The contract sheets' one-line clause boxes, 3255 twips wide, holding a
// fixed clause of up to 120 characters that reads from its start.
const char *const kClauseBoxes[] = {"Text(6)", "Text(8)"};

bool excepted(const QString &form, const QString &fault)
{
    for (const Exception &e : kExceptions)
        if (form == QLatin1String(e.form) && fault.contains(QString::fromUtf8(e.fault)))
            return true;
    if (form == QLatin1String("b_ht_jh") || form == QLatin1String("b_ht_xs"))
        for (const char *box : kClauseBoxes)
            if (fault.startsWith(QLatin1String(box) + QLatin1String(": shows")))
                return true;
    return false;
}

QString plain(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text;
}

QString name_of(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Widgets whose inner parts are their own business: the walk stops at them.
bool is_control(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLabel *>(w)
           || qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QToolBar *>(w)
           || qobject_cast<const QTabBar *>(w) || qobject_cast<const QStatusBar *>(w)
           || qobject_cast<const QDialogButtonBox *>(w) || w->inherits("QLineEdit") || w->inherits("QMenuBar")
           || w->inherits("QProgressBar") || w->inherits("QCalendarWidget") || w->inherits("QSplitterHandle");
}

using namespace windowfit;

// How the boxes were measured, over every window.
struct BoxCount {
    int usual = 0;    // against their field's usual content and what they hold
    int listed = 0;   // against every entry of their list, or both ends of their range
    int held = 0;     // by nothing but what they hold: each a fault
    int excepted = 0; // a fault the window's description gives
};

struct Checker {
    QString form;
    QStringList faults;
    const QWidget *top = nullptr; // the window, or its MDI frame
    BoxCount *count = nullptr;
    QList<QWidget *> boxes; // every visible entry box measured
    QHash<const QWidget *, QString> usualOf; // what its kind usually holds; empty: its list tells

    void fault(const QWidget *w, const QString &what)
    {
        const QString fault = name_of(w) + QStringLiteral(": ") + what;
        if (excepted(form, fault)) {
            if (count && is_entry_box(w))
                ++count->excepted;
            return;
        }
        if (!faults.contains(fault))
            faults << fault;
    }

    // The room a line edit gives its text: the style's contents rectangle
    // less the text margins and the 2 px QLineEdit keeps either side.
    static int edit_room(const QLineEdit *edit)
    {
        constexpr int kLineEditTextMargin = 2;
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.rect = edit->contentsRect();
        opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
        opt.midLineWidth = 0;
        opt.state |= QStyle::State_Sunken;
        return edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit).marginsRemoved(edit->textMargins()).width()
               - 2 * kLineEditTextMargin;
    }

    // A plain combo box draws its text in the edit field, a pixel in from each side.
    static int combo_room(const QComboBox *combo)
    {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = false;
        opt.frame = combo->hasFrame();
        opt.subControls = QStyle::SC_All;
        return combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo).width() - 2;
    }

    // Every visible entry box (line edit, combo box editable or plain, date
    // or spin box) shows whole what it holds now and what a clerk types into
    // a field of its kind; a box of fixed entries or a range shows each of
    // them. A box that neither its kind nor a list tells is a fault of its
    // own: it could be squeezed unseen. A combo box or a date box is
    // measured by the line edit inside it, a plain combo box by its edit
    // field. True when cut.
    bool checkBox(QWidget *w)
    {
        const QLineEdit *edit = qobject_cast<const QLineEdit *>(w);
        const auto *combo = qobject_cast<const QComboBox *>(w);
        const auto *spin = qobject_cast<const QAbstractSpinBox *>(w);
        if (combo)
            edit = combo->lineEdit();
        else if (spin)
            edit = w->findChild<const QLineEdit *>();
        if (!edit && !combo)
            return false;
        if (!boxes.contains(w))
            boxes << w;
        const int maxLength = edit ? shell::kit::typing_limit(edit) : 32767;
        const QString label = shell::kit::caption_beside(w);
        const QString usual = usual_content(form, w, label).left(maxLength);
        usualOf.insert(w, usual);
        // A list's entries, or a range's ends, are what the box can come to hold.
        QStringList listed;
        if (combo)
            for (int i = 0; i < combo->count(); ++i)
                listed << combo->itemText(i);
        if (spin && !qobject_cast<const QDateTimeEdit *>(spin))
            listed << spin_ends(spin);
        QStringList texts = listed;
        if (!usual.isEmpty())
            texts << usual;
        else if (listed.isEmpty())
            fault(w, QStringLiteral("has no field kind (label \"%1\")").arg(label));
        texts << (edit ? edit->displayText() : combo->currentText());
        if (count)
            ++(!usual.isEmpty() ? count->usual : !listed.isEmpty() ? count->listed : count->held);
        const int room = edit ? edit_room(edit) : combo_room(combo);
        const QFontMetrics fm(edit ? edit->font() : combo->font());
        for (const QString &text : std::as_const(texts)) {
            const int need = fm.horizontalAdvance(text);
            if (need > room) {
                fault(w, QStringLiteral("shows \"%1\" cut: needs %2, has %3").arg(text).arg(need).arg(room));
                return true;
            }
        }
        return false;
    }

    // The room a box gives its text now, as checkBox measures it.
    static int room_of(const QWidget *w)
    {
        if (const auto *combo = qobject_cast<const QComboBox *>(w))
            return combo->lineEdit() ? edit_room(combo->lineEdit()) : combo_room(combo);
        if (const auto *edit = qobject_cast<const QLineEdit *>(w))
            return edit_room(edit);
        if (const auto *edit = w->findChild<const QLineEdit *>())
            return edit_room(edit);
        return w->width();
    }

    void checkText(const QWidget *w)
    {
        if (is_entry_box(w))
            checkBox(const_cast<QWidget *>(w));
        const QFontMetrics fm(w->font());
        if (const auto *wrap = qobject_cast<const QPlainTextEdit *>(w)) {
            // A box of several lines wraps what it holds and shows it whole.
            const int lines = int(wrap->document()->documentLayout()->documentSize().height());
            const int hidden = wrap->verticalScrollBar()->maximum();
            if (wrap->lineWrapMode() == QPlainTextEdit::NoWrap || wrap->horizontalScrollBar()->maximum() > 0)
                fault(w, QStringLiteral("runs its text on behind its right edge"));
            else if (hidden > 0)
                fault(w, QStringLiteral("shows %1 of its %2 lines").arg(lines - hidden).arg(lines));
            return;
        }
        if (const auto *label = qobject_cast<const QLabel *>(w)) {
            // A picture made for the screen's scale, never one enlarged.
            if (const QPixmap shown = label->pixmap(); !shown.isNull()) {
                const qreal ratio = label->devicePixelRatioF();
                if (shown.devicePixelRatio() < ratio - 0.01)
                    fault(w, QStringLiteral("picture enlarged at %1 %: %2x%3 device pixels shown at %4x%5")
                                 .arg(qRound(ratio * 100)).arg(shown.width()).arg(shown.height())
                                 .arg(qRound(shown.deviceIndependentSize().width() * ratio))
                                 .arg(qRound(shown.deviceIndependentSize().height() * ratio)));
                return;
            }
            QString text = label->text();
            if (text.isEmpty())
                return;
            if (Qt::mightBeRichText(text)) {
                QTextDocument doc;
                doc.setHtml(text);
                text = doc.toPlainText();
            }
            const QRect box = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
            QRect need;
            const int mnemonic = label->buddy() ? int(Qt::TextShowMnemonic) : 0;
            if (label->wordWrap())
                need = fm.boundingRect(QRect(0, 0, box.width(), 100000), Qt::TextWordWrap | mnemonic, text);
            else
                need = fm.boundingRect(QRect(0, 0, 100000, 100000), mnemonic, text);
            if (need.width() > box.width() + 1 || need.height() > box.height() + 2)
                fault(w, QStringLiteral("\"%1\" needs %2x%3, has %4x%5")
                             .arg(text).arg(need.width()).arg(need.height()).arg(box.width()).arg(box.height()));
            if (text.contains(QChar(0x2026)))
                fault(w, QStringLiteral("\"%1\" is shown cut").arg(text));
            return;
        }
        if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
            const QString text = plain(button->text());
            if (text.isEmpty() || qobject_cast<const QToolButton *>(w))
                return;
            int room = button->width();
            if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w))
                room -= button->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
            else
                room -= 4;
            const int need = fm.horizontalAdvance(text.split(QLatin1Char('\n')).first());
            if (need > room)
                fault(w, QStringLiteral("\"%1\" needs %2, has %3").arg(text).arg(need).arg(room));
        }
    }

    // A list shows a useful part of its rows: three at least.
    void checkRoom(const QWidget *w)
    {
        const auto *view = qobject_cast<const QTableView *>(w);
        if (!view || !view->verticalHeader())
            return;
        const int row = view->verticalHeader()->defaultSectionSize();
        if (view->viewport()->height() < 3 * row)
            fault(w, QStringLiteral("shows %1 px of rows").arg(view->viewport()->height()));
    }

    // A key, date, code or number of the first page shows whole.
    void checkKeys(const platform::FlexGrid *grid)
    {
        constexpr int kFirstPage = 40;
        for (int c = 0; c < grid->cols(); ++c) {
            const int width = grid->columnWidth(c) - (grid->showGrid() ? 1 : 0); // the grid line takes one
            if (grid->isColumnHidden(c) || width < 8)
                continue;
            for (int r = 1; r < std::min(grid->rows(), kFirstPage + 1); ++r) {
                const QString text = grid->textMatrix(r, c);
                if (!platform::FlexGrid::isKeyText(text))
                    continue;
                const platform::FlexItem *item = grid->item(r, c);
                const int need = QFontMetrics(item ? item->font() : grid->font()).horizontalAdvance(text) + 6;
                if (need > width) {
                    fault(grid, QStringLiteral("cell (%1,%2) \"%3\" needs %4, has %5").arg(r).arg(c).arg(text).arg(need).arg(width));
                    break;
                }
            }
        }
    }

    void checkHeadings(const QWidget *w)
    {
        if (const auto *grid = qobject_cast<const platform::FlexGrid *>(w)) {
            if (grid->rows() < 1)
                return;
            for (int c = 0; c < grid->cols(); c += std::max(1, grid->columnSpan(0, c))) {
                // A heading spanning columns has their widths.
                int width = 0;
                for (int s = c; s < c + std::max(1, grid->columnSpan(0, c)); ++s)
                    width += grid->isColumnHidden(s) ? 0 : grid->columnWidth(s);
                const QString text = grid->textMatrix(0, c);
                if (grid->isColumnHidden(c) || width < 8 || text.isEmpty())
                    continue;
                width -= grid->showGrid() ? 1 : 0; // the grid line takes one
                QFont font = grid->font();
                if (const platform::FlexItem *item = grid->item(0, c))
                    font = item->font();
                // A heading may wrap where its row is tall enough.
                const QRect need = QFontMetrics(font).boundingRect(QRect(0, 0, grid->wordWrap() ? width - 6 : 100000, 100000),
                                                                   grid->wordWrap() ? int(Qt::TextWordWrap) : 0, text);
                if (need.width() + 6 > width || need.height() > grid->rowHeight(0))
                    fault(w, QStringLiteral("heading \"%1\" needs %2x%3, has %4x%5")
                                 .arg(text).arg(need.width() + 6).arg(need.height()).arg(width).arg(grid->rowHeight(0)));
            }
            checkKeys(grid);
            return;
        }
        if (qobject_cast<const QAbstractItemView *>(w)) {
            for (const QHeaderView *header : w->findChildren<const QHeaderView *>()) {
                if (!header->isVisible() || header->orientation() != Qt::Horizontal || !header->model())
                    continue;
                for (int s = 0; s < header->count(); ++s) {
                    if (header->isSectionHidden(s) || header->sectionSize(s) < 8)
                        continue;
                    const QString text = header->model()->headerData(s, Qt::Horizontal).toString();
                    const int need = header->fontMetrics().horizontalAdvance(text) + 8;
                    if (need > header->sectionSize(s))
                        fault(w, QStringLiteral("heading \"%1\" needs %2, has %3").arg(text).arg(need).arg(header->sectionSize(s)));
                }
            }
        }
    }

    // Every action of a toolbar has a button that shows whole, caption and
    // icon, inside every widget that holds it.
    void checkToolbar(const QToolBar *bar, const QWidget *top)
    {
        for (const QObject *child : bar->children()) {
            const auto *button = qobject_cast<const QToolButton *>(child);
            if (button && button->objectName() == QLatin1String("qt_toolbar_ext_button") && button->isVisible())
                fault(bar, QStringLiteral("hides buttons behind its extension button"));
        }
        for (QAction *action : bar->actions()) {
            // A widget on the toolbar (the main window's picture box) is walked as a control.
            if (action->isSeparator() || !action->isVisible() || qobject_cast<QWidgetAction *>(action))
                continue;
            const QString caption = plain(action->text());
            const QToolButton *button = shell::kit::tool_button(const_cast<QToolBar *>(bar), action);
            if (!button || !button->isVisible()) {
                fault(bar, QStringLiteral("shows no button for \"%1\"").arg(caption));
                continue;
            }
            // Its picture has a source for the screen's scale and the usual
            // desktop ones: never enlarged from a smaller bitmap.
            if (!action->icon().isNull())
                for (const qreal ratio : {button->devicePixelRatioF(), 1.25, 1.5, 2.0}) {
                    const QPixmap drawn = action->icon().pixmap(button->iconSize(), ratio);
                    if (drawn.devicePixelRatio() < ratio - 0.01)
                        fault(bar, QStringLiteral("picture of \"%1\" enlarged at %2 %: %3x%4 for %5x%6")
                                       .arg(caption).arg(qRound(ratio * 100)).arg(drawn.width()).arg(drawn.height())
                                       .arg(qRound(button->iconSize().width() * ratio))
                                       .arg(qRound(button->iconSize().height() * ratio)));
                }
            QRect seen = button->rect();
            QPoint offset;
            for (const QWidget *w = button; w && w != top; w = w->parentWidget()) {
                offset += w->pos();
                const QWidget *parent = w->parentWidget();
                if (!parent)
                    break;
                seen &= parent->rect().translated(-offset);
            }
            if (seen != button->rect())
                fault(bar, QStringLiteral("shows %1x%2 of \"%3\"'s %4x%5")
                               .arg(seen.width()).arg(seen.height()).arg(caption).arg(button->width()).arg(button->height()));
            const QSize need = button->sizeHint();
            if (need.width() > button->width() || need.height() > button->height())
                fault(bar, QStringLiteral("button \"%1\" needs %2x%3, has %4x%5")
                               .arg(caption).arg(need.width()).arg(need.height()).arg(button->width()).arg(button->height()));
            if (button->toolButtonStyle() != Qt::ToolButtonIconOnly && !caption.isEmpty()
                && button->fontMetrics().horizontalAdvance(caption) > button->width() - 2)
                fault(bar, QStringLiteral("caption \"%1\" needs %2, has %3")
                               .arg(caption).arg(button->fontMetrics().horizontalAdvance(caption)).arg(button->width() - 2));
        }
    }

    // The visible children of a container: each fits, none overlaps another,
    // none reaches past the container.
    void walk(const QWidget *container)
    {
        QList<const QWidget *> shown;
        for (const QObject *o : container->children()) {
            const auto *w = qobject_cast<const QWidget *>(o);
            if (!w || !w->isVisible() || w->isWindow() || qobject_cast<const QMdiSubWindow *>(w))
                continue;
            shown << w;
        }
        const QRect room = container->rect();
        for (const QWidget *w : shown) {
            // A toolbar the layout left no height still owes its buttons.
            if (const auto *bar = qobject_cast<const QToolBar *>(w))
                checkToolbar(bar, top);
            if (w->width() <= 0 || w->height() <= 0)
                continue;
            if (!room.contains(w->geometry()) && !qobject_cast<const QSplitter *>(container)
                && !qobject_cast<const QStackedWidget *>(container))
                fault(w, QStringLiteral("reaches past %1 (%2,%3 %4x%5 in %6x%7)")
                             .arg(name_of(container)).arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())
                             .arg(room.width()).arg(room.height()));
            checkText(w);
            checkHeadings(w);
            checkRoom(w);
            if (!is_control(w) || qobject_cast<const QGroupBox *>(w))
                walk(w);
            if (const auto *scroll = qobject_cast<const QAbstractScrollArea *>(w);
                scroll && !qobject_cast<const QAbstractItemView *>(w) && scroll->viewport())
                for (const QObject *o : scroll->viewport()->children())
                    if (const auto *inner = qobject_cast<const QWidget *>(o))
                        walk(inner);
        }
        // A label without text or picture draws nothing: a background, such as
        // the splitter's bar behind its panes, overlaps nothing.
        const auto draws = [](const QWidget *w) {
            const auto *label = qobject_cast<const QLabel *>(w);
            return !label || !label->text().isEmpty() || !label->pixmap().isNull();
        };
        shown.removeIf([&](const QWidget *w) { return !draws(w); });
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j) {
                const QRect both = shown[i]->geometry() & shown[j]->geometry();
                if (both.width() > 1 && both.height() > 1)
                    fault(shown[i], QStringLiteral("overlaps %1").arg(name_of(shown[j])));
            }
    }
};

// A few documents whose keys, dates and codes are as long as they come
// (stock cards, a sales line, a transfer), so the windows that list at
// opening show them.
class WindowFit : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        testsupport::AccountSetTest::SetUp();
        const QString cards[] = {QStringLiteral("K0001000000001-0"), QStringLiteral("K0001000000002-0")};
        for (int i = 0; i < 2; ++i)
            conn().execute(QStringLiteral("insert into c_jh (进货号, 进货方式, 输入日期, 发货日期, 供应商, 分公司, 产品名称, 产品编码, "
                                          "规格, 材质, 等级, 数量, 件数, 估计进价, 入库日期, 入库数量, 当前库存, 仓库, 库位编号) "
                                          "values (?, ?, '2002-12-31', '2002-12-31', ?, ?, ?, ?, ?, ?, ?, 12345.678, 8, 4567.89, ?, "
                                          "12345.678, 12345.678, ?, ?)"),
                           {cards[i], QStringLiteral("公司"), QStringLiteral("上海某某钢铁有限公司"), QStringLiteral("总公司"),
                            QStringLiteral("冷轧板"), QStringLiteral("01020304"), i ? QStringLiteral("Φ20") : QStringLiteral("5.75*1500"),
                            QStringLiteral("SPCC-SD"), QStringLiteral("一级"), i ? QVariant() : QVariant(QStringLiteral("2002-12-31")),
                            QStringLiteral("一号库"), QStringLiteral("A-01-02")});
        conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 销售部门, 购货单位, 开单日期, 进货单号, "
                                      "产品名称, 规格, 材质, 调拨数量, 销售价格, 总金额, 打印, 报表日期) values ('X0001000000001-0', "
                                      "12345, 'D0001000000001-0', '总公司', '上海某某钢铁有限公司', '2002-12-31', 'K0001000000001-0', "
                                      "'冷轧板', '5.75*1500', 'SPCC-SD', 12.345, 4567.89, 56387.6, 0, '2002-12-31')"));
        conn().execute(QStringLiteral("insert into qm_ykd (ykdh, jhh, jsfgs, cp, gg, cz, dj, sl, js) "
                                      "values ('Y0001000000001-0', 'K0001000000001-0', '总公司', '冷轧板', '5.75*1500', 'SPCC-SD', "
                                      "'一级', 12345.678, 8)"));
    }
};

// Every catalogue registered, and the main window on the screen's available
// area, as the program runs.
struct ProgramWindows {
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    std::unique_ptr<shell::frmmain> main;

    ProgramWindows()
    {
        forms.clear();
        shell::create_settings_key();
        shell::kit::use_program_icon();
        for (const shell::FormCatalogue &catalogue : app::kFormCatalogues)
            forms.add(catalogue.forms());
        main = std::make_unique<shell::frmmain>();
        main->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        main->show();
    }
    ~ProgramWindows()
    {
        forms.closeAll();
        main.reset();
        forms.clear();
    }

    // The window as its opener opens it; a modal one as the same window without its loop.
    QWidget *open(const shell::FormEntry &row)
    {
        const shell::OpenMode mode = row.mode == shell::OpenMode::Modal ? shell::OpenMode::Modeless : row.mode;
        QWidget *w = forms.open(QString::fromLatin1(row.name), mode);
        QApplication::processEvents();
        return w;
    }
};

const shell::FormEntry *catalogued(const QString &name)
{
    for (const shell::FormCatalogue &catalogue : app::kFormCatalogues)
        for (const shell::FormEntry &row : catalogue.forms())
            if (name == QLatin1String(row.name))
                return &row;
    return nullptr;
}

// The window opens inside the screen's available area, frame and title bar
// included; an MDI child with its top-left corner inside its area.
void check_place(Checker &check, const QWidget *frame)
{
    if (const auto *sub = qobject_cast<const QMdiSubWindow *>(frame)) {
        // The main window is the user's to enlarge: its title bar shows.
        if (sub->mdiArea() && !sub->mdiArea()->viewport()->rect().contains(sub->geometry().topLeft()))
            check.faults << QStringLiteral("opens at %1,%2 %3x%4 beyond its area's %5x%6")
                                .arg(sub->x()).arg(sub->y()).arg(sub->width()).arg(sub->height())
                                .arg(sub->mdiArea()->viewport()->width()).arg(sub->mdiArea()->viewport()->height());
        return;
    }
    const QRect area = frame->screen()->availableGeometry();
    const QRect outer = frame->frameGeometry();
    if (!area.contains(outer))
        check.faults << QStringLiteral("opens at %1,%2 %3x%4 (frame included) beyond the screen's %5x%6")
                            .arg(outer.x()).arg(outer.y()).arg(outer.width()).arg(outer.height())
                            .arg(area.width()).arg(area.height());
}

// Run on the screens that tests/CMakeLists.txt gives it: 1366 x 768, and a
// 1920 x 1080 and a 2560 x 1440 laptop at 150 % and 200 % (1280 x 720
// logical), each less its panel. The boxes it measures and leaves out are
// counted on the way.
TEST_F(WindowFit, EveryWindowShowsItsControlsWholeAndApart)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").contains(QLatin1String("configfile")))
        GTEST_SKIP() << "runs on the laptop screens tests/CMakeLists.txt gives it";
    QStringList all;
    BoxCount count;
    int squeezedWhole = 0, squeezed = 0, windows = 0, pages = 0;
    {
        ProgramWindows program;
        // The main window's toolbar: every button whole, its picture made for the scale.
        Checker mainWindow{QStringLiteral("frmmain"), {}, program.main.get(), nullptr, {}, {}};
        for (const QToolBar *bar : program.main->findChildren<const QToolBar *>())
            mainWindow.checkToolbar(bar, program.main.get());
        for (const QString &f : std::as_const(mainWindow.faults))
            all << QStringLiteral("frmmain — ") + f;
        for (const shell::FormCatalogue &catalogue : app::kFormCatalogues) {
            for (const shell::FormEntry &row : catalogue.forms()) {
                const QString name = QString::fromLatin1(row.name);
                QWidget *w = program.open(row);
                if (!w)
                    continue;
                ++windows;
                const QWidget *frame = w->parentWidget() && qobject_cast<QMdiSubWindow *>(w->parentWidget())
                                           ? w->parentWidget()
                                           : w;
                Checker check{name, {}, frame, &count, {}, {}};
                if (frame->windowIcon().cacheKey() != shell::kit::program_icon().cacheKey())
                    check.faults << QStringLiteral("shows another icon than the program's");
                if (frame->width() < 200 || frame->height() < 100)
                    check.faults << QStringLiteral("opens at %1x%2").arg(frame->width()).arg(frame->height());
                check_place(check, frame);
                check.walk(w);
                // No box cuts a value the program puts there, however long it
                // was stored (an older set, an import, a rename).
                const QString stored(common::kIndexedTextMax, QChar(0x56FD));
                for (QLineEdit *edit : w->findChildren<QLineEdit *>()) {
                    if (qobject_cast<const QAbstractSpinBox *>(edit->parentWidget()))
                        continue;
                    const QString was = edit->text();
                    const bool modified = edit->isModified();
                    const QSignalBlocker quiet(edit);
                    edit->setText(stored);
                    if (edit->text() != stored)
                        check.faults << name_of(edit)
                                            + QStringLiteral(" cuts a value of %1 characters to %2")
                                                  .arg(stored.size())
                                                  .arg(edit->text().size());
                    edit->setText(was);
                    edit->setModified(modified);
                }
                // Each box squeezed to the width of its usual content less one
                // character (a box of fixed entries to a sliver) must be found
                // cut, and a cut box carries its whole text as its tooltip.
                qsizetype proven = 0;
                const auto prove = [&] {
                    Checker squeeze{name, {}, frame, nullptr, {}, {}};
                    for (; proven < check.boxes.size(); ++proven) {
                        QWidget *box = check.boxes.at(proven);
                        const QString usual = check.usualOf.value(box);
                        int width = 30;
                        if (!usual.isEmpty()) {
                            const QWidget *shows = box->findChild<const QLineEdit *>();
                            const QFontMetrics fm((shows ? shows : box)->font());
                            const int lessOne = fm.horizontalAdvance(usual) - fm.horizontalAdvance(usual.back());
                            width = std::min(box->width(), lessOne + box->width() - Checker::room_of(box));
                        }
                        box->setMinimumWidth(0);
                        box->resize(width, box->height());
                        ++squeezed;
                        if (!squeeze.checkBox(box)) {
                            ++squeezedWhole;
                            all << name + QStringLiteral(" — ") + name_of(box)
                                       + QStringLiteral(" squeezed to %1 px (its usual \"%2\" less one character) passes")
                                             .arg(width).arg(usual);
                            continue;
                        }
                        const auto *edit = qobject_cast<const QLineEdit *>(box);
                        const auto *combo = qobject_cast<const QComboBox *>(box);
                        const QString text = edit ? edit->text() : combo ? combo->currentText() : QString();
                        if (!text.isEmpty() && !(edit && edit->echoMode() != QLineEdit::Normal)
                            && !shell::kit::shows_whole(box, text) && box->toolTip().isEmpty())
                            all << name + QStringLiteral(" — ") + name_of(box)
                                       + QStringLiteral(" cuts \"%1\" and carries no tooltip").arg(text);
                    }
                };
                prove();
                // The pages of every tab control, each shown in turn.
                for (QTabWidget *tabs : w->findChildren<QTabWidget *>()) {
                    if (!tabs->isVisible())
                        continue;
                    const int opened = tabs->currentIndex();
                    for (int i = 0; i < tabs->count(); ++i) {
                        if (i == opened || !tabs->isTabEnabled(i))
                            continue;
                        tabs->setCurrentIndex(i);
                        QApplication::processEvents();
                        ++pages;
                        check.walk(tabs);
                        prove();
                    }
                    tabs->setCurrentIndex(opened);
                    QApplication::processEvents();
                }
                for (const QString &f : check.faults)
                    all << name + QStringLiteral(" — ") + f;
                program.forms.close(name);
                QApplication::processEvents();
            }
        }
    }
    std::cout << "[ boxes    ] " << windows << " windows and " << pages << " further tab pages at "
              << screen->availableGeometry().width() << "x" << screen->availableGeometry().height()
              << " (device pixel ratio " << screen->devicePixelRatio() << "): " << count.usual
              << " boxes measured against the usual content of their kind, " << count.listed
              << " against their lists or ranges, " << count.excepted << " cut as their window is designed; "
              << squeezed << " squeezed below what they hold, " << squeezedWhole << " of them passed" << std::endl;
    EXPECT_GT(count.usual + count.listed + count.held, 0);
    EXPECT_EQ(all.join(QLatin1Char('\n')).toStdString(), "") << all.size() << " faults";
}

// A box narrowed to 64 px, where four characters still show, is found cut
// by the usual content of its kind: a counterparty's or a product's 名称, a
// telephone, an address, a 规格, a product, and boxes kinded by name for
// what their window's description says they hold (a supplier, an amount, a
// bank, a bill kind).
TEST_F(WindowFit, ABoxNarrowerThanItsKindsUsualContentIsFoundCut)
{
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").contains(QLatin1String("configfile")))
        GTEST_SKIP() << "runs on the laptop screens tests/CMakeLists.txt gives it";
    const struct {
        const char *form, *label; // a label, or the box's own name where it has none
        Kind kind;
    } cases[] = {
        {"b_yhda", "名称", Kind::Counterparty},   {"b_cp", "名称", Kind::Product},
        {"qm_yhda_xg", "联系电话", Kind::Telephone}, {"qm_yhda_xg", "地址", Kind::Address},
        {"c_rkd", "规格", Kind::Spec},            {"c_cgd", "产品名称", Kind::Product},
        {"zj_tzd", "Text(8)", Kind::Counterparty}, {"c_cgd", "Text(17)", Kind::Amount},
        {"c_cgd", "Text(20)", Kind::Amount},      {"zj_fkd", "Text(7)", Kind::Bank},
        {"qm_b_pjxm", "Text", Kind::BillKind},
    };
    const auto named = [](const QLineEdit *edit, const char *label) {
        return edit->objectName() == QLatin1String(label) || shell::kit::caption_beside(edit) == QString::fromUtf8(label);
    };
    ProgramWindows program;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.label);
        const QString form = QString::fromLatin1(c.form);
        const shell::FormEntry *row = catalogued(form);
        ASSERT_NE(row, nullptr);
        QWidget *w = program.open(*row);
        ASSERT_NE(w, nullptr);
        QLineEdit *box = nullptr;
        // The box may stand on a page of a tab control not shown at opening.
        for (QTabWidget *tabs : w->findChildren<QTabWidget *>())
            for (int i = 0; i < tabs->count() && !box; ++i) {
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                for (QLineEdit *edit : w->findChildren<QLineEdit *>())
                    if (edit->isVisible() && named(edit, c.label))
                        box = edit;
            }
        for (QLineEdit *edit : w->findChildren<QLineEdit *>())
            if (!box && edit->isVisible() && named(edit, c.label))
                box = edit;
        ASSERT_NE(box, nullptr) << c.label;
        Checker shipped{form, {}, w, nullptr, {}, {}};
        EXPECT_FALSE(shipped.checkBox(box)) << shipped.faults.join(QLatin1Char('\n')).toStdString();

        box->setMinimumWidth(0);
        box->resize(64, box->height());
        EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(QStringLiteral("国国国国")), Checker::edit_room(box));
        Checker narrowed{form, {}, w, nullptr, {}, {}};
        EXPECT_TRUE(narrowed.checkBox(box));
        const QString fault = narrowed.faults.join(QLatin1Char('\n'));
        const QString usual = QString::fromUtf8(kind_text(c.kind).usual).left(shell::kit::typing_limit(box));
        EXPECT_TRUE(fault.contains(QStringLiteral("\"%1\" cut").arg(usual))) << fault.toStdString();
        program.forms.close(form);
        QApplication::processEvents();
    }
}

} // namespace
