/*
 * Keeps one table that pairs groups of face names with their ordered substitutes. Lookup and
 * registration both read it, so they give the same answer.
 */
#include "platform/gui/fonts.h"

#include <QFont>

namespace platform {

namespace {

struct FaceFamily {
    QStringList faces;       // as forms and layouts name them
    QStringList substitutes; // installed by scripts/setup
};

// Built on the first call, then shared by reference.
const QList<FaceFamily> &face_families()
{
    static const QList<FaceFamily> families{
        {{QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
          QStringLiteral("仿宋_GB2312"), QStringLiteral("仿宋")},
         {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")}},
        {{QStringLiteral("黑体"), QStringLiteral("SimHei")},
         {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")}},
        {{QStringLiteral("楷体_GB2312"), QStringLiteral("楷体"), QStringLiteral("KaiTi"), QStringLiteral("KaiTi_GB2312")},
         {QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC")}},
    };
    return families;
}

} // namespace

QStringList chinese_face_substitutes(const QString &face)
{
    // Whole names are compared, ignoring case: "simsun" finds the first group and gives AR PL
    // UMing CN, then Noto Serif CJK SC.
    for (const FaceFamily &f : face_families())
        if (f.faces.contains(face, Qt::CaseInsensitive))
            return f.substitutes;
    return {};
}

void use_chinese_faces()
{
    // Qt adds only substitutes a face does not have yet, so a repeated call leaves no duplicates.
    for (const FaceFamily &f : face_families())
        for (const QString &face : f.faces)
            QFont::insertSubstitutions(face, f.substitutes);
}

} // namespace platform
