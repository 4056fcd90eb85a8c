// The wait panel: a small borderless window shown while a list file is read
// or a search runs.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace quarvin {

enum class OperationSource { None, Open, Save, SaveText, Print, Search, Mark };

struct LocaleTexts;

class TOpenSaveForm : public QWidget {
    Q_OBJECT
public:
    TOpenSaveForm(QWidget *mainWindow, const LocaleTexts &texts, OperationSource source);
    QLabel *ProgressPanel;
    // How far the work is, along the panel's foot; hidden until the work
    // first says.
    QProgressBar *progressBar;
    // The text for an operation: rows 26, 27, 28 of the captions, else empty.
    static QString waitText(const LocaleTexts &texts, OperationSource source);

    // Shows how far the work is, in thousandths.
    void setProgress(int permille);
    // Closes the panel when the work is over (not a request to stop it).
    void finish();
    // Whether the user closed the panel (Escape, or the window manager's
    // close), asking the work to stop.
    bool closedByUser() const { return closedByUser_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool finishing_ = false;
    bool closedByUser_ = false;
};

}  // namespace quarvin
