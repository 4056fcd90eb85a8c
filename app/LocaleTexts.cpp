// The four localized text tables and their lookups.
#include "LocaleTexts.h"

#include <iterator>
#include <span>

// Build settings, given by the build system as string literals.
#ifndef QUARVIN_UI_LANGUAGE
#define QUARVIN_UI_LANGUAGE "rus"
#endif
#if !defined(QUARVIN_PARTNER_URL) || !defined(QUARVIN_SUPPORT_URL_RUS) || !defined(QUARVIN_SUPPORT_URL_ENG)
#error "QUARVIN_PARTNER_URL, QUARVIN_SUPPORT_URL_RUS and QUARVIN_SUPPORT_URL_ENG must be defined"
#endif

namespace quarvin {

namespace {

// One row of a table in both languages, side by side so that row N of one
// language always translates row N of the other.
struct TextRow
{
    // A null-terminated UTF-16 string, read by QString::fromUtf16 when the table is loaded.
    const char16_t *russian;
    const char16_t *english;
};

// The rows, in row order. The two web-address rows of aboutTexts come from the
// build settings; a plain literal joined to u"" becomes a UTF-16 literal.

// captionTexts
constexpr TextRow kCaptionRows[] = {
    {u"Открыть", u"Open"}, // 0
    {u"Назад", u"Back"}, // 1
    {u"Вперёд", u"Forward"}, // 2
    {u"Вверх", u"Up"}, // 3
    {u"Поиск", u"Find"}, // 4
    {u"Нужно", u"Required"}, // 5
    {u"Не нужно", u"Useless"}, // 6
    {u"Очистить", u"Clear"}, // 7
    {u"Сохранить", u"Save"}, // 8
    {u"Печать", u"Print"}, // 9
    {u"Экспорт", u"Export"}, // 10
    {u"О программе", u"Help"}, // 11
    {u"Комментировать", u"Comment"}, // 12
    {u"Имя файла", u"File Name"}, // 13
    {u"Размер, Кбайт", u"Size, kB"}, // 14
    {u"Создан", u"Created"}, // 15
    {u"Изменён", u"Changed"}, // 16
    {u"Атрибуты", u"Attributes"}, // 17
    {u"Комментарии", u"Comments"}, // 18
    {u"Экспортировать в текстовый формат", u"Export in text format"}, // 19
    {u"Выберите список повреждённых файлов", u"Choose a list of damaged files"}, // 20
    {u"Все файлы(*.*)|*.*|*.TXT|*.txt", u"All files (*.*)|*.*|*.TXT|*.txt"}, // 21
    {u"Список файлов (*.kv)|*.kv", u"Files (*.kv)|*.kv"}, // 22
    {u"Отменить", u"Cancel"}, // 23
    {u"Папок:", u"Folders:"}, // 24
    {u"Файлов:", u"Files:"}, // 25
    {u"Загрузка данных...", u"Loading Data..."}, // 26
    {u"Сохранение данных...", u"Save Data..."}, // 27
    {u"Поиск данных...", u"Data search..."}, // 28
    {u"Ввод комментария", u"Enter comment "}, // 29
    {u"Принять", u"Apply"}, // 30
    {u"Отмена", u"Cancel"}, // 31
    {u"Комментарий для файла", u"Comment for File"}, // 32
    {u"Комментарий для папки", u"Commeny for folfer"}, // 33
};

// hintTexts
constexpr TextRow kHintRows[] = {
    {u"Открыть список файлов", u"Open the list of files"}, // 0
    {u"Назад", u"Back"}, // 1
    {u"Вперёд", u"Forward"}, // 2
    {u"Вверх", u"Up"}, // 3
    {u"Поиск", u"Find"}, // 4
    {u"Пометить как нужный", u"Mark as Required"}, // 5
    {u"Пометить как не нужный", u"Mark as Useless"}, // 6
    {u"Снять метки", u"Take off labels"}, // 7
    {u"Сохранить файл", u"Save file"}, // 8
    {u"Распечатать", u"Print file"}, // 9
    {u"Экспорт в текстовый формат", u"Export to a text format"}, // 10
    {u"О программе (Ctrl+F1)", u"About... (Ctrl+F1)"}, // 11
    {u"Комментировать", u"Make comments"}, // 12
    {u"Только чтение", u"Read only"}, // 13
    {u"Скрытый", u"Hidden"}, // 14
    {u"Системный", u"System"}, // 15
    {u"Файл тома", u"Volume file"}, // 16
    {u"Архивный", u"Archival"}, // 17
    {u"Временный", u"Temporary"}, // 18
    {u"Сжатый", u"Compressed"}, // 19
    {u"Повреждённый", u"Damaged"}, // 20
    {u"Восстановление данных", u"Data recovery"}, // 21
};

// aboutTexts
constexpr TextRow kAboutRows[] = {
    {u"О программе", u"About"}, // 0
    {u"Упрощённая версия программы Quarvin", u"Simplified version of Quarvin software"}, // 1
    {u"предназначена для просмотра списков файлов,", u"is intended for viewing lists of files"}, // 2
    {u"созданных в полной версии.", u"created in full version."}, // 3
    {u"Страница поддержки »", u"Support page »"}, // 4
    {u"Закрыть", u"Close"}, // 5
    {u"" QUARVIN_PARTNER_URL, u"" QUARVIN_PARTNER_URL}, // 6
    {u"" QUARVIN_SUPPORT_URL_RUS, u"" QUARVIN_SUPPORT_URL_ENG}, // 7
};

// messageTexts
constexpr TextRow kMessageRows[] = {
    {u"Ошибка", u"Error"}, // 0
    {u"Файл не найден", u"File not found"}, // 1
    {u"Неудачная попытка разархивировать файл", u"Unpack file error"}, // 2
    {u"Возможно в той же папке находиться папка с совпадающим именем", u"Perhaps there is a folder with a matching name"}, // 3
    {u"пожалуйста, откройте файл из другого места", u"please open the file from another location"}, // 4
    {u"Файл пуст!", u"File is empty!"}, // 5
    {u"Ошибка при загрузке файла! Возможно он повреждён", u"Error loading file! Perhaps it is corrupted"}, // 6
    {u"Не удалось открыть страницу", u"Could not open the page"}, // 7
    {u"Отсутствуют данные для сохранения", u"No data to save"}, // 8
    {u"Заменить файл ?", u"Replace file ?"}, // 9
    {u"Запрос", u"Request"}, // 10
    {u"Ошибка при создании файла!", u"Error in creating file!"}, // 11
    {u"Прогресс экспорта в текстовый файл", u"Export to text file"}, // 12
    {u"Отсутствуют данные для печати", u"No data to print"}, // 13
    {u"Ошибка инициализации", u"Error init"}, // 14
    {u"Файлы не выбраны", u"No selected files"}, // 15
    {u"Отсутствуют данные для сохранения", u"No data to save"}, // 16
    {u"Прогресс сохранения KV-файла", u"Saving KV-file"}, // 17
    {u"Выберите файл или папку, к которой хотите оставить комментарий", u"Select the file or folder that you want to leave a comment"}, // 18
    {u"Выбрано более одного файла и/или папки!", u"Selected more than one file, and (or) folders!"}, // 19
    {u"Сохранить изменения ?", u"Save changes ?"}, // 20
    {u"Комментарий не введён!", u"Commentary is not entered !"}, // 21
    {u"Список пуст", u"List is empty"}, // 22
};

// Adding a row to one array without changing the matching count in LocaleTexts stops the build,
// which keeps fixed row numbers used by callers (such as message row 7 in the about dialog) valid.
static_assert(std::size(kCaptionRows) == LocaleTexts::CaptionRows);
static_assert(std::size(kHintRows) == LocaleTexts::HintRows);
static_assert(std::size(kAboutRows) == LocaleTexts::AboutRows);
static_assert(std::size(kMessageRows) == LocaleTexts::MessageRows);

// Other covers every tag that is neither Russian nor English; the tables store nothing for it.
enum class Language { Other, Russian, English };

// Matching ignores case: "rus", "Rus" and "RUS" all give Russian. Any other text, including "",
// gives Other.
Language languageOf(const QString &tag)
{
    const QString upper = tag.toUpper();
    if (upper == u"RUS")
        return Language::Russian;
    if (upper == u"ENG")
        return Language::English;
    return Language::Other;
}

// Loads one table through the shared scratch list: the Russian rows under
// "rus", then the English rows under "eng". The list is left empty.
void loadTable(LocalItems &table, std::span<const TextRow> rows, QStringList &scratch)
{
    // The Russian rows are loaded before the English ones. Because loadLanguage sets the count
    // from the language loaded last, the English list's length becomes the table's row count.
    for (const TextRow &row : rows)
        scratch.append(QString::fromUtf16(row.russian));
    table.loadLanguage(QStringLiteral("rus"), &scratch);
    // Without this clear, the English load would receive the Russian rows followed by the English
    // ones.
    scratch.clear();

    for (const TextRow &row : rows)
        scratch.append(QString::fromUtf16(row.english));
    table.loadLanguage(QStringLiteral("eng"), &scratch);
    scratch.clear();
}

} // namespace

// Returns false only for a null list. A tag of neither language is accepted but ignored, returning
// true with nothing stored and the count unchanged.
bool LocalItems::loadLanguage(const QString &tag, const QStringList *rows)
{
    if (!rows)
        return false;

    QStringList *target = nullptr;
    switch (languageOf(tag)) {
    case Language::Russian:
        target = &m_russian;
        break;
    case Language::English:
        target = &m_english;
        break;
    case Language::Other:
        return true;
    }

    *target = rows->size() > MaxRows ? rows->first(MaxRows) : *rows;
    // The count is overwritten by each load, whichever language it was for.
    m_count = static_cast<quint16>(target->size());
    return true;
}

QString LocalItems::itemText(int row, const QString &tag) const
{
    // A negative row, or one at or past the count, gives "" whatever the language.
    if (row < 0 || row >= int(m_count))
        return {};

    const QStringList *rows = nullptr;
    switch (languageOf(tag)) {
    case Language::Russian:
        rows = &m_russian;
        break;
    case Language::English:
        rows = &m_english;
        break;
    // An unknown language gives "" rather than falling back to either table.
    case Language::Other:
        return {};
    }
    // The count follows the language loaded last; the other language may
    // have been given fewer rows.
    if (row >= rows->size())
        return {};
    // Both the count check and the list-size check have passed, so this index is in range.
    return rows->at(row);
}

// Fills the four tables in a fixed order with one scratch list, which each loadTable leaves empty.
// If an exception occurs, the tables loaded before it keep their rows.
void LocaleTexts::build()
{
    // A failure here (out of memory) must not stop the window from showing:
    // the remaining tables are skipped and their rows read as "".
    try {
        QStringList scratch;
        loadTable(captionTexts, kCaptionRows, scratch);
        loadTable(hintTexts, kHintRows, scratch);
        loadTable(aboutTexts, kAboutRows, scratch);
        loadTable(messageTexts, kMessageRows, scratch);
    } catch (...) {
    }
}

// The language is computed once, on the first call. Later changes to QUARVIN_LANG are ignored for
// the rest of the run.
QString uiLanguage()
{
    static const QString language = [] {
        // The environment overrides the build's language only with a
        // language the program has.
        const QString fromEnvironment = qEnvironmentVariable("QUARVIN_LANG").toUpper();
        // Only "RUS" or "ENG", in any case, are taken from the environment. For example, "Eng"
        // becomes "eng", while "fra" or an unset variable falls through to the build setting.
        if (fromEnvironment == QLatin1String("RUS") || fromEnvironment == QLatin1String("ENG"))
            return fromEnvironment.toLower();
        // The build setting is returned as given, neither checked nor lowercased. Lookups still
        // match it because languageOf ignores case.
        return QString::fromUtf8(QUARVIN_UI_LANGUAGE);
    }();
    return language;
}

} // namespace quarvin
