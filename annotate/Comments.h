// Comments on catalogue entries: the text the comment dialog accepts, joined
// into one line, and storing it in the entry's record.
#pragma once

#include "FileRecord.h"

#include <QString>

namespace quarvin {

// The longest comment the dialog accepts, in characters.
constexpr int kMaxCommentLength = 254;

// Removes the line breaks (CR LF pairs) one at a time from the left; where
// characters follow a removed break and the character before it is not a
// blank, one blank takes its place. Lines end up joined by single blanks,
// empty lines add nothing, a break at the very end is dropped.
QString joinCommentLines(const QString &text);

// The edit box's text with its line breaks as CR LF pairs (a bare LF or CR
// counts as a break as well), the form the joining rule reads.
QString withCrLfBreaks(const QString &text);

// Stores `comment` in the record: the field zero-filled, then the text's
// bytes in the catalogue's code page. Returns false, leaving the record as
// it was, when a character cannot be stored in that code page.
bool storeComment(FileRecord *record, const QString &comment);

}  // namespace quarvin
