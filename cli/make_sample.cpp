// Writes the bundled sample list file: a small catalogue that shows every
// kind of row the viewer draws (folders and files, Cyrillic names, marks,
// comments, damaged and struck-out entries, every attribute letter).
#include "CodePage.h"
#include "RecordBuilder.h"

#include <QCoreApplication>

#include <cstdio>

using namespace quarvin;

namespace {

// Converts the UTF-8 name to the catalogue encoding. The times are stored as the given text, in
// the "dd.mm.yyyy hh:mm:ss" form the literals use. attributes defaults to archive only.
RecordNode entry(const char *utf8Name, char kind, double size, const char *created, const char *modified,
                 uint8_t attributes = AttrArchive)
{
    RecordNode n;
    n.fields.name = encodeCatalogueText(QString::fromUtf8(utf8Name));
    n.fields.kind = kind;
    n.fields.size = size;
    n.fields.created = created;
    n.fields.modified = modified;
    n.fields.attributes = attributes;
    return n;
}

// A folder has kind 'D', size 0, the same time for created and modified, and no attribute bits;
// the children are moved in.
RecordNode folder(const char *name, std::vector<RecordNode> children, const char *time = "03.02.2021 10:15:00")
{
    RecordNode n = entry(name, 'D', 0, time, time, 0);
    n.children = std::move(children);
    return n;
}

// Every file shares the same two times, so only the name, size and attributes vary.
RecordNode file(const char *name, double size, uint8_t attributes = AttrArchive)
{
    return entry(name, 'F', size, "14.05.2019 08:30:12", "21.11.2024 17:42:05", attributes);
}

// Takes the node by value and returns the changed copy, so the call can nest inside an initializer
// list.
RecordNode withComment(RecordNode n, const char *utf8Comment)
{
    n.fields.comment = encodeCatalogueText(QString::fromUtf8(utf8Comment));
    return n;
}

// Like withComment, this returns a changed copy so it can wrap a file() call in place.
RecordNode withMark(RecordNode n, uint8_t mark)
{
    n.fields.mark = mark;
    return n;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exactly one argument, OUT; anything else exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUT.kv\n");
        return 2;
    }
    RecordNode struck = file("old_setup.exe", 734003);
    // No helper sets struckOut, so the node is built first and the field is set afterwards.
    struck.fields.struckOut = 1;
    RecordNode photos = folder("Фотографии", {
        withMark(file("Отпуск 2023.jpg", 2457600), MarkNeeded),
        withMark(file("Дача.png", 1048576), MarkNeeded),
        file("scan_0001.tif", 15728640),
    });
    // This is set by hand to the count of marked entries inside: two marked files gives 2.
    photos.fields.markedBelow = 2;
    RecordNode docs = folder("Документы", {
        withComment(file("Договор аренды.docx", 48231), "Оригинал у бухгалтера"),
        file("Счёт №17.pdf", 1536),
        file("budget.xlsx", 2560, AttrArchive | AttrReadOnly),
        folder("Архив", {file("report 2018.doc", 3584), file("notes.txt", 1)}),
    });
    RecordNode root = folder("C:\\", {
        file("readme.txt", 0),
        docs,
        withMark(file("pagefile.sys", 4294967296.0, AttrHidden | AttrSystem | AttrArchive), MarkNotNeeded),
        photos,
        file("broken.iso", 734003200, AttrArchive | AttrDamaged),
        struck,
        folder("Program Files", {
            folder("Quarvin", {file("quarvin.exe", 1843200), file("all-bits.dat", 10, 0xFF)}),
            withComment(folder("Games", {}), "Not needed at work"),
        }),
        file("hiberfil.sys", 0, AttrHidden | AttrSystem),
        withComment(file("Список покупок.txt", 512), "Проверить до пятницы"),
    });
    // This counts marks of either kind below the root: the two in photos plus pagefile.sys gives
    // 3.
    root.fields.markedBelow = 3;
    try {
        // A write error is expected as a std::exception; it is printed and gives status 1.
        writeListFile(QString::fromLocal8Bit(argv[1]), catalogueStream("Quarvin sample catalogue", root));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
