// kvtool: the list-file viewer's command-line companion.
#include "Generate.h"
#include "LocaleTexts.h"
#include "CodePage.h"
#include "Comments.h"
#include "Export.h"
#include "Listing.h"
#include "Marks.h"
#include "Printing.h"
#ifdef QUARVIN_WITH_PRINTING
#include "PrintJob.h"
#include <QGuiApplication>
#endif
#include "Saving.h"
#include "OpenListFile.h"
#include "Search.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <exception>

using namespace quarvin;

namespace {

int usage()
{
    std::fputs("usage:\n"
               "  kvtool info LIST.kv\n"
               "  kvtool ls LIST.kv [FOLDER]\n"
               "  kvtool find LIST.kv MASK\n"
               "  kvtool export LIST.kv OUT\n"
               "  kvtool print LIST.kv [FOLDER] --lines | --pdf OUT.pdf\n"
               "  kvtool mark LIST.kv needed|not-needed|clear PATH...\n"
               "  kvtool comment LIST.kv PATH TEXT\n"
               "  kvtool gen OUT.kv --records N [--seed S] [--flat K] [--ncdu OUT.json] [--names OUT.txt]\n"
               "  kvtool make DIR OUT.kv\n",
               stderr);
    return 2;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "kvtool: %s\n", message.toLocal8Bit().constData());
    return 1;
}

QString english(int row)
{
    static const LocaleTexts texts = [] {
        LocaleTexts t;
        t.build();
        return t;
    }();
    return texts.messageTexts.itemText(row, QStringLiteral("eng"));
}

// Opens the list file as the viewer does; on failure prints the viewer's
// English message and returns false.
bool openOrReport(const QString &path, OpenedCatalogue &out)
{
    out = openListFile(path);
    switch (out.status) {
    case OpenStatus::Ok:
        return true;
    case OpenStatus::NotAnArchive:
        fail(QStringLiteral("cannot open %1 as a list file (%2)").arg(path, out.detail));
        break;
    case OpenStatus::UnpackFailed:
        fail(english(MsgUnpackError) + QLatin1String(" - ") + path);
        break;
    case OpenStatus::CannotReadUnpacked:
        fail(english(MsgUnpackError) + QLatin1String(" - ") + path + QLatin1Char('\n') + english(MsgFolderInTheWay)
             + QLatin1String(" \n") + english(MsgOpenElsewhere));
        break;
    case OpenStatus::EmptyFile:
        fail(english(MsgFileEmpty) + QLatin1String(" - ") + path);
        break;
    case OpenStatus::Damaged:
        fail(english(MsgLoadError) + QLatin1String(" - ") + path);
        break;
    }
    return false;
}

int cmdInfo(const QStringList &args)
{
    if (args.size() != 1)
        return usage();
    OpenedCatalogue cat;
    if (!openOrReport(args[0], cat))
        return 1;
    const FileRecord *root = cat.tree->root();
    const RecordCounts counts = countBelow(*root);
    std::printf("header: %s\nroot: %s\nfolders: %llu\nfiles: %llu\n",
                decodeCatalogueText(cat.headerText).toUtf8().constData(),
                decodeCatalogueText(root->name()).toUtf8().constData(), (unsigned long long)counts.folders,
                (unsigned long long)counts.files);
    return 0;
}

// Opens the list file and lists its root, as the viewer does after opening.
bool openAndListRoot(const QString &path, OpenedCatalogue &cat)
{
    if (!openOrReport(path, cat))
        return false;
    FileRecord *root = cat.tree->root();
    listFolder(root->name().toByteArray() + '*', root, root);
    return true;
}

void printRow(const QString &caption, const FileRecord &r)
{
    QString line = caption;
    for (int c = ColSize; c < ColumnCount; ++c)
        line += QLatin1Char('\t') + cellText(r, c);
    line += QLatin1Char('\n');
    std::fputs(line.toUtf8().constData(), stdout);
}

// Lists the folder these names lead to below the root (the root itself for
// none), as the window lists it when its node is clicked; nullopt when they
// lead to no folder.
std::optional<RecordList> listNamedFolder(FileRecord *root, const QList<QByteArray> &names, bool *parentRow = nullptr)
{
    const FileRecord *found = walkNames(root, names);
    if (!found || (found != root && !found->isFolder()))
        return std::nullopt;
    return listFolderByNames(names, root, root, parentRow);
}

