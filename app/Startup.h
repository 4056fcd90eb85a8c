// What the program does before and around its main window: the options
// answered on the terminal, the application-wide set-up, and the path taken
// from the command line.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <optional>

class QApplication;

namespace quarvin {

// --help and --version: prints to `out` and gives the exit status; nullopt
// when the command line asks for the window.
std::optional<int> answerInfoOptions(int argc, char **argv, std::FILE *out);

// Title, the desktop file name, the window icon and Qt's own texts in the
// interface's language.
void setUpApplication(QApplication &app);

// The first command-line argument as a path the viewer can open.
QString argumentPath(const QByteArray &argument);

}  // namespace quarvin
