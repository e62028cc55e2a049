// Requests and sources the converter refuses: each with its message, none leaving a file behind
// or touching the source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "converter/ConvertWaveTempo.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WaveBytes.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
const char* const kNotSupported =
    "Das Verhältnis von Ziel- zu Ausgangsgeschwindigkeit muss positiv und endlich sein";

class RefusalTest : public testing::Test {
protected:
    // Runs a conversion that must fail and returns its message; checks that it neither changed
    // the source nor left anything but the source in the folder, and never finished.
    std::string Refusal(const Bytes& source, double sourceTempo, double targetTempo,
                        const std::string& target = "") {
        // Written anew on each call, so one test can run several refusals in a row.
        WriteBytes(sourcePath, source);
        RecordingSink sink;
        const std::string message = ErrorMessage([&] {
            // An empty target stands for out.wav here, so a test of the empty target path has to
            // call the converter directly.
            ConvertWaveTempo(sourcePath, target.empty() ? targetPath : target, sourceTempo,
                             targetTempo, sink);
        });
        EXPECT_EQ(ReadBytes(sourcePath), source);
        // The exact list catches a finished target as well as a forgotten temporary. It also means
        // that a test may not put other files into the folder before calling this.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.wav"});
        EXPECT_EQ(sink.finished, 0);
        return message;
    }

    // Members are initialised in the order of their declaration, and both paths are built from the
    // folder, so it has to stay first.
    TemporaryFolder folder;
    const std::string sourcePath = folder / "in.wav";
    const std::string targetPath = folder / "out.wav";
    const Bytes wave = CanonicalWave(TestFrames(100));
};

// The messages keep apart a number divided by zero and zero divided by zero: 120 / 0 is a division
// by zero, 0 / 0 an invalid operation. A target tempo of 0 shows the same pair through the length
// of the source, with 100 frames and with none.
TEST_F(RefusalTest, ZeroTempiGiveTheFloatingPointMessages) {
    EXPECT_EQ(Refusal(wave, 0, 120), "Gleitkommadivision durch Null");
    EXPECT_EQ(Refusal(wave, 0, 0), "Ungültige Gleitkommaoperation");
    EXPECT_EQ(Refusal(wave, 120, 0), "Gleitkommadivision durch Null");
    EXPECT_EQ(Refusal(CanonicalWave({}), 120, 0), "Ungültige Gleitkommaoperation");
    // No data at all: the first progress report divides by zero.
    EXPECT_EQ(Refusal(CanonicalWave({}), 120, 100), "Gleitkommadivision durch Null");
}

TEST_F(RefusalTest, RatiosThatAreNegativeOrNotFinite) {
    // 1e300 / 1e-300 would be 1e600, beyond the largest double of about 1.8e308, so two finite
    // tempi give an infinite ratio.
    const struct {
        double from, to;
    } cases[] = {{120, -100}, {-120, 100}, {1e-300, 1e300}, {120, kInfinity}, {120, std::nan("")}};
    for (const auto& c : cases) {
        const std::string message = Refusal(wave, c.from, c.to);
        // Either message will do in this loop, which for -120 -> 100 and for NaN is the only
        // check; the three cases after it are pinned to one message.
        EXPECT_TRUE(message == kNotSupported || message == "Ungültige Gleitkommaoperation")
            << c.from << " -> " << c.to << ": " << message;
    }
    EXPECT_EQ(Refusal(wave, 120, -100), kNotSupported);
    EXPECT_EQ(Refusal(wave, 1e-300, 1e300), kNotSupported);
    EXPECT_EQ(Refusal(wave, 120, kInfinity), kNotSupported);
}