int cmdLs(const QStringList &args)
{
    if (args.size() != 1 && args.size() != 2)
        return usage();
    OpenedCatalogue cat;
    if (!openAndListRoot(args[0], cat))
        return 1;
    bool parentRow = false;
    const std::optional<RecordList> rows = listNamedFolder(cat.tree->root(), splitFolderArgument(args.value(1)), &parentRow);
    if (!rows)
        return fail(QStringLiteral("no folder %1 in %2").arg(args.value(1), args[0]));
    if (parentRow)
        std::fputs("..\n", stdout);
    for (const FileRecord *r : *rows)
        printRow(cellText(*r, ColName), *r);
    return 0;
}

int cmdFind(const QStringList &args)
{
    if (args.size() != 2 || args[1].isEmpty())
        return usage();
    OpenedCatalogue cat;
    if (!openAndListRoot(args[0], cat))
        return 1;
    bool encodable = false;
    const QByteArray mask = encodeCatalogueText(args[1], &encodable);
    SearchResults results;
    searchCatalogue(cat.tree->root(), encodable ? mask : QByteArray(), results);
    for (size_t i = 0; i < results.records.size(); ++i)
        printRow(decodeCatalogueText(resultCaption(results, i)), *results.records[i]);
    return 0;
}

// The entry PATH names, as the viewer reaches it: the folder holding it is
// listed (folders first) and its row is the first with that exact name.
FileRecord *entryAt(FileRecord *root, const QString &path)
{
    QList<QByteArray> names = splitFolderArgument(path);
    if (names.isEmpty())
        return nullptr;
    const QByteArray last = names.takeLast();
    const std::optional<RecordList> rows = listNamedFolder(root, names);
    if (!rows)
        return nullptr;
    for (FileRecord *r : *rows)
        if (r->name() == last)
            return r;
    return nullptr;
}

int saveOrReport(const QString &list, const OpenedCatalogue &cat)
{
    const SaveOutcome outcome = saveListFile(list, cat.headerText, cat.tree->root());
    if (outcome.status != SaveOutcome::Saved)
        return fail(english(11) + QLatin1String(" - ") + list + QLatin1String(": ") + outcome.detail);
    return 0;
}

int cmdMark(const QStringList &args)
{
    if (args.size() < 3)
        return usage();
    MarkAction action;
    if (args[1] == QLatin1String("needed"))
        action = MarkAction::Needed;
    else if (args[1] == QLatin1String("not-needed"))
        action = MarkAction::NotNeeded;
    else if (args[1] == QLatin1String("clear"))
        action = MarkAction::Clear;
    else
        return usage();
    OpenedCatalogue cat;
    if (!openAndListRoot(args[0], cat))
        return 1;
    // Nothing is saved unless every path names an entry.
    for (const QString &path : args.mid(2)) {
        FileRecord *entry = entryAt(cat.tree->root(), path);
        if (!entry)
            return fail(QStringLiteral("no entry %1 in %2").arg(path, args[0]));
        applyMarkAction(entry, action);
    }
    return saveOrReport(args[0], cat);
}

int cmdComment(const QStringList &args)
{
    if (args.size() != 3)
        return usage();
    // The text as the dialog's edit box would hold it.
    QString typed = args[2];
    typed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (typed.isEmpty())
        return fail(english(21));
    if (typed.size() > kMaxCommentLength)
        return fail(QStringLiteral("the comment has %1 characters; at most %2 fit").arg(typed.size()).arg(kMaxCommentLength));
    OpenedCatalogue cat;
    if (!openAndListRoot(args[0], cat))
        return 1;
    FileRecord *entry = entryAt(cat.tree->root(), args[1]);
    if (!entry)
        return fail(QStringLiteral("no entry %1 in %2").arg(args[1], args[0]));
    if (!storeComment(entry, joinCommentLines(withCrLfBreaks(typed))))
        return fail(QStringLiteral("the comment holds characters that a list file cannot store"));
    return saveOrReport(args[0], cat);
}

int cmdExport(const QStringList &args)
{
    if (args.size() != 2)
        return usage();
    OpenedCatalogue cat;
    if (!openAndListRoot(args[0], cat))
        return 1;
    try {
        FileSink out(args[1]);
        writeExportLines(cat.tree->root(), out);
        out.finish();
    } catch (const StreamError &e) {
        return fail(english(11) + QLatin1String(" - ") + args[1] + QLatin1String(": ") + QString::fromLocal8Bit(e.what()));
    }
    return 0;
}

