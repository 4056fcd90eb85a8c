// Quarvin.light: the list-file viewer.
#include "MainUnit.h"
#include "Seams.h"
#include "Startup.h"

#include <QApplication>
#include <QTimer>

#include <csignal>

int main(int argc, char **argv)
{
    if (const std::optional<int> status = quarvin::answerInfoOptions(argc, argv, stdout))
        return *status;
    // A file-size limit must fail a write, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    quarvin::setUpApplication(app);
    quarvin::QtDialogs dialogs;
    quarvin::QtShellServices shell;
    const QString argument = argc > 1 ? quarvin::argumentPath(QByteArray(argv[1])) : QString();
    quarvin::TInfoFileForm window(dialogs, shell, argument);
    window.show();
    // A screenshot for `make run` without a display: QUARVIN_SCREENSHOT=path.png
    // saves the window once it has opened its list file, then quits.
    const QString shot = qEnvironmentVariable("QUARVIN_SCREENSHOT");
    if (!shot.isEmpty()) {
        QTimer::singleShot(1500, &window, [&window, shot] {
            window.grab().save(shot);
            QApplication::quit();
        });
    }
    return app.exec();
}
