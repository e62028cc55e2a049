/*
 * Reads and writes a tempo through TagLib, with one branch per container in each direction. Every
 * file is reached through a DescriptorStream, so the caller's descriptor is used and no path is
 * opened. Text fields that are read pass through TextOf, which decides what counts as no tempo. A
 * write changes the tag in memory, lets TagLib save it and then asks the stream whether a write
 * failed, which the result of the save alone does not tell. MP4 needs a fixed order: its offsets
 * are read before the save and mended after it.
 */
#include "tags/BpmTag.h"

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <charconv>
#include <cmath>

#include "tags/DescriptorStream.h"
#include "tags/Mp4Offsets.h"

using namespace TagLib;

namespace {

// None for an empty text, and for a tempo of 0, which taggers write for "not known".
std::optional<std::string> TextOf(const String& text) {
    const std::string written = text.to8Bit(true);
    const std::size_t from = written.find_first_not_of(' ');
    if (from == std::string::npos) return std::nullopt;
    const std::size_t to = written.find_last_not_of(' ') + 1;
    // The whole trimmed text must be a number for it to count as zero: "0" and " 0.00 " give none,
    // while "0 BPM" stops the parser early and is returned. What is returned keeps its spaces, as
    // the file holds it.
    double value = -1;
    const auto [end, error] = std::from_chars(written.data() + from, written.data() + to, value);
    if (error == std::errc() && end == written.data() + to && value == 0) return std::nullopt;
    return written;
}

std::optional<std::string> Id3Tempo(const ID3v2::Tag* tag) {
    if (!tag) return std::nullopt;
    const ID3v2::FrameList& frames = tag->frameListMap()["TBPM"];
    if (frames.isEmpty()) return std::nullopt;
    // Where a tag holds several TBPM frames, only the first is looked at.
    return TextOf(frames.front()->toString());
}

std::optional<std::string> ApeTempo(const APE::Tag* tag) {
    if (!tag) return std::nullopt;
    const APE::ItemListMap& items = tag->itemListMap();
    // TagLib keeps APE keys in upper case, so this also finds an item written as "bpm"; the same
    // holds for Vorbis field names.
    const auto found = items.find("BPM");
    if (found == items.end()) return std::nullopt;
    return TextOf(found->second.toString());
}

std::optional<std::string> XiphTempo(const Ogg::XiphComment* comment) {
    if (!comment) return std::nullopt;
    const Ogg::FieldListMap& fields = comment->fieldListMap();
    const auto found = fields.find("BPM");
    if (found == fields.end()) return std::nullopt;
    // The first that says a tempo: a 0 before it says nothing.
    for (const String& value : found->second)
        if (std::optional<std::string> text = TextOf(value)) return text;
    return std::nullopt;
}

// One TBPM frame in `tag`, holding `text`.
void SetId3Tempo(ID3v2::Tag& tag, const std::string& text) {
    // Removes every TBPM frame, so a tag that held several ends up with one.
    tag.removeFrames("TBPM");
    auto* frame = new ID3v2::TextIdentificationFrame("TBPM", String::Latin1);  // the tag's
    frame->setText(String(text, String::UTF8));
    tag.addFrame(frame);
}

// The version an existing tag has; a new one is written as 2.4, and a 2.2 one, which TagLib
// cannot write, as 2.3, the nearest that every reader knows.
ID3v2::Version VersionOf(const ID3v2::Tag* tag) {
    return tag && tag->header()->majorVersion() <= 3 ? ID3v2::v3 : ID3v2::v4;
}

}  // namespace

std::string BpmTagText(TagContainer container, double bpm) {
    const bool whole = container == TagContainer::kMpeg || container == TagContainer::kWave ||
                       container == TagContainer::kAiff || container == TagContainer::kMp4;
    // Halves round away from zero: 127.5 becomes "128" and 127.4 "127".
    if (whole) return std::to_string(std::llround(bpm));
    // Rounded to three decimals, its trailing zeros left out.
    char text[64];
    // Unlike printf, to_chars ignores the locale, so the separator is a point everywhere.
    const auto end = std::to_chars(text, text + sizeof text, bpm, std::chars_format::fixed, 3).ptr;
    std::string written(text, end);
    // The point stops the erasing before the whole part: "120.000" becomes "120." and then "120",
    // while "127.960" becomes "127.96".
    written.erase(written.find_last_not_of('0') + 1);
    if (written.back() == '.') written.pop_back();
    return written;
}

