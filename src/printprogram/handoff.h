#pragma once
// Reading the print hand-off: the locator file naming the tmp/ folder and the
// request file in it naming the document, organisation, data source and user.
#include <QString>
#include <QVector>

namespace docjet {

// What every lookup gives for a missing file, section or key.
inline constexpr const char *kMissing = "None";

// One key of an ini-style file, section and key compared without letter case;
// the first matching line wins. "None" when the file, section or key is missing.
QString ini_value(const QString &path, const QString &section, const QString &key);

// The locator file (the same path the main program writes).
QString locator_file();
// xpath of the locator, as read ("None" when missing).
QString handoff_folder();
// xpath + "tmp.ini", glued without a separator exactly as read.
QString request_file();

// A document number counts only when it is longer than 8 bytes.
bool document_key_present(const QString &value);

// The kinds of document a request can name, in the order their keys are tested.
struct DocumentKind {
    QString key;            // as looked up
    QString radio;          // the window's button marked for it
    QString layout;         // empty: none of its own
    QString openingHeading; // heading text the opening writes; empty: none
    QString buttonHeading;  // heading text the layout button writes
    QString makerObject;    // text object of the maker line; empty: none
};
const QVector<DocumentKind> &document_kinds();

// The kinds whose keys are present in the request file, with their numbers,
// in test order: the last one decides what the window shows.
struct RequestedDocument {
    DocumentKind kind;
    QString number;
};
QVector<RequestedDocument> requested_documents(const QString &requestFile);

} // namespace docjet
