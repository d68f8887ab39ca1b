#pragma once
// Entry boxes that a layout places keep the width of what they usually hold.
// A line edit's own minimum is about one character, so a crowded row cut
// amounts to their first digits and names to two characters. The width is
// the style's, for the text in the box's own font: set the font first.
#include <QRect>

class QComboBox;
class QString;
class QWidget;

namespace shell::kit {

enum class Holds {
    Amount,       // a signed amount to the fen, as wide as a box stores (below 10^11)
    Figure,       // a signed quantity, weight or price with four decimals
    Name,         // a name of 20 characters (a counterparty, a bank)
    Document,     // a document number: kind letter, organisation, counter, "-0"
    Date,         // yyyy-MM-dd
    Organisation, // a branch's name: a town and 分公司
    Spec,         // a 规格: thickness, width and length of a sheet
};

// The box (a line edit or a combo box) is never laid out narrower than
// `what` needs.
void keep_room_for(QWidget *box, Holds what);

// While the box (a line edit, a combo box, or a box of several lines) is too
// small for its text, its tooltip is the whole text; once the text fits
// again, the tooltip goes.
// A box at designed twips may hold a name longer than its width, and two
// names that begin alike can then be told apart only this way. A tooltip of
// the window's own stays, and a box that hides what is typed shows none.
// Every box of the form kit has it.
void tip_whole_text(QWidget *box);

// A drop-down of fixed entries, nothing typed, that tells its whole text as
// every kit box does (make_combo, formkit.h, is the editable one).
QComboBox *make_choice(QWidget *parent, const QString &name, QRect at = {});

// Whether the box shows its text whole: the text, in the box's font, within
// the room its style leaves.
bool shows_whole(const QWidget *box, const QString &text);

} // namespace shell::kit
