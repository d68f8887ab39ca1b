#pragma once
// A window's controls found by their names, as the window tests address them.
#include "platform/gui/flexgrid.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace testsupport {

template <typename T = QLineEdit>
T *child(QWidget &w, const QString &name)
{
    T *c = w.findChild<T *>(name);
    EXPECT_NE(c, nullptr) << name.toStdString();
    return c;
}

template <typename T = QLineEdit>
T *child(QWidget &w, const char *name)
{
    return child<T>(w, QString::fromUtf8(name));
}

inline void click(QWidget &w, const char *name)
{
    if (auto *b = child<QPushButton>(w, name))
        b->click();
}

// A click on a grid row, with the row made current first as a mouse click does.
inline void clickRow(QWidget &w, int row, const char *grid = "M")
{
    auto *g = child<platform::FlexGrid>(w, grid);
    g->setCurrentCell(row, 1);
    Q_EMIT g->cellClicked(row, 1);
}

} // namespace testsupport
