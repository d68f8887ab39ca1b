// The windows' toolbar in the placements the windows use: in a layout of
// its own, beside a stretch, and placed by hand. Its height follows its rows
// at whatever width it is given, also after a resize and after hide/show.
#include "kit/formkit.h"
#include "kit/wraptoolbar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using shell::kit::tool_button;

QToolBar *bar_of_six(QWidget *parent)
{
    QList<shell::kit::Tool> tools;
    for (const char *caption : {"保存", "修改", "刷新", "导出", "查询", "核算卡保存"})
        tools.append({QString::fromUtf8(caption), QStyle::SP_DialogSaveButton});
    return shell::kit::make_toolbar(parent, QStringLiteral("Toolbar1"), tools, [](const QString &) {});
}

// Every button lies whole inside the toolbar and the toolbar inside its window.
void expect_whole(const QToolBar *bar)
{
    ASSERT_TRUE(bar->parentWidget()->rect().contains(bar->geometry()))
        << bar->geometry().height() << " in " << bar->parentWidget()->height();
    for (QAction *action : bar->actions()) {
        const QToolButton *button = tool_button(const_cast<QToolBar *>(bar), action);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(bar->rect().contains(button->geometry()))
            << action->text().toStdString() << " at " << button->y() << "+" << button->height() << " in "
            << bar->height();
        EXPECT_GE(button->height(), button->sizeHint().height());
    }
}

int rows_of(const QToolBar *bar)
{
    QList<int> tops;
    for (QAction *action : bar->actions())
        if (const QToolButton *b = tool_button(const_cast<QToolBar *>(bar), action); b && !tops.contains(b->y()))
            tops << b->y();
    return int(tops.size());
}

TEST(WrapToolBar, TakesTheHeightOfItsRowsInEveryPlacement)
{
    const struct {
        const char *placement;
        int width;
    } cases[] = {{"layout", 600}, {"layout", 240}, {"beside a stretch", 600}, {"beside a stretch", 240},
                 {"by hand", 600},  {"by hand", 240}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.placement) + " " + std::to_string(c.width));
        QWidget window;
        QToolBar *bar = bar_of_six(&window);
        const QString placement = QString::fromUtf8(c.placement);
        if (placement == QLatin1String("layout")) {
            auto *layout = new QVBoxLayout(&window);
            layout->addWidget(bar);
            layout->addWidget(new QLabel(QStringLiteral("下面"), &window), 1);
        } else if (placement == QLatin1String("beside a stretch")) {
            auto *top = new QHBoxLayout;
            top->addStretch(1);
            top->addWidget(bar);
            auto *layout = new QVBoxLayout(&window);
            layout->addLayout(top);
            layout->addWidget(new QLabel(QStringLiteral("下面"), &window), 1);
        } else {
            bar->setGeometry(0, 0, c.width - 20, 25); // a designed height too small for its buttons
        }
        window.resize(c.width, 400);
        window.show();
        QApplication::processEvents();
        expect_whole(bar);
        const int rows = rows_of(bar);
        EXPECT_EQ(rows > 1, c.width < 300);

        // Narrower, then wider again: the rows and the height follow.
        window.resize(c.width / 2, 400);
        if (placement == QLatin1String("by hand"))
            bar->resize(c.width / 2 - 20, bar->height());
        QApplication::processEvents();
        expect_whole(bar);
        EXPECT_GT(rows_of(bar), rows);
        window.resize(c.width, 400);
        if (placement == QLatin1String("by hand"))
            bar->resize(c.width - 20, bar->height());
        window.hide();
        window.show();
        QApplication::processEvents();
        expect_whole(bar);
        EXPECT_EQ(rows_of(bar), rows);
        EXPECT_EQ(bar->height(), bar->heightForWidth(bar->width()));
    }
}

} // namespace
