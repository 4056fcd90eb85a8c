/*
 * Maps each OwnText entry to its Russian or English sentence: the enum value picks a row of a
 * fixed two-column table and the language tag picks the column. The first seven rows read as
 * saveText's table does.
 */
#include "OwnTexts.h"

namespace quarvin {

QString ownText(OwnText which, const QString &tag)
{
    // One row per OwnText entry in the enum's order, fourteen in all, so int(which) indexes the
    // row directly; column 0 holds Russian, column 1 English. The %1 in NoSpace and
    // CommentCharacters stays in the returned text as a placeholder.
    static const char16_t *const texts[][2] = {
        {u"Файл списка доступен только для чтения.", u"The list file is read-only."},
        {u"У файла списка есть другие имена (жёсткие ссылки); сохранение разделило бы их.",
         u"The list file has other names (hard links); saving would separate them."},
        {u"Файл списка изменён другой программой после того, как был прочитан.",
         u"Another program changed the list file after it was read."},
        {u"Ссылка на файл списка ведёт к несуществующему файлу.", u"The list file's link leads to no file."},
        {u"Файл списка изменён на диске другой программой после открытия. Заменить его? Изменения, внесённые "
         u"той программой, будут потеряны.",
         u"Another program changed the list file on disk after it was opened. Replace it? The changes that "
         u"program made will be lost."},
        {u"Экспорт не завершён; прежний текстовый файл не изменён.",
         u"The export did not complete; the existing text file was left unchanged."},
        {u"Недостаточно места на диске: для сохранения нужно %1 МБ под рабочий файл.",
         u"Not enough free disk space: the save needs %1 MB for its working file."},
        {u"Изменения не сохранены, файл списка не изменён.", u"The changes were not saved; the list file is unchanged."},
        {u"Комментарий содержит символы, которые нельзя сохранить в файле списка. Комментарий не изменён.",
         u"The comment holds characters that a list file cannot store. The comment was not changed."},
        {u"Не удалось напечатать: нет доступного принтера, или он не принял задание.",
         u"Could not print: no printer is available, or it did not accept the job."},
        {u"Комментарий содержит символы, которые нельзя сохранить в файле списка: %1\nЗамените или удалите их.",
         u"The comment holds characters that a list file cannot store: %1\nReplace or remove them."},
        {u"Папка лежит глубже, чем показывает дерево папок (2000 уровней); её содержимое показано в списке.",
         u"This folder lies deeper than the folder tree shows (2000 levels); its entries are listed."},
        {u"Папки ниже этого уровня в дереве не показаны; откройте их в списке.",
         u"Folders below this level are not shown in the tree; open them in the list."},
        {u"Отметка данных...", u"Marking Data..."},
    };
    const QString upper = tag.toUpper();
    // The tag is compared upper-cased, so "rus", "Rus" and "RUS" all pick column 0; any other tag,
    // the empty one included, gives -1.
    const int language = upper == QLatin1String("RUS") ? 0 : upper == QLatin1String("ENG") ? 1 : -1;
    // An unknown language yields a null QString rather than falling back to either column.
    if (language < 0)
        return QString();
    return QString::fromUtf16(texts[int(which)][language]);
}

}  // namespace quarvin
