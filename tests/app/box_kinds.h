#pragma once
// The kinds of field an entry box holds, and what a clerk usually types into
// each: the fit test measures every box for its kind's usual content.
#include <QString>
#include <QStringList>

#include <optional>

class QAbstractSpinBox;
class QWidget;

namespace windowfit {

// What a clerk types into a box, by the kind of field it is: the text a box
// of that kind must show whole. A sheet's thickness, width and length in mm;
// a street address (with the telephone where the field holds both); a bank
// account of 19 to 21 digits, the longest, with the bank where the field
// holds both; a person of four characters, the longest usual name.
enum class Kind {
    Counterparty, Product, Spec, Material, Colour, Grade, Origin, Pieces, Telephone, Postcode, Email,
    Person, Path, Address, AddressPhone, Account, BankAccount, TaxNumber, Amount, Figure, PieceWeight,
    Document, LineKey, Date, Organisation, Warehouse, Place, Code, StaffCode, OrgCode, UserCode,
    InvoiceNumber, Words, Remark, Search, Password, Mnemonic, Rate, Contract, Vehicle, Term, Serial, Login,
    Region, Town, TableName, Unit, Bank, BillKind, CostItem, ExchangeStep,
};
struct KindText {
    Kind kind;
    const char *name; // said in a fault
    const char *usual;
};

const KindText &kind_text(Kind kind);
// The kind of a box, or none where nothing tells it.
std::optional<Kind> kind_of(const QString &form, const QWidget *box, QString label);
// The text a box of its kind usually holds.
QString usual_content(const QString &form, const QWidget *box, const QString &label);
// The texts a spin box shows at its ends.
QStringList spin_ends(const QAbstractSpinBox *box);
bool is_entry_box(const QWidget *w);

} // namespace windowfit
