#pragma once
// Rights administration: tick rights in the catalogue tree and save them for
// a staff member or as a named group; a group's rights are shown in the tree
// so that they can be saved for a user.
#include <QDialog>
#include <optional>

class QAction;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;

namespace shell {

class qm_all_qxgl : public QDialog {
    Q_OBJECT
public:
    explicit qm_all_qxgl(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 权限保存, 退出, 组保存, 组修改, 删除组.
    void toolbarClick(const QString &caption);
    void showUser(QListWidgetItem *item);
    void showGroup(QListWidgetItem *item);
    void tickAll(bool ticked);
    // The list of the ticked nodes, as it is saved.
    QString tickedList() const;
    QTreeWidgetItem *nodeOf(const QString &text) const;

private:
    void form_ini();
    void tree();
    void showList(const std::optional<QString> &list);
    void saveUserRights();
    void groupOperation(const QString &caption);
    QList<QTreeWidgetItem *> allNodes() const;

    QCheckBox *m_all = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_group = nullptr;
    QListWidget *m_staff = nullptr;
    QListWidget *m_groups = nullptr;
    QTreeWidget *m_tree = nullptr;
};

} // namespace shell