std::optional<std::string> ReadBpmTag(int descriptor, TagContainer container) {
    // Read-only, so nothing TagLib does here can change the file.
    DescriptorStream stream(descriptor, false);
    switch (container) {
        case TagContainer::kNone:
            return std::nullopt;
        case TagContainer::kMpeg: {
            // The last argument skips the audio properties, which a tag does not need and which
            // cost further reads.
            MPEG::File file(&stream, ID3v2::FrameFactory::instance(), false);
            if (!file.isValid()) return std::nullopt;
            const std::optional<std::string> id3 = Id3Tempo(file.ID3v2Tag());
            // The APE item counts only where the ID3 frame is missing, blank or zero.
            return id3 ? id3 : ApeTempo(file.APETag());
        }
        case TagContainer::kWave: {
            RIFF::WAV::File file(&stream, false);
            // Asked first because ID3v2Tag() hands out an empty tag even where the file has none.
            return file.isValid() && file.hasID3v2Tag() ? Id3Tempo(file.ID3v2Tag()) : std::nullopt;
        }
        case TagContainer::kAiff: {
            RIFF::AIFF::File file(&stream, false);
            return file.isValid() && file.hasID3v2Tag() ? Id3Tempo(file.tag()) : std::nullopt;
        }
        case TagContainer::kFlac: {
            FLAC::File file(&stream, ID3v2::FrameFactory::instance(), false);
            return file.isValid() ? XiphTempo(file.xiphComment()) : std::nullopt;
        }
        case TagContainer::kVorbis: {
            Ogg::Vorbis::File file(&stream, false);
            return file.isValid() ? XiphTempo(file.tag()) : std::nullopt;
        }
        case TagContainer::kOpus: {
            Ogg::Opus::File file(&stream, false);
            return file.isValid() ? XiphTempo(file.tag()) : std::nullopt;
        }
        case TagContainer::kMp4: {
            MP4::File file(&stream, false);
            if (!file.isValid() || !file.tag()->contains("tmpo")) return std::nullopt;
            const int tempo = file.tag()->item("tmpo").toInt();
            // Stored as a number, so TextOf's rule for zero is applied here directly.
            return tempo == 0 ? std::nullopt : std::optional(std::to_string(tempo));
        }
    }
    return std::nullopt;
}

namespace {

// Returns what TagLib reports and no more; WriteBpmTag adds the stream's own record of failed
// writes.
bool SaveBpmTag(DescriptorStream& stream, TagContainer container, double bpm) {
    const std::string text = BpmTagText(container, bpm);
    switch (container) {
        case TagContainer::kNone:
            return false;
        case TagContainer::kMpeg: {
            MPEG::File file(&stream, ID3v2::FrameFactory::instance(), false);
            if (!file.isValid()) return false;
            const ID3v2::Version version = VersionOf(file.ID3v2Tag());
            // Creates the tag where the file has none, so the version is worked out before this.
            SetId3Tempo(*file.ID3v2Tag(true), text);
            // An APE tag's BPM, which some players read first, says the same.
            int tags = MPEG::File::ID3v2;
            // Only an APE item that already exists is updated: no APE tag and no BPM item is added
            // to a file without one.
            if (APE::Tag* ape = file.APETag(); ape && ape->itemListMap().contains("BPM")) {
                ape->addValue("BPM", String(text, String::UTF8), true);
                tags |= MPEG::File::APE;
            }
            // Saves only the tags named in `tags`. StripNone keeps the others in the file, and
            // DoNotDuplicate stops TagLib from copying values between ID3v1 and ID3v2.
            return file.save(tags, File::StripNone, version, File::DoNotDuplicate);
        }
        case TagContainer::kWave: {
            RIFF::WAV::File file(&stream, false);
            if (!file.isValid()) return false;
            // The null stands for a file without a tag, which VersionOf turns into 2.4; ID3v2Tag()
            // by itself would not show the difference.
            const ID3v2::Version version =
                VersionOf(file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr);
            SetId3Tempo(*file.ID3v2Tag(), text);
            // Limited to the ID3v2 chunk, so a WAV's INFO tag is neither written nor stripped.
            return file.save(RIFF::WAV::File::ID3v2, File::StripNone, version);
        }
        case TagContainer::kAiff: {
            RIFF::AIFF::File file(&stream, false);
            if (!file.isValid()) return false;
            const ID3v2::Version version = VersionOf(file.hasID3v2Tag() ? file.tag() : nullptr);
            SetId3Tempo(*file.tag(), text);
            return file.save(version);
        }
        case TagContainer::kFlac: {
            FLAC::File file(&stream, ID3v2::FrameFactory::instance(), false);
            if (!file.isValid()) return false;
            // Creates the comment block if it is missing; the last argument replaces all existing
            // BPM fields instead of adding another.
            file.xiphComment(true)->addField("BPM", String(text, String::UTF8), true);
            return file.save();
        }
        case TagContainer::kVorbis: {
            Ogg::Vorbis::File file(&stream, false);
            if (!file.isValid()) return false;
            file.tag()->addField("BPM", String(text, String::UTF8), true);
            return file.save();
        }
        case TagContainer::kOpus: {
            Ogg::Opus::File file(&stream, false);
            if (!file.isValid()) return false;
            file.tag()->addField("BPM", String(text, String::UTF8), true);
            return file.save();
        }
        case TagContainer::kMp4: {
            // TagLib leaves most of a fragmented file's offsets behind when the tag grows.
            const std::optional<Mp4Offsets> offsets = ReadMp4Offsets(stream.descriptor());
            MP4::File file(&stream, false);
            // Refuses before anything is written if the offsets could not be read, as they could
            // not be mended afterwards.
            if (!offsets || !file.isValid()) return false;
            // Rounded as in BpmTagText, so the number stored agrees with the text given for MP4.
            file.tag()->setItem("tmpo", MP4::Item(static_cast<int>(std::llround(bpm))));
            // Mending needs the offsets from before the save and the boxes as they lie after it,
            // so it runs last and only if the save succeeded.
            return file.save() && MendMp4Offsets(stream, *offsets);
        }
    }
    return false;
}

}  // namespace

bool WriteBpmTag(int descriptor, TagContainer container, double bpm, int* writeFailure) {
    DescriptorStream stream(descriptor, true);
    const bool saved = SaveBpmTag(stream, container, bpm);
    // Set whether or not the save succeeded, so that a caller can tell a full disk from a file
    // that TagLib cannot tag.
    if (writeFailure) *writeFailure = stream.writeFailure();
    // A save can report success although a write failed, since the stream's writeBlock returns
    // nothing to TagLib; both have to be good.
    return saved && stream.writeFailure() == 0;
}
