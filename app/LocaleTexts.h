// Localized text tables: every caption, hint, column title, dialog title, file
// filter, wait text and message text the viewer shows, in Russian and English.
//
// A text is looked up by table and row number at the moment it is shown, with
// the current interface language (uiLanguage()) as the language tag; no caller
// keeps a text. Rows are numbered from 0.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace quarvin {

// One table: the same rows in two languages.
class LocalItems
{
public:
    // A table never holds more rows than its 16-bit row count can number.
    static constexpr int MaxRows = 65535;

    // The number of rows of the language list that was loaded last.
    quint16 rowCount() const { return m_count; }

    // Replaces the rows of one language by a copy of `rows`. The tag is
    // compared upper-cased with "RUS" and "ENG"; any other tag leaves the table
    // as it was. Returns false, changing nothing, when no list is given
    // (`rows` is nullptr), and true whenever a list is given, whatever the tag.
    // Rows past MaxRows are not kept.
    bool loadLanguage(const QString &tag, const QStringList *rows);

    // Row `row` in the language named by `tag` (upper-cased, "RUS" or "ENG").
    // A row outside 0 <= row < rowCount(), or any other tag, gives "".
    QString itemText(int row, const QString &tag) const;

private:
    quint16 m_count = 0;
    QStringList m_russian;
    QStringList m_english;
};

// Rows of aboutTexts that hold web addresses rather than words.
// Rows of messageTexts cited by more than one place.
enum MessageRow : int {
    MsgUnpackError = 2,
    MsgFolderInTheWay = 3,
    MsgOpenElsewhere = 4,
    MsgFileEmpty = 5,
    MsgLoadError = 6,
};

enum AboutRow : int {
    AboutPartnerUrl = 6, // partner site, the same in both languages
    AboutSupportUrl = 7, // support page, one address per language
};

// The four tables the main window owns and shows its texts from.
struct LocaleTexts
{
    static constexpr int CaptionRows = 34;
    static constexpr int HintRows = 22;
    static constexpr int AboutRows = 8;
    static constexpr int MessageRows = 23;

    LocalItems captionTexts;
    LocalItems hintTexts;
    LocalItems aboutTexts;
    LocalItems messageTexts;

    // Fills the four tables (caption, hint, about, message, in that order),
    // each with its Russian rows under "rus" and then its English rows under
    // "eng". Building again replaces the rows with the same texts. Should
    // building fail part way, the rest is skipped silently; rows of tables not
    // filled read as "".
    void build();
};

// The interface language tag for this run: the environment variable
// QUARVIN_LANG when it is set and not empty, otherwise the build's language
// setting ("rus" unless configured otherwise). Read once; fixed for the run.
QString uiLanguage();

} // namespace quarvin
