#include "Startup.h"

#include <QApplication>

namespace quarvin {

std::optional<int> answerInfoOptions(int, char **, std::FILE *)
{
    return std::nullopt;
}

void setUpApplication(QApplication &)
{
    QApplication::setApplicationName(QStringLiteral("Quarvin.light"));
}

QString argumentPath(const QByteArray &argument)
{
    return QString::fromLocal8Bit(argument);
}

}  // namespace quarvin
