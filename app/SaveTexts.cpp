/*
 * Maps each SaveText entry to its Russian or English sentence, the enum picking the row and the
 * language tag the column.
 */
#include "SaveTexts.h"

namespace quarvin {

QString saveText(SaveText which, const QString &tag)
{
    // Seven rows in the enum's order, Russian in column 0 and English in column 1; NoSpace keeps
    // %1 as a placeholder for the megabytes.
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
    };
    const QString upper = tag.toUpper();
    // Upper-casing makes the tag case-free; any tag but rus or eng, the empty one included,
    // returns a null QString.
    const int language = upper == QLatin1String("RUS") ? 0 : upper == QLatin1String("ENG") ? 1 : -1;
    if (language < 0)
        return QString();
    return QString::fromUtf16(texts[int(which)][language]);
}

}  // namespace quarvin
