#include "Export.h"

#include <string>
#include <vector>

namespace quarvin {

QString exportBaseName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

QString exportFileName(const QString &chosen)
{
    const QString name = chosen.mid(chosen.lastIndexOf(QLatin1Char('/')) + 1);
    return name.contains(QLatin1Char('.')) ? chosen : chosen + QLatin1String(".txt");
}

bool writeExportLines(const FileRecord *root, OutputSink &out, const WriteHooks &hooks)
{
    // `path` holds the folder path of the frame on top (its first
    // `pathLength` bytes); a subfolder's frame extends it.
    struct Frame {
        const FileRecord *folder;
        size_t next;
        size_t pathLength;
    };
    std::string path, lastExportFolder, line;
    std::vector<Frame> stack{{root, 0, 0}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        const auto kids = top.folder->children();
        if (top.next >= kids.size()) {
            stack.pop_back();
            continue;
        }
        const FileRecord *child = kids[top.next++];
        if (hooks.progressStep)
            hooks.progressStep(hooks.context);
        if (hooks.cancelFlag && *hooks.cancelFlag)
            return false;
        path.resize(top.pathLength);
        const QByteArrayView name = child->name();
        if (child->kind() == 'D') {
            if (!path.empty())
                path += '\\';
            path.append(name.data(), size_t(name.size()));
            stack.push_back({child, 0, path.size()});
            continue;
        }
        if (path != lastExportFolder) {
            out.write("\r\n", 2);
            lastExportFolder = path;
        }
        line.clear();
        if (child->isStruckOut())
            line += '*';
        if (child->isDamaged())
            line += '*';
        if (!path.empty()) {
            line += path;
            line += '\\';
        }
        line.append(name.data(), size_t(name.size()));
        line += "\r\n";
        out.write(line.data(), line.size());
    }
    return true;
}

}  // namespace quarvin
