// A song opened from outside the windows: named on the command line (the file manager's "Open
// with"), or dropped on a window.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <thread>

#include "app/CommandLine.h"
#include "app/DirectAudioWork.h"
#include "app/Unit2.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ToneAnalysis.h"

namespace {

// Each row pairs a command line with the path expected back. A relative name is joined to the
// working directory and its dots are resolved, and a file URL is percent-decoded, so "%C3%9F"
// becomes "ß" and "%23" becomes "#". After "--" a leading dash no longer marks an option, so
// "-dash.wav" counts as a file name.
TEST(FileToOpen, TakesOneFileInEveryFormItComesIn) {
    const QString here = QDir::currentPath();
    const struct {
        QStringList arguments;
        QString file;
    } cases[] = {
        {{"tempolot", "/music/a song.mp3"}, "/music/a song.mp3"},
        {{"tempolot", "song.flac"}, here + "/song.flac"},
        {{"tempolot", "../up/./song.wav"}, QDir::cleanPath(here + "/../up/song.wav")},
        {{"tempolot", "file:///music/a%20s%C3%BC%C3%9Fer%23song.mp3"},
         QString::fromUtf8("/music/a süßer#song.mp3")},
        {{"tempolot", "--", "-dash.wav"}, here + "/-dash.wav"},
        {{"tempolot", "/nowhere/missing.wav"}, "/nowhere/missing.wav"},  // put in as it is
    };
    for (const auto& c : cases) {
        const std::optional<QString> file = FileToOpen(c.arguments);
        // ASSERT rather than EXPECT, because the next line dereferences the optional and must not
        // run when it is empty.
        ASSERT_TRUE(file) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(*file, c.file) << c.arguments.join(' ').toStdString();
    }
    // The program name alone is no error: it gives no file, and nothing is thrown.
    EXPECT_EQ(FileToOpen({"tempolot"}), std::nullopt);
}

TEST(FileToOpen, RefusesMoreThanOneFileAndUnknownOptions) {
    const struct {
        QStringList arguments;
        std::string reason;
    } cases[] = {{{"tempolot", "a.wav", "b.wav"}, "nur eine Datei auf einmal"},
                 {{"tempolot", "--speed", "a.wav"}, "unbekannte Option '--speed'"},
                 {{"tempolot", "-x"}, "unbekannte Option '-x'"}};
    for (const auto& c : cases) {
        try {
            FileToOpen(c.arguments);
            // Reached only if nothing was thrown. Without it a wrongly accepted command line would
            // pass the test unnoticed.
            ADD_FAILURE() << "taken: " << c.arguments.join(' ').toStdString();
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), c.reason);
        }
    }
}

// The built program: a usage error ends it at once with status 2; a file (and the toolkit's own
// options) it takes and runs with until it is told to end.
TEST(TempolotCommand, EndsWithAUsageErrorOrRunsWithTheFile) {
    const struct {
        std::vector<std::string> args;
        // 128 + SIGTERM is 143 on Linux, the shell's convention for a program ended by signal 15.
        int status;
        std::string err;
    } cases[] = {
        {{"a.wav", "b.wav"}, 2, "tempolot: nur eine Datei auf einmal\n"},
        {{"--speed", "2", "a.wav"}, 2, "tempolot: unbekannte Option '--speed'\n"},
        {{"song.wav"}, 128 + SIGTERM, ""},
        {{"-platform", "offscreen", "file:///tmp/a%20song.mp3"}, 128 + SIGTERM, ""},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, so that every run has its own 60 seconds before the guard
        // sends the signal regardless.
        const auto start = std::chrono::steady_clock::now();
        // Lives outside the callback so that it outlasts a single call of it; the signal is sent
        // at most once per run.
        bool told = false;
        const ProgramRun run = RunProgram(TEMPOLOT, c.args, "", "", [&](pid_t pid) {
            // Told to end once its loop waits for events (or, as a guard, after a long while).
            if (told || (!WaitsForEvents(pid) &&
                         std::chrono::steady_clock::now() - start < std::chrono::seconds(60)))
                return;
            kill(pid, SIGTERM);
            told = true;
        });
        EXPECT_EQ(run.status, c.status) << c.args[0];
        if (c.status == 2) {  // after any note of the toolkit's
            // Searched for, not compared whole. The reason and the two usage lines must still
            // follow one another directly, as they are joined into one string.
            EXPECT_NE(
                run.err.find(c.err +
                             "Aufruf: tempolot [OPTION] [DATEI]\n'tempolot --help' zeigt mehr.\n"),
                std::string::npos)
                << run.err;
        } else {
            // Only the program's own messages are ruled out, since the toolkit may print notes of
            // its own. The row's empty err is not used here.
            EXPECT_EQ(run.err.find("tempolot:"), std::string::npos) << run.err;
        }
    }
}

