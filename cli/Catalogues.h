// kvtool commands that work across list files or trade trees with ncdu:
// locate, diff, to-ncdu and from-ncdu. Each returns the exit status.
#pragma once

#include <QString>
#include <QStringList>

namespace quarvin::cli {

// Every entry of each list whose name holds MASK (the search of the window),
// in the order the lists are given and the records stand in the stream.
int locateInLists(const QString &mask, const QStringList &lists);

// What changed from the old list to the new one: 0 none, 1 some, 2 error.
int diffLists(const QString &oldList, const QString &newList);

// The catalogue as an ncdu JSON export ("-" for standard output).
int listToNcdu(const QString &list, const QString &out);

// A list file made from an ncdu JSON export ("-" for standard input).
int ncduToList(const QString &in, const QString &list);

}  // namespace quarvin::cli
