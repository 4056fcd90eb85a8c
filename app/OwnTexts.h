// Texts of the safeguards this viewer and kvtool add beyond the localized
// tables, in Russian and English, looked up by entry and the interface
// language tag ("rus" or "eng", any case; another tag gives "").
#pragma once

#include <QString>

namespace quarvin {

enum class OwnText {
    ReadOnly,           // the list file may not be written
    HardLinks,          // the list file has other names
    ChangedOnDisk,      // another program changed it since it was read (refused)
    LinkLeadsNowhere,   // the list file's link is dangling
    ReplaceChanged,     // the window's question before overwriting such a change
    ExportKept,         // a failed export left the existing text file as it was
    NoSpace,            // no room for the working file (%1: MB needed)
    ChangesNotSaved,    // a save failed; the list file is unchanged
    CommentNotStored,   // a comment with characters a list file cannot store
    NothingPrinted,     // no printer, or it refused the job
    CommentCharacters,  // the comment dialog's refusal (%1: the characters)
    FolderBelowTree,    // the folder listed lies deeper than the tree shows
    TreeEndsHere,       // hint of a node whose subfolders the tree leaves out
    MarkingWait,        // the wait panel while many entries are marked
};

QString ownText(OwnText which, const QString &tag);

}  // namespace quarvin