std::string Contents(const std::string& path) {
    const std::vector<unsigned char> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The desktop offers Tempolot for exactly the audio types the converter reads, and the AppStream
// metadata names the same ones.
TEST(DesktopEntry, OpensEveryTypeTheConverterReads) {
    // One row for each MIME name, so a format known under several names has several rows. Rows
    // with the same extension write the same input file in turn, and each is converted before the
    // next replaces it.
    const struct {
        const char* type;
        int format;
        const char* extension;
    } readable[] = {
        {"audio/x-wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav"},
        {"audio/wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "wav"},
        {"audio/vnd.wave", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wav"},
        {"audio/x-aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "aiff"},
        {"audio/flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac"},
        {"audio/x-flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "flac"},
        {"audio/x-vorbis+ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "ogg"},
        {"audio/x-opus+ogg", SF_FORMAT_OGG | SF_FORMAT_OPUS, "opus"},
        {"audio/mpeg", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "mp3"},
        {"audio/x-w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, "w64"},
        {"audio/x-rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "wav"},
    };
    const std::string entry = Contents(TEMPOLOT_DESKTOP_ENTRY);
    // The newlines at both ends pin the whole line. %f hands over a single file, which fits
    // FileToOpen's refusal of two.
    EXPECT_NE(entry.find("\nExec=tempolot %f\n"), std::string::npos);
    const auto typesAt = entry.find("\nMimeType=");
    ASSERT_NE(typesAt, std::string::npos);
    // The searched text is 10 characters long with its newline, so the value starts at typesAt +
    // 10. The end is looked for from typesAt + 1, to pass over that leading newline. With typesAt
    // at 100 and the line's end at 150, the value is the 40 characters from 110. Empty parts are
    // skipped because a closing ';' would otherwise leave an entry that no row can remove.
    QStringList listed =
        QString::fromStdString(
            entry.substr(typesAt + 10, entry.find('\n', typesAt + 1) - typesAt - 10))
            .split(';', Qt::SkipEmptyParts);
    const std::string metainfo = Contents(TEMPOLOT_METAINFO);
    TemporaryFolder folder;
    DirectAudioWork work;
    // Checks that the conversion goes through without an exception, not how the result sounds.
    // Every call writes the same out.wav.
    const auto expectConverted = [&](const std::string& source, const char* type) {
        RecordingSink sink;
        EXPECT_EQ(ErrorMessage([&] {
                      work.ConvertWaveTempo(source, folder / "out.wav", 100, 125, sink,
                                            Pitch::kFollowsTempo);
                  }),
                  "(no error)")
            << type;
    };
    for (const auto& r : readable) {
        // Takes the type off the list as well as checking it, so that whatever remains at the end
        // was matched by no row.
        EXPECT_TRUE(listed.removeOne(r.type)) << r.type << " is not offered";
        EXPECT_NE(metainfo.find(std::string("<mediatype>") + r.type + "</mediatype>"),
                  std::string::npos)
            << r.type;
        Sound sound{r.format, 2, 48000, {}};
        const int bits = IntegerBits(r.format);
        for (int i = 0; i < 24000 * 2; ++i)
            sound.samples.push_back(std::round(std::sin(i * 0.01) * (bits ? 8000 : 0.25)));
        const std::string source = folder / (std::string("in.") + r.extension);
        WriteSound(source, sound);
        expectConverted(source, r.type);
    }
    // Those that FFmpeg's module reads, made with the ffmpeg tool.
    const struct {
        const char* type;
        const char* codec;
        const char* extension;
    } media[] = {
        {"audio/mp4", "aac", "m4a"},
        {"audio/x-m4a", "alac", "m4a"},
        {"audio/x-matroska", "flac", "mka"},
        {"audio/webm", "libopus", "webm"},
        {"video/mp4", "aac", "mp4"},
        {"video/quicktime", "pcm_s16le", "mov"},
        {"video/x-matroska", "libvorbis", "mkv"},
        {"video/webm", "libvorbis", "webm"},
    };
    // Written once, before the loop: every ffmpeg run below encodes this same tone.
    WriteSound(folder / "tone.wav", Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 0.5, {{440}}));
    for (const auto& m : media) {
        EXPECT_TRUE(listed.removeOne(m.type)) << m.type << " is not offered";
        EXPECT_NE(metainfo.find(std::string("<mediatype>") + m.type + "</mediatype>"),
                  std::string::npos)
            << m.type;
        const std::string source = folder / (std::string("in.") + m.extension);
        // Without the encoded file the conversion below would prove nothing, so a failed run ends
        // the test. -y lets the second m4a row overwrite the first one's file without a question.
        ASSERT_EQ(RunProgram("/usr/bin/ffmpeg", {"-v", "error", "-y", "-i", folder / "tone.wav",
                                                 "-c:a", m.codec, source})
                      .status,
                  0)
            << m.type;
        expectConverted(source, m.type);
    }
    // A type listed twice shows up here too, since removeOne takes off only one of the two.
    EXPECT_TRUE(listed.isEmpty()) << "offered but not read: " << listed.join(' ').toStdString();
}

// What a file manager's drag carries.
std::unique_ptr<QMimeData> Drag(const QList<QUrl>& urls, const QString& text = {}) {
    auto data = std::make_unique<QMimeData>();
    // URLs and text are set only when given, so Drag({}) yields data that carries no format at
    // all.
    if (!urls.isEmpty()) data->setUrls(urls);
    if (!text.isEmpty()) data->setText(text);
    return data;
}

// Joins the main window of the base fixture to a converter window of its own, so that drops on
// either can be tried. The constructor's body runs after the members are built, so the converter
// it hands over already exists.
class DroppingTest : public MainWindowTest {
protected:
    DroppingTest() { form.SetConverterWindow(converter); }
    QLineEdit* Edit(const char* name) { return converter.findChild<QLineEdit*>(name); }
    QPoint Middle(const char* name) {
        // geometry() is in the coordinates of the control's parent, so the point fits the
        // converter only for controls placed directly in it.
        return converter.findChild<QWidget*>(name)->geometry().center();
    }
    void Fill() {
        // Gives each field a text of its own, such as "Edit1 before", so that a field changed by
        // mistake shows, and the result of an earlier drop is gone.
        for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"})
            Edit(name)->setText(QString(name) + " before");
    }

    // Must stay declared before the converter, which is constructed with it.
    DirectAudioWork work;
    TForm2 converter{work};
};

TEST_F(DroppingTest, AFileSetsTheTargetOnZieldateiAndTheSourceElsewhere) {
    ShowActive(converter);
    const auto song = Drag({QUrl::fromLocalFile("/music/a song.flac")});
    const struct {
        const char* at;  // the control it is dropped on
        const char* set;
    } cases[] = {{"Edit2", "Edit2"}, {"Edit1", "Edit1"},   {"Edit3", "Edit1"},
                 {"Edit4", "Edit1"}, {"Button3", "Edit1"}, {"StaticText1", "Edit1"}};
    for (const auto& c : cases) {
        Fill();
        // Puts the focus in a known place, so that the check after the drop can tell whether the
        // drop moved it.
        Edit("Edit4")->setFocus();
        EXPECT_TRUE(DragAndDrop(converter, Middle(c.at), *song)) << c.at;
        for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"})
            EXPECT_EQ(Edit(name)->text(),
                      std::string(name) == c.set ? "/music/a song.flac" : QString(name) + " before")
                << c.at << ": " << name;
        EXPECT_EQ(QApplication::focusWidget(), Edit("Edit4")) << c.at;
        // Button3 is the one that starts a conversion. Its caption has to stay as it was, even
        // when the file lands on the button itself.
        EXPECT_EQ(converter.findChild<QPushButton*>("Button3")->text(), "Pitch it!");
    }
    converter.close();
}

TEST_F(DroppingTest, AnythingButOneLocalFileIsRefusedDuringTheDrag) {
    ShowActive(converter);
    // The plain text is a valid path, yet has to be refused: only a URL of a local file counts.
    const struct {
        const char* name;
        std::unique_ptr<QMimeData> data;
    } cases[] = {
        {"TwoFiles", Drag({QUrl::fromLocalFile("/a.wav"), QUrl::fromLocalFile("/b.wav")})},
        {"WebAddress", Drag({QUrl("https://example.org/song.mp3")})},
        {"PlainText", Drag({}, "/music/song.wav")},
        {"Nothing", Drag({})},
    };
    for (const auto& c : cases)
        for (const char* at : {"Edit1", "Edit2", "Edit3", "StaticText1"}) {
            Fill();
            EXPECT_FALSE(DragAndDrop(converter, Middle(at), *c.data)) << c.name << " on " << at;
            for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"})
                EXPECT_EQ(Edit(name)->text(), QString(name) + " before") << c.name << " on " << at;
        }
    // The main window has to refuse as well, tried here with the two files of the first row.
    EXPECT_FALSE(DragAndDrop(form, Tonrad()->geometry().center(), *cases[0].data));
    converter.close();
}

TEST_F(DroppingTest, OnTheMainWindowItOpensTheConverterWithTheFile) {
    // The path's name picks the way in: "dropped" goes through a drag onto the graph, "named"
    // through a direct call.
    for (const QString& path : {QString("/music/dropped.mp3"), QString("/music/named.wav")}) {
        const bool dropped = path.contains("dropped");
        // Two flags, because looked ends the waiting even when the converter did not open, while
        // opened holds what was seen.
        bool opened = false, looked = false;
        QString source, tempo;
        // Copies the state while the converter is still up, then closes it; the checks after the
        // branches work on these copies.
        const auto lookAndClose = [&] {
            looked = true;
            opened = converter.isVisible();
            source = Edit("Edit1")->text();
            tempo = Edit("Edit3")->text();
            converter.close();
        };
        if (dropped) {
            EXPECT_TRUE(DragAndDrop(form, Graph()->geometry().center(),
                                    *Drag({QUrl::fromLocalFile(path)})));
            EXPECT_FALSE(converter.isVisible()) << "opened inside the drop";
            WhenIdle(lookAndClose);  // after the opening, which the drop left for the loop
            // qWait keeps the event loop running, which the postponed opening needs. The wait
            // stops as soon as the look is done, or after 3000 steps of 10 ms.
            for (int waited = 0; !looked && waited < 30000; waited += 10) QTest::qWait(10);
        } else {
            // Queued before the call, because the results are checked as soon as it returns: the
            // look has to run, and close the converter, while the call is still under way.
            WhenIdle(lookAndClose);
            form.OpenConverterWith(path);  // as `tempolot FILE` does
        }
        EXPECT_TRUE(opened) << path.toStdString();
        EXPECT_EQ(source, path);
        EXPECT_EQ(tempo, "0,000");  // the measured average, as "Tonrad!" gives it
        EXPECT_FALSE(converter.isVisible());
        EXPECT_TRUE(form.isVisible());
        // Once the converter is closed, the main window has to have its focus on the Beat control,
        // whichever way the file came in.
        EXPECT_EQ(form.focusWidget(), Beat());
    }
}

}  // namespace
