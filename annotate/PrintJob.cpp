/*
 * Puts QPrinter and QPainter behind the PrintJob and PrintCanvas interfaces, with one object
 * serving as both. The factories build the printer, and started() calls begin(), which fixes the
 * resolution, opens the painter and sets the font. When begin() fails the factories return null.
 */
#include "PrintJob.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace quarvin {

namespace {

// Device pixels at 600 dots per inch, whatever the printer's own
// resolution, so that the layout's 100-pixel margins mean the same on
// every printer.
constexpr int kResolution = 600;

class QPrinterJob : public PrintJob, public PrintCanvas {
public:
    explicit QPrinterJob(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {}

    bool begin()
    {
        // The resolution and full-page mode are set before the painter begins on the device. With
        // full page, coordinates are measured from the paper's corner.
        printer_->setResolution(kResolution);
        printer_->setFullPage(true);
        if (!painter_.begin(printer_.get()))
            return false;
        font_ = QFont(QStringLiteral("Times New Roman"));
        font_.setPointSize(10);
        painter_.setFont(font_);
        return true;
    }

    PrintCanvas &canvas() override { return *this; }
    // Success needs both the painter ending the document and the printer not being in its error
    // state.
    bool finish() override { return painter_.end() && printer_->printerState() != QPrinter::Error; }

    void setFontName(const QString &name) override
    {
        font_.setFamily(name);
        painter_.setFont(font_);
    }
    int textWidth(const QString &text) override { return painter_.fontMetrics().horizontalAdvance(text); }
    int textHeight(const QString &) override { return painter_.fontMetrics().height(); }
    void drawText(int x, int y, const QString &text) override
    {
        // QPainter places text by its baseline, so the ascent is added to make y the top of the
        // text.
        painter_.drawText(QPoint(x, y + painter_.fontMetrics().ascent()), text);
    }
    int pageWidth() override { return printer_->width(); }
    int pageHeight() override { return printer_->height(); }
    void newPage() override { printer_->newPage(); }

private:
    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    QFont font_;
};

std::unique_ptr<PrintJob> started(std::unique_ptr<QPrinterJob> job)
{
    if (!job->begin())
        return nullptr;
    return job;
}

}  // namespace

std::unique_ptr<PrintJob> startDefaultPrinterJob()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // Without a default printer no job is made.
    if (info.isNull())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printer->setDocName(QStringLiteral("Quarvin.light"));
    return started(std::make_unique<QPrinterJob>(std::move(printer)));
}

std::unique_ptr<PrintJob> startPdfJob(const QString &path)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    return started(std::make_unique<QPrinterJob>(std::move(printer)));
}

}  // namespace quarvin
