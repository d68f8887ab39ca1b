#include "purchasing/purchaseorder.h"

#include "purchasing/enginesupport.h"
#include "purchasing/texts.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/queryrows.h"
#include "db/recordset.h"
#include "db/transaction.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/counters.h"

namespace purchasing {

namespace {

QString tr8(const char *text)
{
    return QString::fromUtf8(text);
}

QVariant dateValue(const QDate &d)
{
    return d.isValid() ? QVariant(common::iso_date(d)) : QVariant();
}

// Stored as computed: the amount is never cut to fewer decimals.
double amount_of(double price, double quantity)
{
    return price * quantity;
}

QString errorText(const std::exception &ex)
{
    return error_text(ex);
}

void recordFailure(const char *event, const QString &error)
{
    record_failure(tr8(event), error, 1);
}

QString auditDetail(const QString &number)
{
    return shell::app().login.userName + QLatin1Char('/') + number;
}

bool hasSales(db::Connection &conn, const QString &number)
{
    return conn.scalar(QStringLiteral("select count(*) as xcoun from c_xs where 进货单号=?"), {number}).toInt() > 0;
}

// The order columns the window writes, without 进货号, 入库金额 and
// 传送标记, which the caller decides; orderValues gives them in this order.
constexpr const char kOrderColumns[] =
    "原进货合同, 进货方式, 输入日期, 发货日期, 供应商, 分公司, 质保书号, 产品名称, 产品编码, 规格, 材质, 颜色, "
    "等级, 数量, 件数, 估计进价, 单位, 估计运费, 杂费, 进货员, 产地, 生产日期, 备注";

QVariantList orderValues(const OrderEntry &e)
{
    const auto &t = e.text;
    const auto &c = e.combo;
    return {
        trim_spaces(t[ContractBox]),
        trim_spaces(c[KindCombo]),
        dateValue(e.entryDate),
        dateValue(e.shipDate),
        trim_spaces(t[SupplierBox]),
        trim_spaces(c[BranchCombo]),
        trim_spaces(t[CertificateBox]),
        trim_spaces(t[ProductNameBox]),
        trim_spaces(t[ProductCodeBox]),
        trim_spaces(t[SpecBox]),
        trim_spaces(t[GradeBox]),
        trim_spaces(t[ColourBox]),
        trim_spaces(t[ClassBox]),
        quantity_value(t[QuantityBox]),
        common::leading_number(t[PiecesBox]),
        common::leading_number(t[PriceBox]),
        trim_spaces(c[UnitCombo]),
        common::leading_number(t[FreightBox]),
        common::leading_number(t[ChargesBox]),
        trim_spaces(c[BuyerCombo]),
        trim_spaces(t[OriginBox]),
        dateValue(e.productionDate),
        trim_spaces(t[RemarkBox]),
    };
}

} // namespace

int first_empty_box(const OrderEntry &e)
{
    for (int box : kRequiredBoxes) {
        if (e.text[box].isEmpty())
            return box;
    }
    return -1;
}

double quantity_value(const QString &typed)
{
    return common::leading_number(common::format_number(common::leading_number(typed), u"#.0000"));
}

double amount_value(const QString &typedPrice, const QString &typedQuantity)
{
    return amount_of(common::leading_number(typedPrice), common::leading_number(typedQuantity));
}

QString SaveResult::message() const
{
    switch (status) {
    case SaveStatus::Saved: return tr8(kSaved).arg(number);
    case SaveStatus::EmptyField: return tr8(kEmptyField);
    case SaveStatus::Failed: return tr8(kSaveFailed).arg(error);
    }
    return {};
}

const char *SaveResult::title() const
{
    return status == SaveStatus::Saved ? kTitleSystem : kTitlePrompt;
}

SaveResult save_order(db::Connection &conn, const OrderEntry &e)
{
    SaveResult r;
    r.emptyBox = first_empty_box(e);
    if (r.emptyBox >= 0) {
        r.status = SaveStatus::EmptyField;
        return r;
    }
    shell::AppState &a = shell::app();
    try {
        r.number = db::retrying(conn, [&] {
            db::Transaction tx(conn);
            const QString counter = shell::next_purchase_order_no(a.login.orgCode, conn, a.rs(1)).trimmed();
            const QString number = QLatin1Char('K') + a.login.orgCode + counter + QStringLiteral("-0");
            QVariantList values{number};
            values += orderValues(e);
            values << amount_value(e.text[PriceBox], e.text[QuantityBox]) << 2;
            conn.execute(QStringLiteral("insert into c_jh (进货号, ") + QString::fromUtf8(kOrderColumns)
                             + QStringLiteral(", 入库金额, 传送标记) values (")
                             + QStringLiteral("?, ").repeated(int(values.size()) - 1) + QStringLiteral("?)"),
                         values);
            shell::write_log(tr8(kLogSave), auditDetail(number), 0);
            tx.commit();
            return number;
        }, free_shared_recordset);
        r.status = SaveStatus::Saved;
        return r;
    } catch (const std::exception &ex) {
        r.error = errorText(ex);
    }
    recordFailure(kLogSaveError, r.error);
    r.status = SaveStatus::Failed;
    return r;
}

QString ModifyResult::message() const
{
    switch (status) {
    case ModifyStatus::Modified: return tr8(kModified).arg(number);
    case ModifyStatus::EmptyField: return tr8(kEmptyField);
    case ModifyStatus::HasSales:
    case ModifyStatus::Failed: return tr8(kModifyHasSales);
    case ModifyStatus::NoCard: return tr8(kModifyNoCard);
    }
    return {};
}

const char *ModifyResult::title() const
{
    return status == ModifyStatus::Modified ? kTitleSystem : kTitlePrompt;
}

ModifyResult modify_order(db::Connection &conn, const QString &number, const OrderEntry &e)
{
    ModifyResult r;
    r.number = trim_spaces(number);
    r.emptyBox = first_empty_box(e);
    if (r.emptyBox >= 0) {
        r.status = ModifyStatus::EmptyField;
        return r;
    }
    try {
        // The sales test runs inside the transaction, so no sale can slip in
        // between the test and the rewrite.
        db::Transaction tx(conn);
        if (hasSales(conn, r.number)) {
            r.status = ModifyStatus::HasSales;
            return r;
        }
        db::Recordset card;
        card.open(QStringLiteral("select 入库日期, 入库数量 from c_jh where 进货号=?"), conn,
                  db::Recordset::Lock::ReadOnly, {r.number});
        const bool found = card.recordCount() == 1;
        const bool received = found && !trim_spaces(card.text(QStringLiteral("入库日期"))).isEmpty();
        const double receivedQuantity = found ? card.number(QStringLiteral("入库数量")) : 0;
        card.close();
        if (!found) {
            r.status = ModifyStatus::NoCard;
            return r;
        }
        QVariantList values = orderValues(e);
        values << (received ? amount_of(common::leading_number(e.text[PriceBox]), receivedQuantity)
                            : amount_value(e.text[PriceBox], e.text[QuantityBox]))
               << (received ? 0 : 2) << r.number;
        QString assignments;
        for (const QString &column : QString::fromUtf8(kOrderColumns).split(QStringLiteral(", ")))
            assignments += column + QStringLiteral("=?, ");
        conn.execute(QStringLiteral("update c_jh set ") + assignments
                         + QStringLiteral("入库金额=?, 传送标记=? where 进货号=?"),
                     values);
        shell::write_log(tr8(kLogModify), auditDetail(r.number), 0);
        tx.commit();
        r.status = ModifyStatus::Modified;
        return r;
    } catch (const std::exception &ex) {
        r.error = errorText(ex);
    }
    recordFailure(kLogModifyError, r.error);
    r.status = ModifyStatus::Failed;
    return r;
}

QString DeleteResult::message() const
{
    switch (status) {
    case DeleteStatus::Deleted: return tr8(kDeleted);
    case DeleteStatus::Nothing: return {};
    case DeleteStatus::HasSales: return tr8(kDeleteHasSales).arg(number);
    case DeleteStatus::Failed: return tr8(kDeleteFailed).arg(error);
    }
    return {};
}

const char *DeleteResult::title() const
{
    switch (status) {
    case DeleteStatus::Deleted: return kTitleSystemBang;
    case DeleteStatus::Failed: return kTitlePrompt;
    default: return nullptr;
    }
}

DeleteResult delete_order(db::Connection &conn, const QString &cellText, const char *auditEvent)
{
    DeleteResult r;
    r.number = trim_spaces(cellText);
    if (r.number.isEmpty())
        return r;
    try {
        // Test, delete and audit record in one transaction: a sale cannot
        // slip in after the test, and no card goes without its record.
        db::Transaction tx(conn);
        if (hasSales(conn, r.number)) {
            r.status = DeleteStatus::HasSales;
            return r;
        }
        conn.execute(QStringLiteral("delete from c_jh where 进货号=?"), {r.number});
        shell::write_log(tr8(auditEvent), auditDetail(r.number), 0);
        tx.commit();
        r.status = DeleteStatus::Deleted;
        return r;
    } catch (const std::exception &ex) {
        r.error = errorText(ex);
    }
    r.status = DeleteStatus::Failed;
    return r;
}

ListQuery order_list_query(const QString &currentDocKey)
{
    ListQuery q;
    q.sql = QStringLiteral("select 进货号, 供应商, 输入日期, 分公司, 进货方式, 原进货合同, 质保书号, 产品名称, 产品编码, "
                           "规格, 材质, 颜色, 等级, 数量, 件数, 估计进价, 单位, 杂费, 估计运费, 产地, 进货员, 生产日期, "
                           "打印, 备注 from c_jh where ");
    if (currentDocKey.startsWith(QLatin1Char('T'))) {
        q.sql += QStringLiteral("进货号=? order by 进货号");
        q.params = {currentDocKey.right(16)};
    } else {
        q.sql += QStringLiteral("打印=0 order by 进货号");
    }
    return q;
}

void open_order_list(db::Recordset &rs, db::Connection &conn, const QString &currentDocKey)
{
    const ListQuery q = order_list_query(currentDocKey);
    rs.open(q.sql, conn, db::Recordset::Lock::ReadOnly, q.params);
}

db::QueryRows order_list(db::Connection &conn, const QString &currentDocKey)
{
    const ListQuery q = order_list_query(currentDocKey);
    return db::query_rows(conn, q.sql, q.params);
}

QString load_list_row(OrderEntry &e, const QStringList &cells)
{
    const auto cell = [&](int column) { return column < cells.size() ? trim_spaces(cells.at(column)) : QString(); };
    struct Into {
        int column;
        QString *box;
    } const boxes[] = {
        {2, &e.text[SupplierBox]},   {4, &e.combo[BranchCombo]},     {5, &e.combo[KindCombo]},
        {6, &e.text[ContractBox]},   {7, &e.text[CertificateBox]},   {8, &e.text[ProductNameBox]},
        {9, &e.text[ProductCodeBox]}, {10, &e.text[SpecBox]},        {11, &e.text[GradeBox]},
        {12, &e.text[ColourBox]},    {13, &e.text[ClassBox]},        {14, &e.text[QuantityBox]},
        {15, &e.text[PiecesBox]},    {16, &e.text[PriceBox]},        {17, &e.combo[UnitCombo]},
        {18, &e.text[ChargesBox]},   {19, &e.text[FreightBox]},      {20, &e.text[OriginBox]},
        {21, &e.combo[BuyerCombo]},  {24, &e.text[RemarkBox]},
    };
    for (const Into &b : boxes)
        *b.box = cell(b.column);
    if (const QDate d = common::parse_date(cell(3)); d.isValid())
        e.entryDate = d;
    if (const QDate d = common::parse_date(cell(22)); d.isValid())
        e.productionDate = d;
    e.text[ModelBox] = QStringLiteral("-");
    return cell(1);
}

void clear_after_save(OrderEntry &e)
{
    for (int box = 0; box <= 21; ++box) {
        const bool cleared = box <= 2 || (box >= 5 && box <= 15) || box == 17 || box == 18 || box == 21;
        if (cleared)
            e.text[box].clear();
    }
    for (QString &c : e.combo)
        c.clear();
}

void refresh_entry(OrderEntry &e, const QDate &today)
{
    for (QString &t : e.text)
        t.clear();
    for (QString &c : e.combo)
        c.clear();
    e.text[ModelBox] = QStringLiteral("-");
    e.text[CertificateBox] = QStringLiteral("-");
    e.text[ContractBox] = QStringLiteral("-");
    e.entryDate = e.shipDate = e.productionDate = today;
}

OrderEntry new_entry(const QDate &today)
{
    OrderEntry e;
    e.text[ModelBox] = QStringLiteral("-");
    e.entryDate = e.shipDate = e.productionDate = today;
    return e;
}

} // namespace purchasing
