/*
 * Handles the steps before the main window: answering --help, -h and --version on the terminal,
 * setting the application's names and icon, installing Qt's Russian translation when the interface
 * is Russian, and turning the first argument's bytes into a path.
 */
#include "Startup.h"

#include "AboutUnit.h"
#include "Artwork.h"
#include "ListFileAlias.h"
#include "LocaleTexts.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstring>

namespace quarvin {

std::optional<int> answerInfoOptions(int argc, char **argv, std::FILE *out)
{
    // Only a single argument is looked at: no argument, a file path, or "--help x" all go on to
    // the window.
    if (argc != 2)
        return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs("Usage: quarvin-light [LIST.kv]\n"
                   "View, mark and comment list files (.kv catalogues of a disk or folder).\n"
                   "LIST.kv is opened once the window is shown.\n"
                   "\n"
                   "  -h, --help     show this help and exit\n"
                   "      --version  show the version and exit\n",
                   out);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::fprintf(out, "%s\n", versionText().toUtf8().constData());
        return 0;
    }
    return std::nullopt;
}

void setUpApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Quarvin.light"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    // The desktop matches the windows to quarvin-light.desktop by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("quarvin-light"));
    QApplication::setWindowIcon(applicationIcon());
    // Qt's own buttons and dialogs (Yes, No, Cancel, the file dialogs) in
    // the interface's language.
    if (uiLanguage().toUpper() == QLatin1String("RUS")) {
        // Static so a second call does not install another translator; a failed load leaves it
        // null, and the next call tries again.
        static QTranslator *installed = nullptr;
        if (!installed) {
            // Parented to the application, which frees it. It is deleted at once if no qtbase file
            // for the Russian locale is found in Qt's translations directory, leaving Qt's texts
            // untranslated.
            auto *qt = new QTranslator(&app);
            if (qt->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
                QCoreApplication::installTranslator(qt);
                installed = qt;
            } else {
                delete qt;
            }
        }
    }
}

QString argumentPath(const QByteArray &argument)
{
    // The bytes are the file system's name, whatever the locale's encoding.
    return ListFileAlias::pathFor(argument);
}

}  // namespace quarvin
