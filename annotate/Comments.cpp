/*
 * Turns the dialog's text into the one-line form that is stored, and encodes it into a record.
 * withCrLfBreaks brings every kind of break to CR LF, which is the only break joinCommentLines
 * removes.
 */
#include "Comments.h"

#include "CodePage.h"

namespace quarvin {

QString joinCommentLines(const QString &text)
{
    QString s = text;
    const QString pair = QStringLiteral("\r\n");
    qsizetype p;
    // For example, "a\r\n\r\nb": the first pass gives "a \r\nb", and the second removes the pair
    // after a blank, leaving "a b".
    while ((p = s.indexOf(pair)) >= 0) {
        s.remove(p, 2);
        // A break at the very start has nothing before it: nothing is put there.
        if (p < s.size() && p > 0 && s.at(p - 1) != QLatin1Char(' '))
            s.insert(p, QLatin1Char(' '));
    }
    return s;
}

QString withCrLfBreaks(const QString &text)
{
    QString s = text;
    // Pairs are replaced first so that a CR LF becomes one break, not two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    s.replace(QChar::LineSeparator, QLatin1Char('\n'));
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return s;
}

bool storeComment(FileRecord *record, const QString &comment)
{
    bool ok = false;
    // The text is encoded before the record is touched, so a failure returns with the record
    // unchanged.
    const QByteArray bytes = encodeCatalogueText(comment, &ok);
    if (!ok)
        return false;
    record->setComment(bytes);
    return true;
}

}  // namespace quarvin
