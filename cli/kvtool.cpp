// kvtool: the list-file viewer's command-line companion.
#include "Catalogues.h"
#include "Generate.h"
#include "Output.h"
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

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryFile>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <exception>
#include <functional>

using namespace quarvin;
using namespace quarvin::cli;

namespace {

// Printed by usage() whenever a command's own argument check fails; it points at --help instead of
// listing the commands.
const char kShortUsage[] = "usage: kvtool COMMAND [ARGUMENTS]\n"
                           "Try 'kvtool --help' for the commands.\n";

// Prints the short usage to standard error and returns 2, the exit status for a wrong invocation,
// so callers can write "return usage();".
int usage()
{
    std::fputs(kShortUsage, stderr);
    return 2;
}

// A wrong invocation: one line naming what is wrong, exit status 2.
int usageError(const char *command, const QString &message)
{
    complain(command, message);
    return 2;
}

// Reports a failure of the work itself, not of the invocation, as "kvtool: message" on standard
// error in the local 8-bit encoding, and returns exit status 1 so callers can return it directly.
int fail(const QString &message)
{
    std::fprintf(stderr, "kvtool: %s\n", message.toLocal8Bit().constData());
    return 1;
}

// Looks up message-table row `row` in its "eng" column. The table is built once, on the first
// call, by the lambda that initializes the function-local static, and every later call reuses it.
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
    // The result is assigned to out before the status is looked at, so the caller's catalogue
    // carries the status and detail whatever the outcome.
    out = openListFile(path);
    // Ok is the only case that returns true; every other case prints one report and falls out of
    // the switch to the false return below. A status with no case here returns false without
    // printing anything.
    switch (out.status) {
    case OpenStatus::Ok:
        return true;
    case OpenStatus::NotAnArchive:
        // This is the only case with a message of its own carrying the opener's detail; the other
        // cases use texts from the message table.
        fail(QStringLiteral("cannot open %1 as a list file (%2)").arg(path, out.detail));
        break;
    case OpenStatus::UnpackFailed:
        fail(english(MsgUnpackError) + QLatin1String(" - ") + path);
        break;
    case OpenStatus::CannotReadUnpacked:
        // The unpack error is followed, on a new line, by two more table texts joined by " \n".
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

// Takes exactly the list path and prints four lines: the header text, the root's name, and the
// folder and file counts that countBelow gathers over the root. Both texts are decoded from the
// catalogue encoding and passed through shownText before UTF-8 output. The counts are cast to
// unsigned long long to match %llu whatever their declared type.
int cmdInfo(const QStringList &args)
{
    // runCommand has already checked the table's 1..1 range, so this guard only matters if cmdInfo
    // is called some other way.
    if (args.size() != 1)
        return usage();
    OpenedCatalogue cat;
    if (!openOrReport(args[0], cat))
        return 1;
    const FileRecord *root = cat.tree->root();
    const RecordCounts counts = countBelow(*root);
    std::printf("header: %s\nroot: %s\nfolders: %llu\nfiles: %llu\n",
                shownText(decodeCatalogueText(cat.headerText)).toUtf8().constData(),
                shownText(decodeCatalogueText(root->name())).toUtf8().constData(), (unsigned long long)counts.folders,
                (unsigned long long)counts.files);
    return 0;
}

// Opens the list file and lists its root, as the viewer does after opening.
bool openAndListRoot(const QString &path, OpenedCatalogue &cat)
{
    if (!openOrReport(path, cat))
        return false;
    FileRecord *root = cat.tree->root();
    // The mask is the root's name followed by '*', with the root passed both as the folder and as
    // the top. The returned rows are not kept: commands that need rows list again through
    // listNamedFolder.
    listFolder(root->name().toByteArray() + '*', root, root);
    return true;
}

// Builds one output line: the caption first, then cellText for every column from ColSize up to,
// but not including, ColumnCount. ls passes the name cell as the caption and find passes the
// result caption.
void printRow(const QString &caption, const FileRecord &r)
{
    QStringList fields{caption};
    for (int c = ColSize; c < ColumnCount; ++c)
        fields += cellText(r, c);
    printFields(fields);
}

// Lists the folder these names lead to below the root (the root itself for
// none), as the window lists it when its node is clicked; nullopt when they
// lead to no folder.
std::optional<RecordList> listNamedFolder(FileRecord *root, const QList<QByteArray> &names, bool *parentRow = nullptr)
{
    // An empty name list leads to the root itself. Anything not found, or found but neither the
    // root nor a folder, is rejected; for example "Docs/readme.txt" naming a file gives nullopt.
    // The root is accepted without the folder check.
    const FileRecord *found = walkNames(root, names);
    if (!found || (found != root && !found->isFolder()))
        return std::nullopt;
    // parentRow is passed through unchanged and may be null, its default, when the caller has no
    // use for it.
    return listFolderByNames(names, root, root, parentRow);
}

// LIST [FOLDER]. When FOLDER is omitted, args.value(1) yields an empty string instead of reading
// out of range, and the same empty string appears in the error message.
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
    // The ".." line comes first, as the window shows it, only when listFolderByNames reports a
    // parent row for the listed folder.
    if (parentRow)
        std::fputs("..\n", stdout);
    for (const FileRecord *r : *rows)
        printRow(cellText(*r, ColName), *r);
    return 0;
}

// LIST MASK. An empty mask is rejected as a wrong invocation (status 2) before the list is opened.
int cmdFind(const QStringList &args)
{
    if (args.size() != 2)
        return usage();
    if (args[1].isEmpty())
        return usageError("find", QStringLiteral("the mask is empty"));
    OpenedCatalogue cat;
    if (!openAndListRoot(args[0], cat))
        return 1;
    bool encodable = false;
    // When the mask holds characters the catalogue encoding cannot represent, searchCatalogue is
    // given an empty QByteArray instead of a lossy encoding.
    const QByteArray mask = encodeCatalogueText(args[1], &encodable);
    SearchResults results;
    searchCatalogue(cat.tree->root(), encodable ? mask : QByteArray(), results);
    // Result i pairs records[i] with resultCaption(results, i). The caption is in the catalogue
    // encoding and is decoded before printing.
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

// Writes the header and the whole tree back to LIST through saveListFile. Any status other than
// Saved prints table text 11 with the path and the saver's detail, and returns 1.
int saveOrReport(const QString &list, const OpenedCatalogue &cat)
{
    const SaveOutcome outcome = saveListFile(list, cat.headerText, cat.tree->root());
    if (outcome.status != SaveOutcome::Saved)
        return fail(english(11) + QLatin1String(" - ") + list + QLatin1String(": ") + outcome.detail);
    return 0;
}

// LIST ACTION PATH... The action word is parsed before the lock is taken or the list is opened, so
// an unknown action leaves the file untouched and exits with 2.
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
        return usageError("mark", QStringLiteral("unknown action '%1' (needed, not-needed, clear)").arg(args[1]));
    // The lock is declared before the catalogue, so it is released last, after the save in
    // saveOrReport.
    const ListFileLock lock(args[0]);  // held from reading to replacing
    OpenedCatalogue cat;
    if (!openAndListRoot(args[0], cat))
        return 1;
    // Nothing is saved unless every path names an entry.
    for (const QString &path : args.mid(2)) {
        // Marks are applied as each path resolves. An unknown path returns 1 before saveOrReport
        // runs, so the marks already applied stay in memory only and are lost. A path given twice
        // applies the action twice to the same entry.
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
    // Normalizing CR LF to LF makes each line break count as one character in the length check;
    // for example "a\r\nb" becomes "a\nb", of size 3.
    typed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Empty text fails with table text 21 and status 1, before the list is locked or opened.
    if (typed.isEmpty())
        return fail(english(21));
    if (typed.size() > kMaxCommentLength)
        return fail(QStringLiteral("the comment has %1 characters; at most %2 fit").arg(typed.size()).arg(kMaxCommentLength));
    const ListFileLock lock(args[0]);  // held from reading to replacing
    OpenedCatalogue cat;
    if (!openAndListRoot(args[0], cat))
        return 1;
    FileRecord *entry = entryAt(cat.tree->root(), args[1]);
    if (!entry)
        return fail(QStringLiteral("no entry %1 in %2").arg(args[1], args[0]));
    // The breaks are turned back into CR LF and the lines are joined before storing. A false
    // result from storeComment returns 1 before anything is saved.
    if (!storeComment(entry, joinCommentLines(withCrLfBreaks(typed))))
        return fail(QStringLiteral("the comment holds characters that a list file cannot store"));
    return saveOrReport(args[0], cat);
}

// LIST OUT. "-" streams to StdoutSink, and any other OUT goes through ExportFile. finish() is
// called explicitly after writeExportLines in both branches. A StreamError from writing or
// finishing is reported with OUT's name and returns 1.
int cmdExport(const QStringList &args)
{
    if (args.size() != 2)
        return usage();
    OpenedCatalogue cat;
    if (!openAndListRoot(args[0], cat))
        return 1;
    try {
        if (args[1] == QLatin1String("-")) {
            StdoutSink out;
            writeExportLines(cat.tree->root(), out);
            out.finish();
            return 0;
        }
        ExportFile out(args[1]);  // replaces an existing file only when complete
        writeExportLines(cat.tree->root(), out);
        out.finish();
    } catch (const StreamError &e) {
        return fail(english(11) + QLatin1String(" - ") + args[1] + QLatin1String(": ") + QString::fromLocal8Bit(e.what()));
    }
    return 0;
}

// Exactly one of --lines and --pdf must be given. The test lines == !pdf.isEmpty() is true when
// both are set (true == true) or when neither is set (false == false). "--lines" alone gives true
// == false and goes on. A --pdf whose value is empty counts as not given.
int cmdPrint(const QStringList &args, bool lines, const QString &pdf)
{
    if (args.isEmpty() || args.size() > 2)
        return usage();
    if (lines == !pdf.isEmpty())
        return usageError("print", QStringLiteral("give either --lines or --pdf OUT.pdf"));
    OpenedCatalogue cat;
    if (!openAndListRoot(args[0], cat))
        return 1;
    // The folder shown: the root, or the folder named.
    const std::optional<RecordList> rows = listNamedFolder(cat.tree->root(), splitFolderArgument(args.value(1)));
    if (!rows)
        return fail(QStringLiteral("no folder %1 in %2").arg(args.value(1), args[0]));
    // The printout lines are built once from the listed rows. --lines decodes each line and prints
    // it, so no PDF machinery is needed for that branch.
    const QList<QByteArray> job = collectPrintLines(*rows);
    if (lines) {
        for (const QByteArray &line : job)
            printLine(decodeCatalogueText(line));
        return 0;
    }
#ifdef QUARVIN_WITH_PRINTING
    // "-": the document is made in a temporary file, then copied out.
    const bool toStdout = pdf == QLatin1String("-");
    // QTemporaryFile has a name only after it is opened, so it is opened only for "-". It is
    // removed when it goes out of scope, after its bytes have been copied out.
    QTemporaryFile temporary;
    if (toStdout && !temporary.open())
        return fail(QStringLiteral("cannot create a temporary file"));
    const QString target = toStdout ? temporary.fileName() : pdf;
    std::unique_ptr<PrintJob> printJob = startPdfJob(target);
    if (!printJob)
        return fail(QStringLiteral("cannot write %1").arg(pdf));
    printLines(printJob->canvas(), job);
    // In the "-" case the error message names "-", not the temporary file.
    if (!printJob->finish())
        return fail(QStringLiteral("cannot write %1").arg(pdf));
    if (toStdout) {
        QFile made(target);
        if (!made.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(target));
        StdoutSink out;
        try {
            while (!made.atEnd()) {
                // The copy runs in pieces of 1 << 20 = 1048576 bytes. An empty read before atEnd
                // is treated as a read error and reported, not retried.
                const QByteArray piece = made.read(1 << 20);
                if (piece.isEmpty())
                    return fail(QStringLiteral("cannot read %1").arg(target));
                out.write(piece.constData(), size_t(piece.size()));
            }
            out.finish();
        } catch (const StreamError &e) {
            return fail(QString::fromLocal8Bit(e.what()));
        }
    }
    return 0;
#else
    // Without printing support, --lines still works and --pdf fails with status 1.
    return fail(QStringLiteral("this kvtool was built without printing"));
#endif
}

// Converts the whole text as a decimal unsigned number and returns whether the conversion
// succeeded; out is written either way.
bool parseNumber(const QString &text, uint64_t &out)
{
    bool ok = false;
    out = text.toULongLong(&ok);
    return ok;
}

// OUT plus options. --records is required, and seed and flat keep the defaults of GenerateOptions
// when absent. value() gives empty strings for an absent --ncdu or --names. A std::exception
// thrown by generateListFile reaches main's handler and becomes status 1.
int cmdGen(const QStringList &args, const QCommandLineParser &parser)
{
    if (args.size() != 1)
        return usage();
    cli::GenerateOptions options;
    if (!parser.isSet(QStringLiteral("records")))
        return usageError("gen", QStringLiteral("--records N is needed"));
    // "0" parses as a number but is rejected, since a catalogue needs at least one record.
    if (!parseNumber(parser.value(QStringLiteral("records")), options.records) || options.records == 0)
        return usageError("gen", QStringLiteral("--records needs a number"));
    if (parser.isSet(QStringLiteral("seed")) && !parseNumber(parser.value(QStringLiteral("seed")), options.seed))
        return usageError("gen", QStringLiteral("--seed needs a number"));
    if (parser.isSet(QStringLiteral("flat")) && !parseNumber(parser.value(QStringLiteral("flat")), options.flat))
        return usageError("gen", QStringLiteral("--flat needs a number"));
    options.ncduPath = parser.value(QStringLiteral("ncdu"));
    options.namesPath = parser.value(QStringLiteral("names"));
    cli::generateListFile(args[0], options);
    return 0;
}

// DIR OUT. Each problem is reported through the callback as it is met, and the returned count
// gives one closing summary; for example 3 prints "3 entries skipped or altered" and 1 prints "1
// entry", followed by status 1.
int cmdMake(const QStringList &args)
{
    if (args.size() != 2)
        return usage();
    const uint64_t skipped = cli::scanFolderToListFile(args[0], args[1], [](const QString &problem) {
        complain("make", problem);
    });
    if (skipped) {
        complain("make", QStringLiteral("%1 %2 skipped or altered").arg(skipped).arg(skipped == 1 ? "entry" : "entries"));
        return 1;
    }
    return 0;
}

// ---- The command line -----------------------------------------------------

struct OptionSpec {
    const char *name;
    const char *valueName;  // null for a flag
    const char *description;
};

// One row of the command table. runCommand registers the row's options, checks the positional
// count against minArgs and maxArgs, then calls run with the positional arguments only, without
// the program name or the command name.
struct Command {
    const char *name;
    const char *arguments;  // after the command's name
    const char *summary;
    const char *details;    // shown by "kvtool help COMMAND"
    int minArgs;
    int maxArgs;            // -1: any number
    std::vector<OptionSpec> options;
    std::function<int(const QStringList &, const QCommandLineParser &)> run;
};

// The table is built on the first call and returned by reference. Its order is the order printHelp
// lists commands and findCommand searches them. Pointers into it stay valid for the rest of the
// program, because the table is a function-local static.
const std::vector<Command> &commands()
{
    static const std::vector<Command> table = {
        {"info", "LIST", "show the header, the root and the counts of a list file",
         "Prints the header text, the root's name and the numbers of folders and files below the root.", 1, 1, {},
         [](const QStringList &a, const QCommandLineParser &) { return cmdInfo(a); }},
        {"ls", "LIST [FOLDER]", "list a folder as the window shows it",
         "Lists the root, or FOLDER (names below the root joined by / or \\), folders first: name, size in kB,\n"
         "created, modified, attributes and comment, separated by TABs.",
         1, 2, {}, [](const QStringList &a, const QCommandLineParser &) { return cmdLs(a); }},
        {"find", "LIST MASK", "search one list as the window's search does",
         "Prints every entry whose name holds MASK, ignoring case (a first '*' is dropped, every other\n"
         "character is matched literally), folders first, as ls prints rows.",
         2, 2, {}, [](const QStringList &a, const QCommandLineParser &) { return cmdFind(a); }},
        {"locate", "MASK LIST...", "search many lists at once",
         "Searches every LIST as find does, streaming each list without unpacking it, in the order the lists\n"
         "are given and the entries stand in each list. Each line: the list's path, then the row as find\n"
         "prints it. Lists that cannot be read are reported and the rest still searched (exit status 1).",
         2, -1, {}, [](const QStringList &a, const QCommandLineParser &) { return cli::locateInLists(a[0], a.mid(1)); }},
        {"diff", "OLD NEW", "show what changed between two lists of one disk",
         "Matches entries by their path below the root (exact names; repeated names in order) and prints\n"
         "'+' added, '-' removed (every entry below a removed folder too) and '~' changed, with each changed\n"
         "field (size, modified, created, attributes, comment, mark) as 'field: old -> new', TAB-separated,\n"
         "in the order of NEW with removals where they stood in OLD.\n"
         "Exit status: 0 no differences, 1 differences, 2 trouble.",
         2, 2, {}, [](const QStringList &a, const QCommandLineParser &) { return cli::diffLists(a[0], a[1]); }},
        {"export", "LIST OUT", "write the text export of a list ('-': standard output)",
         "Writes one line per file entry, CR LF line ends, as the window's export does.", 2, 2, {},
         [](const QStringList &a, const QCommandLineParser &) { return cmdExport(a); }},
        {"print", "LIST [FOLDER] --lines | --pdf OUT", "print a folder's listing as lines or into a PDF",
         "Prints the root's listing, or FOLDER's, as the window prints it.", 1, 2,
         {{"lines", nullptr, "Print the lines of the printout to standard output."},
          {"pdf", "OUT", "Print into the PDF file OUT ('-': standard output)."}},
         [](const QStringList &a, const QCommandLineParser &p) {
             // p.value gives an empty string when --pdf is absent, which cmdPrint treats as not
             // given.
             return cmdPrint(a, p.isSet(QStringLiteral("lines")), p.value(QStringLiteral("pdf")));
         }},
        {"mark", "LIST needed|not-needed|clear PATH...", "mark entries and save the list",
         "Marks every PATH (names below the root) and saves the list; nothing is saved unless every PATH\n"
         "names an entry.",
         3, -1, {}, [](const QStringList &a, const QCommandLineParser &) { return cmdMark(a); }},
        {"comment", "LIST PATH TEXT", "comment an entry and save the list", "Stores TEXT as PATH's comment and saves the list.",
         3, 3, {}, [](const QStringList &a, const QCommandLineParser &) { return cmdComment(a); }},
        {"make", "DIR OUT", "catalogue a folder of this machine into a new list file",
         "Walks DIR (links are catalogued, never followed) and writes the list file OUT. Names that code\n"
         "page 1251 cannot hold are written with '?', unreadable folders and entries are skipped; each is\n"
         "reported, and the exit status is then 1.",
         2, 2, {}, [](const QStringList &a, const QCommandLineParser &) { return cmdMake(a); }},
        {"to-ncdu", "LIST OUT", "write a list as an ncdu JSON export ('-': standard output)",
         "Writes the catalogue as an ncdu export (format version 1) that 'ncdu -f OUT' browses: names as\n"
         "UTF-8, asize (and dsize) from the size, mtime from the modified time read as local time, the\n"
         "read-only attribute as the owner's write bit of mode.",
         2, 2, {}, [](const QStringList &a, const QCommandLineParser &) { return cli::listToNcdu(a[0], a[1]); }},
        {"from-ncdu", "IN OUT", "make a list file from an ncdu JSON export ('-': standard input)",
         "Reads an export of 'ncdu -o' or 'ncdu -e -o' and writes the list file OUT: sizes, modified times,\n"
         "hidden for names starting with a dot, read-only where the mode lacks the owner's write bit.\n"
         "Names that code page 1251 cannot hold are written with '?' and reported (exit status 1).",
         2, 2, {}, [](const QStringList &a, const QCommandLineParser &) { return cli::ncduToList(a[0], a[1]); }},
        {"gen", "OUT --records N [--seed S] [--flat K] [--ncdu OUT.json] [--names OUT.txt]",
         "write a synthetic list file for tests and benchmarks", "Writes a deterministic synthetic catalogue.", 1, 1,
         {{"records", "N", "Number of records."},
          {"seed", "S", "Seed of the names and fields."},
          {"flat", "K", "Give the root's first folder K entries."},
          {"ncdu", "OUT.json", "Also write the tree as an ncdu export."},
          {"names", "OUT.txt", "Also write the names, one a line."}},
         [](const QStringList &a, const QCommandLineParser &p) { return cmdGen(a, p); }},
    };
    return table;
}

// A linear, case-sensitive exact match on the command name; null for an unknown name.
const Command *findCommand(const QString &name)
{
    for (const Command &c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// Each name is padded to 11 characters, so "ls" is followed by 9 spaces and the summaries line up.
// leftJustified does not cut names longer than that.
void printHelp()
{
    QString text = QStringLiteral("Usage: kvtool COMMAND [ARGUMENTS]\n"
                                  "       kvtool help [COMMAND] | --help | --version\n\n"
                                  "Reads, searches, compares, annotates and converts Quarvin list files (.kv).\n\n"
                                  "Commands:\n");
    for (const Command &c : commands())
        text += QStringLiteral("  %1%2\n").arg(QString::fromLatin1(c.name).leftJustified(11), QLatin1String(c.summary));
    text += QStringLiteral("\nRun 'kvtool help COMMAND' for a command's arguments.\n"
                           "An OUT of '-' means standard output (export, to-ncdu, print --pdf).\n"
                           "Exit status: 0 success, 1 failure, 2 wrong invocation (diff: 1 = differences).\n");
    std::fputs(text.toUtf8().constData(), stdout);
}

// The summary gets a trailing '.'. The Options section appears only for commands with options,
// with the left side padded to 20 characters; for example "--pdf OUT" gets 11 spaces.
void printCommandHelp(const Command &c)
{
    QString text = QStringLiteral("Usage: kvtool %1 %2\n\n%3.\n\n%4\n")
                       .arg(QLatin1String(c.name), QLatin1String(c.arguments), QLatin1String(c.summary),
                            QLatin1String(c.details));
    if (!c.options.empty()) {
        text += QStringLiteral("\nOptions:\n");
        for (const OptionSpec &o : c.options) {
            const QString left = QStringLiteral("--%1%2").arg(QLatin1String(o.name),
                                                              o.valueName ? QStringLiteral(" ") + QLatin1String(o.valueName) : QString());
            text += QStringLiteral("  %1%2\n").arg(left.leftJustified(20), QLatin1String(o.description));
        }
    }
    std::fputs(text.toUtf8().constData(), stdout);
}

// A count below minArgs reads "missing" and anything else reads "too many". For example, "ls a b
// c" gives "too many arguments (usage: kvtool ls LIST [FOLDER])".
QString countError(const Command &c, qsizetype given)
{
    const bool tooFew = given < c.minArgs;
    return QStringLiteral("%1 arguments (usage: kvtool %2 %3)")
        .arg(tooFew ? QStringLiteral("missing") : QStringLiteral("too many"), QLatin1String(c.name),
             QLatin1String(c.arguments));
}

int runCommand(const QStringList &arguments);

// A failure to finish standard output overrides the command's own status. The override is 2 for
// diff, whose status 1 means differences, and 1 for every other command. Index 1 of arguments is
// the command name; index 0 is the program.
int runCommandLine(const QStringList &arguments)
{
    const int status = runCommand(arguments);
    // Whatever went to standard output must have arrived.
    if (!finishStandardOutput())
        return arguments.value(1) == QLatin1String("diff") ? 2 : 1;
    return status;
}

// arguments[0] is the program, and arguments[1] is the command or a top-level option. The order of
// the checks matters: a lone "help" is handled as --help first.
int runCommand(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return usage();
    const QString first = arguments[1];
    if (first == QLatin1String("--help") || first == QLatin1String("-h")
        || (first == QLatin1String("help") && arguments.size() == 2)) {
        printHelp();
        return 0;
    }
    if (first == QLatin1String("--version")) {
        std::printf("kvtool %s\n", QCoreApplication::applicationVersion().toUtf8().constData());
        return 0;
    }
    // Because "help" with size 2 was taken above, size is at least 3 here, so arguments[2] exists.
    if (first == QLatin1String("help")) {
        if (arguments.size() > 3)
            return usageError("help", QStringLiteral("too many arguments (usage: kvtool help [COMMAND])"));
        const Command *c = findCommand(arguments[2]);
        if (!c)
            return usageError("help", QStringLiteral("unknown command '%1'").arg(arguments[2]));
        printCommandHelp(*c);
        return 0;
    }
    const Command *c = findCommand(first);
    if (!c) {
        if (first.startsWith(QLatin1Char('-')))
            return usageError(nullptr, QStringLiteral("unknown option '%1' (try 'kvtool --help')").arg(first));
        return usageError(nullptr, QStringLiteral("unknown command '%1' (try 'kvtool --help')").arg(first));
    }
    // Each parser knows only -h/--help and the chosen command's options, so another command's
    // option is a parse error. ParseAsOptions lets options follow positional arguments, as in
    // "print a.kv --lines".
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")));
    for (const OptionSpec &o : c->options) {
        QCommandLineOption option(QString::fromLatin1(o.name), QString::fromLatin1(o.description));
        if (o.valueName)
            option.setValueName(QString::fromLatin1(o.valueName));
        parser.addOption(option);
    }
    // parse() skips its first element as the program name, so arguments[0] is put back in front.
    // For example, "kvtool ls a.kv Docs" gives [kvtool, a.kv, Docs].
    QStringList rest = arguments.mid(2);
    rest.prepend(arguments[0]);
    if (!parser.parse(rest)) {
        // Qt's error text is reshaped to the tool's style: the trailing period is dropped and the
        // first letter is lowered.
        QString why = parser.errorText();
        if (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        if (!why.isEmpty())
            why[0] = why[0].toLower();
        return usageError(c->name, why);
    }
    // This comes before the count check, so "COMMAND --help" prints help even with the wrong
    // number of arguments.
    if (parser.isSet(QStringLiteral("help"))) {
        printCommandHelp(*c);
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    // A maxArgs of -1 skips the upper bound.
    if (positional.size() < c->minArgs || (c->maxArgs >= 0 && positional.size() > c->maxArgs))
        return usageError(c->name, countError(*c, positional.size()));
    // A valued option given twice is rejected rather than silently taking one of the values. A
    // flag given twice is accepted.
    for (const OptionSpec &o : c->options)
        if (o.valueName && parser.values(QString::fromLatin1(o.name)).size() > 1)
            return usageError(c->name, QStringLiteral("--%1 is given more than once").arg(QLatin1String(o.name)));
    // A list file is packed and renamed into place: it cannot go to
    // standard output.
    const QString name = QLatin1String(c->name);
    // For these three commands OUT is the last positional argument, and minArgs of at least 1
    // makes last() valid.
    const bool listOut = name == QLatin1String("make") || name == QLatin1String("from-ncdu") || name == QLatin1String("gen");
    if (listOut && positional.last() == QLatin1String("-"))
        return usageError(c->name, QStringLiteral("a list file cannot be written to standard output"));
    return c->run(positional, parser);
}

}  // namespace

// SIGXFSZ is ignored so that exceeding a file-size limit makes the write fail instead of ending
// the process.
int main(int argc, char **argv)
{
    // A file-size limit must fail the write, not kill the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Printing into a PDF needs fonts and a painter: a GUI application,
    // on the offscreen platform when there is no display.
    std::unique_ptr<QCoreApplication> app;
#ifdef QUARVIN_WITH_PRINTING
    // Every argument is scanned for --pdf or --pdf=..., but a GUI application is made only when
    // the command is print. The offscreen platform is set only when none of QT_QPA_PLATFORM,
    // DISPLAY and WAYLAND_DISPLAY is set, and before the application is constructed, since the
    // platform is chosen then.
    bool pdf = false;
    for (int i = 1; i < argc; ++i)
        pdf = pdf || std::strcmp(argv[i], "--pdf") == 0 || std::strncmp(argv[i], "--pdf=", 6) == 0;
    if (argc > 1 && std::strcmp(argv[1], "print") == 0 && pdf) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
            && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
#endif
    if (!app)
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvtool"));
    // This version is what --version prints.
    QCoreApplication::setApplicationVersion(QStringLiteral(QUARVIN_VERSION));
    // A std::exception escaping any command is reported through fail and gives status 1.
    try {
        return runCommandLine(app->arguments());
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}
