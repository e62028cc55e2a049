// Files that other programs change while a conversion runs: a source that a download or a sync
// client shrinks or grows, a target that appears under the name the conversion is to take. The
// conversion fails; nothing it would commit replaces anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "converter/ConvertWaveTempo.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WaveBytes.h"

namespace {

struct Route {
    const char* name;
    const char* target;
    Pitch pitch;
};

// The exact path, the general path and the pitch-keeping path.
const Route kRoutes[] = {{"exact", "out.wav", Pitch::kFollowsTempo},
                         {"general", "out.flac", Pitch::kFollowsTempo},
                         {"pitch kept", "out.wav", Pitch::kKept}};

class ChangingFiles : public testing::TestWithParam<Route> {
protected:
    ChangingFiles() { WriteBytes(folder / "in.wav", source); }

    // Converts with `change` run once, at the first report past half.
    std::string ConvertChanging(const std::function<void()>& change,
                                ExistingTarget existing = ExistingTarget::kReplaced) {
        RecordingSink sink;
        bool changed = false;
        sink.onReport = [&] {
            if (changed || sink.reports.back() < 50) return;
            changed = true;
            change();
        };
        const std::string message = ErrorMessage([&] {
            ConvertWaveTempo(folder / "in.wav", target, 100, 125, sink, GetParam().pitch,
                             Tags::kCarried, existing);
        });
        EXPECT_TRUE(changed);
        EXPECT_EQ(sink.finished, message == "(no error)" ? 1 : 0);
        return message;
    }

    TemporaryFolder folder;
    const std::string target = folder / GetParam().target;
    const Bytes source = CanonicalWave(TestFrames(200000));
    const Bytes old = Bytes(300, 0x5A);
};

TEST_P(ChangingFiles, ASourceThatShrinksOrGrowsFailsAndKeepsTheOldTarget) {
    const struct {
        const char* name;
        off_t size;
    } changes[] = {{"cut to half", static_cast<off_t>(source.size() / 2)},
                   {"grown", static_cast<off_t>(source.size() + 100000)},
                   {"cut and grown back", -1}};
    for (const auto& [name, size] : changes) {
        WriteBytes(folder / "in.wav", source);
        WriteBytes(target, old);
        const std::string message = ConvertChanging([&, size = size] {
            const std::string path = folder / "in.wav";
            if (size >= 0) {
                ASSERT_EQ(truncate(path.c_str(), size), 0);
            } else {
                ASSERT_EQ(truncate(path.c_str(), 1000), 0);
                WriteBytes(path, source);
            }
        });
        EXPECT_EQ(message, "Die Quelldatei hat sich während des Lesens verändert") << name;
        EXPECT_EQ(ReadBytes(target), old) << name;
        EXPECT_EQ(folder.Names().size(), 2u) << name;  // the source and the old target
    }
}

TEST_P(ChangingFiles, ATargetThatAppearsMeanwhileIsKeptUnlessReplacingWasAsked) {
    const Bytes appeared(50, 0x11);
    const std::string message =
        ConvertChanging([&] { WriteBytes(target, appeared); }, ExistingTarget::kKept);
    EXPECT_EQ(message, "Die Zieldatei existiert bereits");
    EXPECT_EQ(ReadBytes(target), appeared);
    EXPECT_EQ(folder.Names().size(), 2u);

    // A link that names nothing is there too.
    std::filesystem::remove(target);
    std::filesystem::create_symlink(folder / "nowhere.wav", target);
    RecordingSink sink;
    EXPECT_EQ(ErrorMessage([&] {
                  ConvertWaveTempo(folder / "in.wav", target, 100, 125, sink, GetParam().pitch,
                                   Tags::kCarried, ExistingTarget::kKept);
              }),
              "Die Zieldatei existiert bereits");
    EXPECT_TRUE(std::filesystem::is_symlink(target));
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere.wav"));

    // Asked to replace, the conversion replaces what appeared.
    std::filesystem::remove(target);
    EXPECT_EQ(ConvertChanging([&] { WriteBytes(target, appeared); }), "(no error)");
    EXPECT_GT(ReadBytes(target).size(), appeared.size());
}

INSTANTIATE_TEST_SUITE_P(EveryPath, ChangingFiles, testing::ValuesIn(kRoutes),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
