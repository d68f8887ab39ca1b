#pragma once
// Entry boxes that a layout places keep the width of what they usually hold.
// A line edit's own minimum is about one character, so a crowded row cut
// amounts to their first digits and names to two characters. The width is
// the style's, for the text in the box's own font: set the font first.
class QWidget;

namespace shell::kit {

enum class Holds {
    Amount,       // a signed amount with four decimals, in the millions
    Figure,       // a signed quantity, weight or price with four decimals
    Name,         // a name of 20 characters (a counterparty, a bank)
    Document,     // a document number: kind letter, organisation, counter, "-0"
    Date,         // yyyy-MM-dd
    Organisation, // a branch's name: a town and 分公司
};

// The box (a line edit or a combo box) is never laid out narrower than
// `what` needs.
void keep_room_for(QWidget *box, Holds what);

} // namespace shell::kit