int cmdPrint(QStringList args)
{
    QString pdf;
    bool lines = false;
    for (qsizetype i = 0; i < args.size();) {
        if (args[i] == QLatin1String("--lines")) {
            lines = true;
            args.removeAt(i);
        } else if (args[i] == QLatin1String("--pdf") && i + 1 < args.size()) {
            pdf = args[i + 1];
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    if (args.isEmpty() || args.size() > 2 || lines == !pdf.isEmpty())
        return usage();
    OpenedCatalogue cat;
    if (!openAndListRoot(args[0], cat))
        return 1;
    // The folder shown: the root, or the folder named.
    const std::optional<RecordList> rows = listNamedFolder(cat.tree->root(), splitFolderArgument(args.value(1)));
    if (!rows)
        return fail(QStringLiteral("no folder %1 in %2").arg(args.value(1), args[0]));
    const QList<QByteArray> job = collectPrintLines(*rows);
    if (lines) {
        for (const QByteArray &line : job)
            std::fputs((decodeCatalogueText(line) + QLatin1Char('\n')).toUtf8().constData(), stdout);
        return 0;
    }
#ifdef QUARVIN_WITH_PRINTING
    std::unique_ptr<PrintJob> printJob = startPdfJob(pdf);
    if (!printJob)
        return fail(QStringLiteral("cannot write %1").arg(pdf));
    printLines(printJob->canvas(), job);
    if (!printJob->finish())
        return fail(QStringLiteral("cannot write %1").arg(pdf));
    return 0;
#else
    return fail(QStringLiteral("this kvtool was built without printing"));
#endif
}

bool parseNumber(const QString &text, uint64_t &out)
{
    bool ok = false;
    out = text.toULongLong(&ok);
    return ok;
}

int cmdGen(const QStringList &args)
{
    if (args.isEmpty())
        return usage();
    cli::GenerateOptions options;
    bool haveRecords = false;
    for (qsizetype i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return usage();
        const QString &key = args[i];
        const QString &value = args[i + 1];
        if (key == QLatin1String("--records")) {
            if (!parseNumber(value, options.records) || options.records == 0)
                return usage();
            haveRecords = true;
        } else if (key == QLatin1String("--seed")) {
            if (!parseNumber(value, options.seed))
                return usage();
        } else if (key == QLatin1String("--flat")) {
            if (!parseNumber(value, options.flat))
                return usage();
        } else if (key == QLatin1String("--ncdu")) {
            options.ncduPath = value;
        } else if (key == QLatin1String("--names")) {
            options.namesPath = value;
        } else {
            return usage();
        }
    }
    if (!haveRecords)
        return usage();
    cli::generateListFile(args[0], options);
    return 0;
}

int cmdMake(const QStringList &args)
{
    if (args.size() != 2)
        return usage();
    cli::scanFolderToListFile(args[0], args[1]);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // A file-size limit must fail the write, not kill the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Printing into a PDF needs fonts and a painter: a GUI application,
    // on the offscreen platform when there is no display.
    std::unique_ptr<QCoreApplication> app;
#ifdef QUARVIN_WITH_PRINTING
    bool pdf = false;
    for (int i = 1; i < argc; ++i)
        pdf = pdf || std::strcmp(argv[i], "--pdf") == 0;
    if (argc > 1 && std::strcmp(argv[1], "print") == 0 && pdf) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
            && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
#endif
    if (!app)
        app = std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    try {
        if (command == QLatin1String("info"))
            return cmdInfo(args);
        if (command == QLatin1String("ls"))
            return cmdLs(args);
        if (command == QLatin1String("find"))
            return cmdFind(args);
        if (command == QLatin1String("export"))
            return cmdExport(args);
        if (command == QLatin1String("print"))
            return cmdPrint(args);
        if (command == QLatin1String("mark"))
            return cmdMark(args);
        if (command == QLatin1String("comment"))
            return cmdComment(args);
        if (command == QLatin1String("gen"))
            return cmdGen(args);
        if (command == QLatin1String("make"))
            return cmdMake(args);
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    return usage();
}
