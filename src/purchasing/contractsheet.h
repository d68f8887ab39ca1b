#pragma once
// The contract sheet shared by the purchase contract (b_ht_jh) and the sales
// contract: counterparty lookups by search code, line amounts and the totals
// strip with the amount in capitals. The sheet stores nothing.
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace purchasing {

// What differs between the two sides of the sheet.
struct ContractSide {
    const char *formName;      // "b_ht_jh"
    const char *caption;       // window caption and red heading
    const char *sellerKind;    // 性质 the "供方" box looks up
    const char *buyerKind;     // 性质 the "订货单位" box looks up
};
inline constexpr ContractSide kPurchaseContract{"b_ht_jh", "进货合同", "上", "内"};

// The clause boxes Text(4)..Text(10) and the defaults every activation writes.
inline constexpr const char *kContractClauses[7] = {
    "符合国家标准或生产厂家企业标准。",
    "1、库自提；",
    "1、数量按磅单及实际过磅数验收（合理差为3%）；2、质量按上述技术标准验收；3、需方若对数量存在异议，应在货到7天内提出书面异议；若对质量存在异议，应在货到15天内提出书面异议，否则视为需方已无条件认可该批货物的数量和质量。",
    "1、现款提货。",
    "1、按《合同法》有关协议办理。2、法律规定不可抗拒力因素可以导致免责。",
    "协议解决,协商不成，任何方可以向合同签订地法院提出诉讼。",
    "本合同一时式两份，双方签字（盖章）后生效，传真件有效。",
};

// Names of the counterparties of that kind whose search code begins with the
// typed text (untrimmed, matched as text), trimmed, in table order.
QStringList contract_counterparties(db::Connection &conn, const QString &typed, const QString &kind);

// 总金额 of a line: price times quantity by their leading numbers, plain.
QString contract_line_amount(const QString &priceText, const QString &quantityText);

// The totals strip after a line is confirmed: "￥ " + each total formatted
// "##,##0.000", and "合计 : ￥ " + the amount total, rounded half-even to
// the fen, in capitals; when AtoC cannot write them, refusal says why and
// the window shows it.
struct ContractTotals {
    QString caption;   // cell (0, 1)
    QString quantity;  // cell (0, 2)
    QString amount;    // cell (0, 3)
    QString refusal = {};
};
ContractTotals contract_totals(const QStringList &quantityCells, const QStringList &amountCells);

// The raw totals of an activation: "￥ " + each plain sum.
ContractTotals contract_raw_totals(const QStringList &quantityCells, const QStringList &amountCells);

} // namespace purchasing
