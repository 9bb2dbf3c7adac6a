// Any configuration decodes without a read past its end: the identifiers tile
// it, every byte has one role, the totals are the identifiers' lengths, and a
// special identifier's missing length bytes or data are counted, never read.
// The second half of the input goes through the editor's explanation as field
// texts, which must explain every field and keep to the twenty fields.

#include "FuzzInput.h"

#include "ConfigIdentifiers.h"
#include "InitMessageHints.h"

using namespace ConfigIdentifiers;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const int configurationLength = input.byte();
    QByteArray configuration;
    for (int i = 0; i < configurationLength && !input.atEnd(); ++i)
        configuration.append(char(input.byte()));

    const Decoding decoding = Decode(configuration);
    FUZZ_CHECK(decoding.roles.size() == configuration.size());
    FUZZ_CHECK(decoding.owner.size() == configuration.size());
    int next = 0;
    int inputBytes = 0;
    int outputBytes = 0;
    for (qsizetype i = 0; i < decoding.identifiers.size(); ++i) {
        const Identifier& identifier = decoding.identifiers[i];
        FUZZ_CHECK(identifier.offset == next && identifier.size >= 1);
        FUZZ_CHECK(decoding.roles[next] == ByteRole::Head);
        for (int b = next; b < next + identifier.size; ++b)
            FUZZ_CHECK(decoding.owner[b] == i);
        next += identifier.size;
        FUZZ_CHECK(next <= configuration.size());
        FUZZ_CHECK(identifier.manufacturerData.size() + identifier.missingDataBytes == identifier.announcedData);
        FUZZ_CHECK(identifier.manufacturerData == configuration.mid(next - identifier.manufacturerData.size(),
                                                                    identifier.manufacturerData.size()));
        // Only the last identifier can run past the end.
        FUZZ_CHECK(!identifier.cutOff() || i == decoding.identifiers.size() - 1);
        FUZZ_CHECK(!identifier.cutOff() || next == configuration.size());
        if (identifier.input)
            inputBytes += identifier.input->bytes();
        if (identifier.output)
            outputBytes += identifier.output->bytes();
        FUZZ_CHECK(!Describe(identifier).isEmpty() && !DescribeShort(identifier).isEmpty());
    }
    FUZZ_CHECK(next == configuration.size());
    FUZZ_CHECK(decoding.inputBytes == inputBytes && decoding.outputBytes == outputBytes);

    const InitMessageHints::Explanation explanation = InitMessageHints::Explain(input.restAsFieldTexts());
    FUZZ_CHECK(explanation.fields.size() == 48);
    FUZZ_CHECK(explanation.configuration.size() <= InitMessageHints::ConfigurationFields);
    FUZZ_CHECK(!explanation.summary.isEmpty());
    for (int k = 0; k < InitMessageHints::ConfigurationFields; ++k)
        FUZZ_CHECK(!explanation.fields[4 + k].longText.isEmpty());
    return 0;
}
