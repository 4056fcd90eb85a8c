// Fuzz target: a catalogue stream of arbitrary bytes. Whatever reads as a
// tree is then put through what the viewer does with one: listing the root,
// searching, marking, the export and print lines, and writing it back.
#include "Export.h"
#include "FuzzActions.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quarvin;
    auto buffer = StreamBuffer::fromBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    try {
        InputStream in(buffer);
        const QByteArray header = readHeaderBlock(in);
        std::unique_ptr<RecordTree> tree = readRecordTree(in);
        fuzz::exercise(*tree, header);
    } catch (const StreamError &) {
    }
    return 0;
}