TEST_F(RefusalTest, TheSourceItselfAsTarget) {
    const char* const message = "Die Zieldatei darf nicht die Quelldatei sein";
    EXPECT_EQ(Refusal(wave, 120, 100, sourcePath), message);
    // The same file under another spelling: comparing the path strings would not find it.
    EXPECT_EQ(Refusal(wave, 120, 100, folder / "./in.wav"), message);
    WriteBytes(sourcePath, wave);
    // The link is a second name in the folder, which Refusal would reject, so this case comes
    // last, calls the converter directly and checks the source itself.
    ASSERT_EQ(symlink(sourcePath.c_str(), (folder / "link.wav").c_str()), 0);
    RecordingSink sink;
    EXPECT_EQ(
        ErrorMessage([&] { ConvertWaveTempo(sourcePath, folder / "link.wav", 120, 100, sink); }),
        message);
    EXPECT_EQ(ReadBytes(sourcePath), wave);
}

TEST_F(RefusalTest, MissingFilesAndEmptyPaths) {
    RecordingSink sink;
    // No source has been written yet, so this call and the next fail on the source path, though
    // the target is a usable one.
    EXPECT_EQ(
        ErrorMessage([&] { ConvertWaveTempo(folder / "none.wav", targetPath, 120, 100, sink); }),
        "Datei nicht gefunden");
    EXPECT_EQ(ErrorMessage([&] { ConvertWaveTempo("", targetPath, 120, 100, sink); }),
              "Datei nicht gefunden");
    EXPECT_EQ(Refusal(wave, 120, 100, folder / "nowhere/out.wav"),
              "Der Zielordner existiert nicht");
    WriteBytes(sourcePath, wave);
    EXPECT_EQ(ErrorMessage([&] { ConvertWaveTempo(sourcePath, "", 120, 100, sink); }),
              "Datei nicht gefunden");
    EXPECT_EQ(Refusal(wave, 120, 100, folder.path().string()), "Das Ziel ist ein Ordner");
    EXPECT_EQ(ErrorMessage([&] { ConvertWaveTempo(folder.path(), targetPath, 120, 100, sink); }),
              "Die Quelldatei ist ein Ordner");
    // The direct calls above bypass the checks in Refusal, so the folder is checked once more for
    // all of them.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.wav"});
}

// One row of the table: the name becomes the test's name, and the message is the full text
// expected, or kNotAudio where only the beginning is compared.
struct Malformed {
    const char* name;
    Bytes bytes;
    std::string message;
};

// GoogleTest finds this overload by the type's namespace and prints the name of a failing row
// instead of its bytes.
void PrintTo(const Malformed& m, std::ostream* out) { *out << m.name; }

// These constants are initialised from top to bottom when the program starts, so kData and kFormat
// must stay above the files built from them.
const Bytes kData = FrameBytes(TestFrames(16));
const Bytes kFormat = FormatBody(1, 2, 16);
const Bytes kCanonical = Riff({Chunk("fmt ", kFormat), Chunk("data", kData)});
// The LIST chunk follows the 12 bytes of the RIFF header: its id is at offset 12, its size at 16
// and its body at 20. The rows that damage this chunk rely on these offsets.
const Bytes kListFirst =
    Riff({Chunk("LIST", Bytes(8, 1)), Chunk("fmt ", kFormat), Chunk("data", kData)});

// Takes the bytes by value, so the shared constant it is given stays whole for the other rows.
Bytes WithSize(Bytes bytes, std::size_t at, uint32_t size) {
    Put32At(bytes, at, size);
    return bytes;
}

