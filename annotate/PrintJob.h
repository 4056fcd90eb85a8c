// Print jobs on a QPrinter: the default printer, or a PDF file. The job's
// canvas draws with a QPainter in the printer's device pixels.
#pragma once

#include "Printing.h"

#include <memory>

namespace quarvin {

class PrintJob {
public:
    virtual ~PrintJob() = default;
    virtual PrintCanvas &canvas() = 0;
    // Ends the document; false when the printer failed the job.
    virtual bool finish() = 0;
};

// A job on the system's default printer; null when there is no printer or
// it cannot start a document.
std::unique_ptr<PrintJob> startDefaultPrinterJob();
// A job printed into a PDF file; null when it cannot be written.
std::unique_ptr<PrintJob> startPdfJob(const QString &path);

}  // namespace quarvin
