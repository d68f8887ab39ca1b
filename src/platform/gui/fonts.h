#pragma once
// The Chinese faces that forms and layouts name (宋体, 黑体, 楷体_GB2312) do not
// exist on Linux. Each is mapped to a free face of the same style in its
// Simplified Chinese form, so screen, printer and PDF show the same glyphs.
//
// The faces are chosen for their character maps as well: in the Noto CJK
// faces one glyph serves both an ideograph and its Kangxi radical (日 and
// U+2F47), and the PDF writer then records the radical as the glyph's text,
// so a PDF's text cannot be searched or copied. The faces below give each
// ideograph a glyph of its own; Noto CJK SC stays as the last resort.
#include <QString>
#include <QStringList>

namespace platform {

// The faces that stand in for a named face, in order; empty for a face that
// needs no stand-in.
QStringList chinese_face_substitutes(const QString &face);

// Registers the stand-ins with Qt's font matching. Call once at start-up,
// before the first window or print job; calling again changes nothing.
void use_chinese_faces();

} // namespace platform
