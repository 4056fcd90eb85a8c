// Texts of the safeguards around saving and exporting, in Russian and
// English, looked up like the rows of the main tables: by entry and the
// interface language tag ("rus" or "eng", any case; another tag gives "").
#pragma once

#include <QString>

namespace quarvin {

enum class SaveText {
    ReadOnly,          // the list file may not be written
    HardLinks,         // the list file has other names
    ChangedOnDisk,     // another program changed it since it was read (refused)
    LinkLeadsNowhere,  // the list file's link is dangling
    ReplaceChanged,    // the window's question before overwriting such a change
    ExportKept,        // a failed export left the existing text file as it was
    NoSpace,           // no room for the working file (%1: MB needed)
};

QString saveText(SaveText which, const QString &tag);

}  // namespace quarvin
