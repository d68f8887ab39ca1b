/*
 * Finds out which documents the print program was asked for. The locator file gives a folder, the
 * request file is looked for there, and its section jfn is searched for the key of each known kind
 * of document. Every lookup goes through ini_value(), which opens and decodes the file anew, so
 * nothing is cached and a changed file is seen at the next call.
 */
#include "printprogram/handoff.h"

#include "platform/paths.h"

#include <QFile>
#include <QStringDecoder>

namespace docjet {

namespace {

// The main program writes UTF-8; a file in the Chinese ANSI code page (GBK),
// as the format was first written, reads too.
QString decoded(const QByteArray &bytes)
{
    // UTF-8 has to be tried first: it refuses nearly all GBK text, whereas GB18030 can accept
    // UTF-8 bytes and turn them into wrong characters.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GB18030");
    if (gbk.isValid()) {
        const QString ansi = gbk(bytes);
        if (!gbk.hasError())
            return ansi;
    }
    // Neither decoding fits, so the UTF-8 reading is kept, with replacement characters for the bad
    // bytes.
    return text;
}

} // namespace

QString ini_value(const QString &path, const QString &section, const QString &key)
{
    const QString missing = QString::fromLatin1(kMissing);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return missing;
    const QString text = decoded(file.readAll());
    bool inSection = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // For "[jfn]" close is 4 and the name is the 3 characters from 1. A header without "]"
            // matches nothing and ends the section before it.
            inSection = close > 0 && line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The key is trimmed but the value is not, so blanks after "=" are kept. A key with
        // nothing after "=" gives an empty string, not kMissing.
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).toString();
    }
    return missing;
}

QString locator_file()
{
    return platform::print_locator_file();
}

QString handoff_folder()
{
    return ini_value(locator_file(), QStringLiteral("kqm"), QStringLiteral("xpath"));
}

QString request_file()
{
    // The folder must bring its own closing separator. A missing xpath makes this "Nonetmp.ini", a
    // relative path.
    return handoff_folder() + QStringLiteral("tmp.ini");
}

bool document_key_present(const QString &value)
{
    // Bytes of UTF-8 are counted, not characters: three Chinese characters are 9 bytes and pass.
    // "None" has 4, so a missing key needs no test of its own.
    return value.toUtf8().size() > 8;
}

const QVector<DocumentKind> &document_kinds()
{
    // Built at the first call and kept until the program ends, so the reference stays valid. The
    // order of the rows is the order of the results below.
    static const QVector<DocumentKind> kinds{
        {QStringLiteral("RKDH"), QStringLiteral("rb_rk"), QStringLiteral("dw_rk"), QStringLiteral("【入库单】"),
         QStringLiteral("【入库单】"), QStringLiteral("t_7")},
        {QStringLiteral("XSDH"), QStringLiteral("rb_xs"), QStringLiteral("dw_xs"), QStringLiteral("【提货单】"),
         QStringLiteral("【提货单】"), QStringLiteral("t_8")},
        {QStringLiteral("cgdh"), QStringLiteral("rb_cg"), QStringLiteral("dw_cg"), QStringLiteral("【采购单】"),
         QStringLiteral("【采购单】"), QStringLiteral("t_12")},
        {QStringLiteral("jhhskh"), QStringLiteral("rb_jhhsk"), QStringLiteral("dw_hsk_jh"),
         QStringLiteral("【结算卡-采购】"), QStringLiteral("【结算卡-采】"), QStringLiteral("t_25")},
        {QStringLiteral("xshskh"), QStringLiteral("rb_xshsk"), QStringLiteral("dw_hsk_xs"),
         QStringLiteral("【结算卡-销售】"), QStringLiteral("【结算卡-销】"), QStringLiteral("t_23")},
        {QStringLiteral("jgDH"), QStringLiteral("rb_jgd"), QStringLiteral("dw_jg"), {}, {}, {}},
        // A transfer order has no layout: its number goes to whichever is loaded.
        {QStringLiteral("ykDH"), QStringLiteral("rb_ykd"), {}, {}, {}, {}},
    };
    return kinds;
}

// Several kinds may be found at once; a request file that cannot be read gives an empty list.
QVector<RequestedDocument> requested_documents(const QString &requestFile)
{
    QVector<RequestedDocument> found;
    for (const DocumentKind &kind : document_kinds()) {
        const QString number = ini_value(requestFile, QStringLiteral("jfn"), kind.key);
        if (document_key_present(number))
            found.append({kind, number});
    }
    return found;
}

} // namespace docjet
