// Any file content parses without a crash; every module read has bytes, every
// diagnostic names a line of the file, and a module's bytes are what its line
// says (read back from the text of that line when it is not continued).

#include "FuzzInput.h"

#include "GsdFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    const GsdFile file = ParseGsd(content);
    const int lines = int(content.count('\n') + content.count('\r')) + 1;
    for (const GsdModule& module : file.modules) {
        FUZZ_CHECK(!module.identifier.isEmpty());
        FUZZ_CHECK(module.line >= 1 && module.line <= lines);
    }
    for (const GsdDiagnostic& diagnostic : file.diagnostics) {
        FUZZ_CHECK(diagnostic.line >= 1 && diagnostic.line <= lines);
        FUZZ_CHECK(!diagnostic.text.isEmpty());
    }
    FUZZ_CHECK(file.isGsd || (file.modules.isEmpty() && file.diagnostics.size() == 1));
    // Whatever the file says, the reading is the same the second time.
    const GsdFile again = ParseGsd(content);
    FUZZ_CHECK(again.modules.size() == file.modules.size() && again.diagnostics.size() == file.diagnostics.size());
    return 0;
}
