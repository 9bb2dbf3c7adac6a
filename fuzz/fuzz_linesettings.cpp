// The serial component's settings text: parsing any text never crashes, agrees
// with the reason it gives for refusing, and whatever it accepts is written back
// by toText() into a text that parses to the same settings. Settings built from
// the input directly must round-trip the same way, so toText() never writes a
// text of its own that parse() refuses.

#include "FuzzInput.h"

#include "LineSettings.h"

namespace {

void checkRoundTrip(const LineSettings& settings)
{
    const QString text = settings.toText();
    const std::optional<LineSettings> again = LineSettings::parse(text);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == settings);
    FUZZ_CHECK(again->toText() == text);
}

LineSettings settingsFrom(FuzzInput& input)
{
    constexpr QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::EvenParity,
                                                QSerialPort::OddParity, QSerialPort::MarkParity,
                                                QSerialPort::SpaceParity};
    constexpr QSerialPort::StopBits stopBits[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                  QSerialPort::TwoStop};
    LineSettings settings;
    settings.baudRate = qint32(input.word() % 0x7FFFFFFFu) + 1;
    settings.parity = parities[input.byte() % 5];
    settings.dataBits = QSerialPort::DataBits(5 + input.byte() % 4);
    settings.stopBits = stopBits[input.byte() % 3];
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    checkRoundTrip(settingsFrom(input));

    const QString text = input.restAsText();
    const std::optional<LineSettings> parsed = LineSettings::parse(text);
    FUZZ_CHECK(parsed.has_value() == LineSettings::problemWith(text).isEmpty());
    if (parsed)
        checkRoundTrip(*parsed);
    return 0;
}
