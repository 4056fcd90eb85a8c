// The wait panel: a small borderless window shown while a list file is read
// or a search runs.
#pragma once

#include <QWidget>

class QLabel;

namespace quarvin {

enum class OperationSource { None, Open, Save, SaveText, Print, Search };

struct LocaleTexts;

class TOpenSaveForm : public QWidget {
    Q_OBJECT
public:
    TOpenSaveForm(QWidget *mainWindow, const LocaleTexts &texts, OperationSource source);
    QLabel *ProgressPanel;
    // The text for an operation: rows 26, 27, 28 of the captions, else empty.
    static QString waitText(const LocaleTexts &texts, OperationSource source);
};

}  // namespace quarvin
