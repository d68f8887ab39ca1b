#include "box_kinds.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>

namespace windowfit {

const KindText kKinds[] = {
    {Kind::Counterparty, "counterparty", "国国国国国国国国国国国国国国国国国国国国"},
    {Kind::Product, "product", "热轧酸洗板卷"},
    {Kind::Spec, "规格", "1.0*1250*2500"},
    {Kind::Material, "material", "1Cr18Ni9Ti"},
    {Kind::Colour, "colour", "RAL9002灰白"},
    {Kind::Grade, "grade", "一等品"},
    {Kind::Origin, "origin", "宝山钢铁股份"},
    {Kind::Pieces, "pieces", "12345"},
    {Kind::Telephone, "telephone", "0510-85212345"},
    {Kind::Postcode, "postcode", "214028"},
    {Kind::Email, "e-mail", "xiaoshou@wxgangtie.com"},
    {Kind::Person, "person", "张国强"}, // the usual name of three characters
    {Kind::Path, "path", "/home/kuaiji/vq_data_20021231.dat"},
    {Kind::Address, "address", "江苏省无锡市新吴区长江北路21号"},
    {Kind::AddressPhone, "address and telephone", "江苏省无锡市新吴区长江北路21号 0510-85212345"},
    {Kind::Account, "account", "322000612018010012345"},
    {Kind::BankAccount, "bank and account", "中国工商银行无锡新区支行 1103021109000012345"},
    {Kind::TaxNumber, "tax number", "91310000123456789X"},
    {Kind::Amount, "amount", "-99999999999.99"}, // the widest a box stores: below 10^11, to the fen
    {Kind::Figure, "figure", "-12345.6780"},
    {Kind::PieceWeight, "piece weight", "-123.4560"},
    {Kind::Document, "document", "K0001000000001-0"},
    {Kind::LineKey, "line key", "X0001000000001-12345"},
    {Kind::Date, "date", "2002-12-31"},
    {Kind::Organisation, "organisation", "国国国国国国"}, // a branch: a town and 分公司
    {Kind::Warehouse, "warehouse", "无锡东港一号库"},
    {Kind::Place, "place", "A-01-02"},
    {Kind::Code, "code", "01.02.003.0004"},
    {Kind::StaffCode, "staff code", "001"},
    {Kind::OrgCode, "organisation code", "0001"},
    {Kind::UserCode, "counterparty code", "0001000001"},
    {Kind::InvoiceNumber, "invoice number", "12345678"},
    {Kind::Words, "amount in words", "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分"},
    {Kind::Remark, "remark", "款到发货，运费由需方承担"},
    {Kind::Search, "search text", "冷轧板"}, // a short name or the start of one
    {Kind::Password, "password", "Pa55w0rd!"},
    {Kind::Mnemonic, "mnemonic", "RZSXBJ"},
    {Kind::Rate, "rate", "0.000350"},
    {Kind::Contract, "contract number", "HT20021231-01"},
    {Kind::Vehicle, "vehicle", "苏B-12345"},
    {Kind::Term, "term", "汽车运输"}, // a way, a kind, a use: a word or two
    {Kind::Serial, "serial", "12345"},
    {Kind::Login, "login", "zhangsan01"},
    {Kind::Region, "region", "黑龙江省"},
    {Kind::Town, "town", "江阴市周庄镇"},
    {Kind::TableName, "table name", "t_yhda_bak"},
    {Kind::Unit, "unit", "千克"},
    {Kind::Bank, "bank", "中国工商银行无锡新区支行"}, // a bank of the bank list: at most 12 characters
    {Kind::BillKind, "bill kind", "银行承兑汇票"},      // the longest of the basic bill kinds
    {Kind::CostItem, "cost item", "代垫运杂费"},        // the cost item every set expects
    {Kind::ExchangeStep, "exchange step", "上传ok--->123456"}, // a step's message and its count
};

const KindText &kind_text(Kind kind)
{
    for (const KindText &k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds[0];
}

// A box's kind told by its label (blanks and colons left out), first match
// first.
struct LabelKind {
    const char *label; // a part of the label
    Kind kind;
};
const LabelKind kLabelKinds[] = {
    {"地址、电话", Kind::AddressPhone}, {"开户行及帐号", Kind::BankAccount},
    {"邮编", Kind::Postcode}, {"邮政编码", Kind::Postcode}, {"邮箱", Kind::Email}, {"信箱", Kind::Email}, {"电子邮件", Kind::Email},
    {"E-mail", Kind::Email}, {"Email", Kind::Email}, {"电话", Kind::Telephone}, {"传真", Kind::Telephone},
    {"手机", Kind::Telephone},
    {"识别号", Kind::TaxNumber}, {"税号", Kind::TaxNumber}, {"帐号", Kind::Account}, {"账号", Kind::Account},
    {"密码", Kind::Password}, {"口令", Kind::Password},
    {"机构编码", Kind::OrgCode}, {"人员编码", Kind::StaffCode}, {"大写", Kind::Words},
    {"用户编码", Kind::UserCode}, {"编码", Kind::Code}, {"代码", Kind::Code}, {"发票号", Kind::InvoiceNumber},
    {"检索码", Kind::Search}, {"简称", Kind::Search},
    // After the codes: 产品编码 is a code, 产品规格 a 规格.
    {"规格", Kind::Spec}, {"材质", Kind::Material}, {"颜色", Kind::Colour}, {"等级", Kind::Grade},
    {"产地", Kind::Origin}, {"件数", Kind::Pieces}, {"件重", Kind::PieceWeight},
    {"产品", Kind::Product}, {"物资名称", Kind::Product}, {"商品名称", Kind::Product}, {"品名", Kind::Product},
    {"地址", Kind::Address}, {"备注", Kind::Remark}, {"说明", Kind::Remark}, {"摘要", Kind::Remark},
    {"路径", Kind::Path}, {"文件", Kind::Path}, {"目录", Kind::Path},
    {"日期", Kind::Date}, {"到期日", Kind::Date},
    {"单号", Kind::Document}, {"进货号", Kind::Document}, {"卡号", Kind::Document}, {"结算号", Kind::Document},
    {"发票序号", Kind::Document}, {"移库号", Kind::Document}, {"加工号", Kind::Document}, {"登记号", Kind::Document},
    {"单据号", Kind::Document}, {"核算卡", Kind::Document}, {"入库单", Kind::Document}, {"销售单", Kind::Document},
    {"业务员", Kind::Person}, {"经办人", Kind::Person}, {"联系人", Kind::Person}, {"负责人", Kind::Person},
    {"法人", Kind::Person}, {"制单", Kind::Person}, {"审核", Kind::Person}, {"人员", Kind::Person},
    {"操作员", Kind::Person}, {"姓名", Kind::Person},
    {"计量单位", Kind::Unit}, {"助记码", Kind::Mnemonic}, {"费率", Kind::Rate}, {"利率", Kind::Rate},
    {"合同号", Kind::Contract}, {"合同编号", Kind::Contract}, {"质保书号", Kind::Contract}, {"型号", Kind::Spec},
    {"车、船号", Kind::Vehicle}, {"船号", Kind::Vehicle},
    {"复核", Kind::Person}, {"保管", Kind::Person}, {"收款人", Kind::Person}, {"开票人", Kind::Person},
    {"采购人", Kind::Person}, {"入库员", Kind::Person}, {"主管", Kind::Person}, {"调整人", Kind::Person},
    {"登录号", Kind::Login}, {"NO", Kind::InvoiceNumber},
    {"序号", Kind::Serial}, {"分id", Kind::Serial}, {"id号", Kind::Serial}, {"编号", Kind::Code},
    {"年初数", Kind::Amount}, {"凭证号", Kind::Serial}, {"运输起点", Kind::Town},
    {"运输终点", Kind::Town}, {"相关单据", Kind::Document},
    {"标准", Kind::Remark}, {"责任", Kind::Remark}, {"加工要求", Kind::Remark},
    {"方式", Kind::Term}, {"方法", Kind::Term}, {"要求", Kind::Term}, {"垛位", Kind::Place}, {"性质", Kind::Term},
    {"类别", Kind::Term}, {"用途", Kind::Term}, {"种类", Kind::Term}, {"项目", Kind::Term},
    {"特点", Kind::Term}, {"费用名称", Kind::CostItem}, {"凭证字", Kind::Term}, 
    {"票据号", Kind::Document}, {"表名", Kind::TableName}, {"字段", Kind::Term},
    {"数据源", Kind::Path}, {"帐套", Kind::Path}, {"查询", Kind::Search}, {"全选", Kind::Search},
    {"供应商", Kind::Counterparty}, {"用户名称", Kind::Counterparty}, {"用户单位", Kind::Counterparty},
    {"结算单位", Kind::Counterparty}, {"购货单位", Kind::Counterparty}, {"供货单位", Kind::Counterparty},
    {"订货单位", Kind::Counterparty}, {"收付单位", Kind::Counterparty}, {"加工单位", Kind::Counterparty},
    {"客户", Kind::Counterparty}, {"开户银行", Kind::Counterparty}, {"开户行", Kind::Counterparty},
    {"银行", Kind::Counterparty}, {"供方", Kind::Counterparty}, {"用户", Kind::Counterparty},
    {"单位", Kind::Counterparty},
    {"金额", Kind::Amount}, {"合计", Kind::Amount}, {"小计", Kind::Amount}, {"余款", Kind::Amount},
    {"货款", Kind::Amount}, {"期初款", Kind::Amount}, {"限额", Kind::Amount}, {"额度", Kind::Amount},
    {"差额", Kind::Amount}, {"税额", Kind::Amount}, {"进项税", Kind::Amount}, {"销项税", Kind::Amount},
    {"应交额税", Kind::Amount}, {"运费", Kind::Amount}, {"吊费", Kind::Amount}, {"加工费用", Kind::Amount},
    {"资金", Kind::Amount},
    {"数量", Kind::Figure}, {"库存", Kind::Figure}, {"重量", Kind::Figure}, {"价格", Kind::Figure},
    {"单价", Kind::Figure}, {"进价", Kind::Figure}, {"销售数", Kind::Figure}, {"进货数", Kind::Figure},
    {"仓库", Kind::Warehouse}, {"库位", Kind::Place}, {"地点", Kind::Place},
    // A 机构 that pays, is paid or bears a cost is a counterparty: its box stores the name.
    {"收付款机构", Kind::Counterparty}, {"承担机构", Kind::Counterparty},
    {"机构", Kind::Organisation}, {"分公司", Kind::Organisation}, {"部门", Kind::Organisation},
};

// Boxes that no label names, or whose label says less than what they hold
// (名称 is a counterparty's in one window and a product's in another).
struct BoxKind {
    const char *form, *box;
    Kind kind;
};
const BoxKind kBoxKinds[] = {
    {"c_xs_xg", "Text", Kind::LineKey}, // the line key: note number, "-", line id
    {"c_xs_xg", "Text1", Kind::Document},
    {"c_xs_xg", "Text2", Kind::Figure},
    {"c_xs_xg", "Text3", Kind::Figure},
    // The buyer's and the seller's names on the VAT invoice ("名 称").
    {"qm_xsfp", "Text1(0)", Kind::Counterparty}, {"qm_xsfp", "Text1(7)", Kind::Counterparty},
    {"qm_jhfp", "Text1(0)", Kind::Counterparty}, {"qm_jhfp", "Text1(7)", Kind::Counterparty},
    // The settlement cards' day, beside the counterparty without a label.
    {"hsk_xs_new", "sj", Kind::Date}, {"hsk_jh_new", "sj", Kind::Date},
    // Conditions of the query windows, typed beside a field chosen from a list.
    // (the operator and the joiner are measured by their lists; the column by a column's name).
    {"b_tiaojie", "T3", Kind::Search}, {"g_cx_pro", "t1", Kind::Term}, {"g_cx_pro", "t3", Kind::Search},
    {"g_cx_pro", "tiaojian", Kind::Search},
    {"cw_ysyf", "Text", Kind::Search},
    // The exchange's last step: "上传ok--->" or "下传ok-->" and its count.
    {"b_datachange", "Text", Kind::ExchangeStep},
    // The number a document print form is opened on.
    {"c_cgd_dy", "Text", Kind::Document}, {"c_rkd_dy", "Text", Kind::Document},
    // Names of the small name lists and of a rights group.
    {"qm_b_dw", "Text", Kind::Term}, {"qm_b_fyxm", "Text", Kind::CostItem}, {"qm_b_pjxm", "Text", Kind::BillKind},
    {"qm_all_qxgl", "Text1", Kind::Term},
    // The processing order picked under 加工序号: its source card and its quantity.
    {"qm_jg", "Text2(1)", Kind::Document}, {"qm_jg", "Text2(2)", Kind::Figure},
    // The printer dialog's two boxes, which hold no text of a kind to measure.
    {"qm_printer", "Text1(0)", Kind::Serial}, {"qm_printer", "Text1(1)", Kind::Serial},
    // 运费/杂费: the estimated freight and the other charges, two amounts under one label.
    {"c_cgd", "Text(17)", Kind::Amount}, {"c_cgd", "Text(20)", Kind::Amount},
    // A province and a town, and the unlabelled part of a print form's storage line.
    {"yhda_group", "Combo(0)", Kind::Region}, {"yhda_group", "Combo(1)", Kind::Region},
    {"qm_fy", "Text1(4)", Kind::Term}, {"qm_sfk", "Text1(4)", Kind::Term}, {"qm_pz", "Text3(3)", Kind::Term},
    // The user class to store: 系统用户 or 一般用户, four characters as a term.
    {"ry_group", "Text(3)", Kind::Term},
    // The bank, picked from the bank list; the supplier of the picked stock card.
    {"zj_fkd", "Text(7)", Kind::Bank}, {"zj_tzd", "Text(8)", Kind::Counterparty},
};
// 名称 alone: whose name, by the window.
const struct {
    const char *form;
    Kind kind;
} kNameKinds[] = {
    {"b_yhda", Kind::Counterparty}, {"qm_yhda_xg", Kind::Counterparty}, {"b_cp", Kind::Product},
    {"b_cp_xg", Kind::Product},
    {"g_tname_wh", Kind::Term}, // a table's name for the query tools
};

// The kind of a box, or none where nothing tells it.
std::optional<Kind> kind_of(const QString &form, const QWidget *box, QString label)
{
    for (const BoxKind &b : kBoxKinds)
        if (form == QLatin1String(b.form) && box->objectName() == QLatin1String(b.box))
            return b.kind;
    if (qobject_cast<const QDateTimeEdit *>(box))
        return Kind::Date;
    label.remove(QRegularExpression(QStringLiteral("[\\s:：]")));
    if (label == QStringLiteral("名称"))
        for (const auto &n : kNameKinds)
            if (form == QLatin1String(n.form))
                return n.kind;
    for (const LabelKind &l : kLabelKinds)
        if (label.contains(QString::fromUtf8(l.label)))
            return l.kind;
    return std::nullopt;
}

// The text a box of its kind usually holds.
QString usual_content(const QString &form, const QWidget *box, const QString &label)
{
    if (const auto *date = qobject_cast<const QDateTimeEdit *>(box))
        return date->locale().toString(QDateTime(QDate(2002, 12, 28), QTime(23, 58, 58)), date->displayFormat());
    const std::optional<Kind> kind = kind_of(form, box, label);
    return kind ? QString::fromUtf8(kind_text(*kind).usual) : QString();
}

// The texts a spin box shows at its ends.
QStringList spin_ends(const QAbstractSpinBox *box)
{
    if (const auto *spin = qobject_cast<const QSpinBox *>(box))
        return {spin->prefix() + spin->locale().toString(spin->minimum()) + spin->suffix(),
                spin->prefix() + spin->locale().toString(spin->maximum()) + spin->suffix()};
    if (const auto *spin = qobject_cast<const QDoubleSpinBox *>(box))
        return {spin->prefix() + spin->locale().toString(spin->minimum(), 'f', spin->decimals()) + spin->suffix(),
                spin->prefix() + spin->locale().toString(spin->maximum(), 'f', spin->decimals()) + spin->suffix()};
    return {};
}

bool is_entry_box(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w);
}

} // namespace windowfit
