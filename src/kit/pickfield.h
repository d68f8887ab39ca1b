#pragma once
// The one pick-list field: an entry box with the list that drops under it,
// filled by a lookup. Enter in the box fills the list from the lookup with
// the box's text and drops it with its first entry selected; Enter again
// while it is open closes it (unless the field searches anew on every
// Enter). Picking an entry hides the list, moves the focus on to the box
// after this one in the Tab order and hands the entry to the window; Esc
// gives the box the focus back.
//
//     auto *origins = new PickField(m_text[OriginBox], QStringLiteral("List2"), {origin_pick_list});
//     connect(origins, &PickField::picked, this, [this](const QString &entry) { ... });
#include "kit/formkit.h"

#include <QObject>
#include <QStringList>
#include <functional>

class QLineEdit;

namespace db {
class Connection;
}

namespace platform {
class DropList;
}

namespace shell::kit {

struct PickSpec {
    // The entries for the typed text (a lookup of shell/lookups.h or of the
    // window's subsystem).
    std::function<QStringList(db::Connection &, const QString &typed)> lookup;
    bool dropWhenEmpty = true; // false: a search without entries leaves the list hidden
    ErrorBox errors;           // how a failed or refused search is told
    QString emptyMessage = {}; // told in the errors box when the search finds nothing; empty: nothing told
    bool enterCloses = true;   // false: Enter searches anew even while the list is open
};

class PickField : public QObject {
    Q_OBJECT
public:
    // The list, named listName, lies over the box's window; the field
    // takes Enter in the box before the window's own key handling.
    PickField(QLineEdit *box, const QString &listName, PickSpec spec);

    void enter();
    QLineEdit *box() const { return m_box; }
    platform::DropList *list() const { return m_list; }

Q_SIGNALS:
    void picked(const QString &entry);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_box;
    platform::DropList *m_list;
    PickSpec m_spec;
};

} // namespace shell::kit