// Overwrites in place and does not grow the file, so the id must fit into the bytes from `at` on.
Bytes WithId(Bytes bytes, std::size_t at, const std::string& id) {
    std::copy(id.begin(), id.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// Only the fmt body varies; the chunks around it are in order, so a refusal is due to the format.
Bytes WithFormat(const Bytes& fmt) { return Riff({Chunk("fmt ", fmt), Chunk("data", kData)}); }

std::string Unsupported(const std::string& found) {
    return "Nicht unterstütztes WAV-Format: " + found;
}

std::string PastTheEnd(const std::string& id) {
    return "Der Chunk \"" + id + "\" der WAV-Datei reicht über das Dateiende hinaus";
}

// What no path reads and is no RIFF/WAVE file at all: libsndfile's reason follows.
const char* const kNotAudio = "Die Quelldatei ist keine lesbare Audiodatei (";

class MalformedSource : public RefusalTest, public testing::WithParamInterface<Malformed> {};

TEST_P(MalformedSource, IsRefusedWithItsMessage) {
    // 120 -> 100 is a valid request, which leaves the bytes of the source as the reason for the
    // refusal.
    const std::string message = Refusal(GetParam().bytes, 120, 100);
    // rfind from position 0 can match only at the very start, so this compares the beginning and
    // leaves the library's wording after the bracket open.
    if (GetParam().message == kNotAudio)
        EXPECT_EQ(message.rfind(kNotAudio, 0), 0u) << message;
    else
        EXPECT_EQ(message, GetParam().message);
}

// Size 1000 puts the end of the LIST chunk at 20 + 1000 = 1020, past the end of the file. With
// 0xFFFFFFF8 the sum wraps in 32 bits to 12, which would look like a place inside the file, so
// that row fails if the end is computed too narrowly. Bytes of an id that cannot be printed appear
// as question marks in the message.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedSource,
    testing::Values(
        Malformed{"empty file", {}, kNotAudio},
        Malformed{"shorter than a header", Bytes{'R', 'I', 'F', 'F', 0, 0}, kNotAudio},
        Malformed{"no RIFF id", WithId(kCanonical, 0, "RIFX"), kNotAudio},
        Malformed{"no WAVE id", WithId(kCanonical, 8, "AVI "), kNotAudio},
        Malformed{"no fmt chunk", Riff({Chunk("LIST", Bytes(8, 1))}),
                  "Die WAV-Datei hat keinen fmt-Chunk"},
        Malformed{"no data chunk", Riff({Chunk("fmt ", kFormat), Chunk("LIST", Bytes(8, 1))}),
                  "Die WAV-Datei hat keinen data-Chunk"},
        Malformed{"data before fmt", Riff({Chunk("data", kData), Chunk("fmt ", kFormat)}),
                  "In der WAV-Datei steht der data-Chunk vor dem fmt-Chunk"},
        Malformed{"fmt too short", WithFormat(Bytes(kFormat.begin(), kFormat.begin() + 14)),
                  "Der fmt-Chunk der WAV-Datei ist zu kurz"},
        Malformed{"chunk past the end", WithSize(kListFirst, 16, 1000), PastTheEnd("LIST")},
        Malformed{"chunk size overflowing", WithSize(kListFirst, 16, 0xFFFFFFF8u),
                  PastTheEnd("LIST")},
        Malformed{"unprintable id past the end",
                  WithId(WithSize(kListFirst, 16, 1000), 12, "\x01\xFFzz"), PastTheEnd("??zz")},
        Malformed{"zero channels", WithFormat(FormatBody(1, 0, 16)),
                  Unsupported("PCM, 0 Kanäle, 16 Bit")},
        Malformed{"zero bits", WithFormat(FormatBody(1, 2, 0)),
                  Unsupported("PCM, 2 Kanäle, 0 Bit")},
        Malformed{"ADPCM", WithFormat(FormatBody(2, 2, 4)),
                  Unsupported("Formatkennung 0x0002, 2 Kanäle, 4 Bit")},
        Malformed{"extensible float", WithFormat(ExtensibleFormatBody(3)),
                  Unsupported("erweitertes Format, nicht PCM, 2 Kanäle, 16 Bit")},
        Malformed{"extensible without its extension", WithFormat(FormatBody(0xFFFE, 2, 16)),
                  Unsupported("erweitertes Format, nicht PCM, 2 Kanäle, 16 Bit")}),
    [](const testing::TestParamInfo<Malformed>& info) {
        // GoogleTest takes only letters, digits and underscores in these names and wants each to
        // be unique, so two rows must still differ once their spaces are replaced: "no RIFF id"
        // becomes no_RIFF_id.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
