// trevanta-icons FOLDER: writes the program's icon as FOLDER/NxN/apps/trevanta.png
// at the desktop's icon sizes (the build's packaging step; not installed).
#include "platform/programicon.h"

#include <QDir>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: trevanta-icons FOLDER\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = folder + QStringLiteral("/%1x%1/apps").arg(size);
        if (!QDir().mkpath(dir) || !platform::program_icon_image(size).save(dir + QStringLiteral("/trevanta.png"))) {
            std::fprintf(stderr, "cannot write %s/trevanta.png\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
