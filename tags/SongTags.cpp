/*
 * Reads a song's texts, pictures, timed frames and markers out of one container and writes them
 * into a copy, perhaps of another container, played at another speed. SongTags::Read fills a
 * Content, through an image of the tagged parts where there is one and otherwise from the
 * descriptor; after that the Content is only read. WriteInto passes it to Write, which opens the
 * copy with TagLib, has WriteId3, WriteXiph or WriteMp4 set the tags, and saves. Times stay on the
 * source's timeline until they are written, so one SongTags can serve copies at several speeds.
 */
#include "tags/SongTags.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "tags/BpmTag.h"
#include "tags/DescriptorStream.h"
#include "tags/FlacBlockImage.h"
#include "tags/Id3Soundness.h"
#include "tags/Id3Timeline.h"
#include "tags/Mp4FreeformTexts.h"
#include "tags/TagChunkImage.h"
#include "tags/TrackTotals.h"
#include "tags/VorbisChapters.h"
#include "tags/WaveMarkers.h"

using namespace TagLib;

namespace {

constexpr int kFrontCover = 3;  // ID3v2's and FLAC's picture type

struct Picture {
    ByteVector data;
    String mimeType;
    String description;
    int type;
    int width = 0, height = 0, colorDepth = 0, colors = 0;  // known from FLAC pictures only
};

// A RIFF file (WAV, AIFF) with its chunks in reach: TagLib keeps them to its file types.
template <typename RiffFile>
class ChunkedFile : public RiffFile {
public:
    using RIFF::File::chunkCount;
    using RIFF::File::chunkData;
    using RIFF::File::chunkName;
    using RIFF::File::setChunkData;
    using RiffFile::RiffFile;
};

bool StartsWithId3(File& file) {
    file.seek(0);
    return file.readBlock(3) == "ID3";
}

// The ID3v2 tag at the head of the file, as stored; only its header where it claims more than
// the file holds, so that an absurd size is not read into memory.
ByteVector HeadTag(File& file) {
    file.seek(0);
    ByteVector tag = file.readBlock(ID3v2::Header::size());
    if (tag.size() < ID3v2::Header::size()) return tag;
    const unsigned int size = ID3v2::Header(tag).tagSize();
    // The header has been read, so tell() is 10: in a file of 500 bytes a tag may claim up to 490
    // more, and one that claims 1000 comes back as its 10 header bytes.
    if (static_cast<long>(size) <= file.length() - file.tell()) tag.append(file.readBlock(size));
    return tag;
}

}  // namespace

// Holds values that outlive the TagLib file they came from, since each file object is local to
// Read.
struct SongTags::Content {
    PropertyMap texts;
    std::vector<Picture> pictures;
    std::vector<std::unique_ptr<ID3v2::Frame>> timedFrames;
    // Chunk payloads as stored; an unset one means that the source had no such chunk, and
    // WriteMarkers then writes none.
    std::optional<ByteVector> cuePoints, sampleLoops, labels;
    bool broken = false;

    // The listed frames belong to the tag and go with it, so pictures are copied out and timed
    // frames made anew: at speed 1 MovedTimedFrame gives a separate frame with its times as they
    // were. For frames that are not timed it gives none, and they are passed over.
    void TakeId3(const ID3v2::Tag& tag) {
        for (const ID3v2::Frame* frame : tag.frameList()) {
            if (const auto* picture = dynamic_cast<const ID3v2::AttachedPictureFrame*>(frame))
                pictures.push_back({picture->picture(), picture->mimeType(), picture->description(),
                                    picture->type()});
            else if (auto timed = MovedTimedFrame(*frame, 1))
                timedFrames.push_back(std::move(timed));
        }
    }

    void TakeFlacPictures(const List<FLAC::Picture*>& list) {
        for (const FLAC::Picture* p : list)
            pictures.push_back({p->data(), p->mimeType(), p->description(), p->type(), p->width(),
                                p->height(), p->colorDepth(), p->numColors()});
    }

    // MP4 covers have no type or description: each is a front cover.
    void TakeCovers(const MP4::Tag& tag) {
        if (!tag.contains("covr")) return;
        for (const MP4::CoverArt& cover : tag.item("covr").toCoverArtList()) {
            // A format outside these four gets an empty type, which WriteMp4 in turn leaves out.
            const char* mime = cover.format() == MP4::CoverArt::PNG    ? "image/png"
                               : cover.format() == MP4::CoverArt::JPEG ? "image/jpeg"
                               : cover.format() == MP4::CoverArt::GIF  ? "image/gif"
                               : cover.format() == MP4::CoverArt::BMP  ? "image/bmp"
                                                                       : "";
            pictures.push_back({cover.data(), mime, "", kFrontCover});
        }
    }

    template <typename RiffFile>
    void TakeChunks(ChunkedFile<RiffFile>& file) {
        // Where a marker chunk comes twice, the last one's bytes are kept, while one unsound ID3
        // chunk among several is enough to mark the content broken.
        for (unsigned int i = 0; i < file.chunkCount(); ++i) {
            const ByteVector name = file.chunkName(i);
            if (name == "ID3 " || name == "id3 ") {
                if (!Id3FramesHold(file.chunkData(i))) broken = true;
            } else if (name == "cue ") {
                cuePoints = file.chunkData(i);
            } else if (name == "smpl") {
                sampleLoops = file.chunkData(i);
            } else if (name == "LIST") {
                const ByteVector data = file.chunkData(i);
                // `LIST` names several kinds of chunk, INFO texts among them, so its first four
                // bytes must be compared too.
                if (data.startsWith("adtl")) labels = data;
            }
        }
    }

    void Read(IOStream* stream, TagContainer container) {
        // A case that TagLib can read returns; one whose file is not valid breaks out of the
        // switch and is marked broken at the end. The `false` given to each file object spares
        // reading the audio properties, which are not used here.
        switch (container) {
            case TagContainer::kNone:
                return;
            case TagContainer::kMpeg: {
                MPEG::File file(stream, ID3v2::FrameFactory::instance(), false);
                if (!file.isValid()) break;
                texts = file.properties();
                if (file.hasID3v2Tag()) TakeId3(*file.ID3v2Tag());
                // HeadTag reads from byte 0, so the check is made only where a tag starts there.
                // Texts and pictures already taken are kept even when it fails.
                if (StartsWithId3(file) && !Id3FramesHold(HeadTag(file))) broken = true;
                return;
            }
            case TagContainer::kWave: {
                ChunkedFile<RIFF::WAV::File> file(stream, false);
                if (!file.isValid()) break;
                texts = file.properties();
                if (file.hasID3v2Tag()) TakeId3(*file.ID3v2Tag());
                TakeChunks(file);
                return;
            }
            case TagContainer::kAiff: {
                ChunkedFile<RIFF::AIFF::File> file(stream, false);
                if (!file.isValid()) break;
                texts = file.properties();
                if (file.hasID3v2Tag()) TakeId3(*file.tag());
                TakeChunks(file);
                return;
            }
            case TagContainer::kFlac: {
                FLAC::File file(stream, ID3v2::FrameFactory::instance(), false);
                if (!file.isValid()) break;
                texts = file.properties();
                TakeFlacPictures(file.pictureList());
                return;
            }
            case TagContainer::kVorbis: {
                Ogg::Vorbis::File file(stream, false);
                if (!file.isValid()) break;
                texts = file.tag()->properties();
                TakeFlacPictures(file.tag()->pictureList());
                return;
            }
            case TagContainer::kOpus: {
                Ogg::Opus::File file(stream, false);
                if (!file.isValid()) break;
                texts = file.tag()->properties();
                TakeFlacPictures(file.tag()->pictureList());
                return;
            }
            case TagContainer::kMp4: {
                MP4::File file(stream, false);
                if (!file.isValid()) break;
                texts = WithFreeformTexts(file.properties(), *file.tag());
                TakeCovers(*file.tag());
                return;
            }
        }
        broken = true;  // the decoder read the file, TagLib did not
    }
};

namespace {

// The texts as `container` holds them in the copy: its own length and gapless playback (iTunes'
// count of the encoder's priming and padding), its own tempo, its chapter times; the totals of
// track and disc with their numbers but in Vorbis comments, which have fields for them.
PropertyMap CopyTexts(const PropertyMap& source, TagContainer container, double tempo,
                      double speed) {
    // Works on a copy, so the source's texts stay whole for another write. BPM is replaced and not
    // merged: the source's tempo need not be the copy's, and where the source had none the copy
    // gets one all the same.
    PropertyMap texts = WithMovedChapters(source, speed);
    texts.erase("LENGTH");
    texts.erase("ITUNSMPB");
    texts.replace("BPM", StringList(String(BpmTagText(container, tempo), String::UTF8)));
    const bool vorbisComments = container == TagContainer::kFlac ||
                                container == TagContainer::kVorbis ||
                                container == TagContainer::kOpus;
    return vorbisComments ? texts : WithTotalsInTheNumbers(texts);
}

void WriteId3(const SongTags::Content& content, ID3v2::Tag& tag, double tempo, double speed) {
    // Asks for the texts as for kMpeg whatever the file is, since WAV and AIFF hold the same kind
    // of ID3v2 tag.
    tag.setProperties(CopyTexts(content.texts, TagContainer::kMpeg, tempo, speed));
    for (const Picture& p : content.pictures) {
        auto* frame = new ID3v2::AttachedPictureFrame;  // owned by the tag
        frame->setTextEncoding(String::UTF8);
        frame->setPicture(p.data);
        frame->setMimeType(p.mimeType);
        frame->setDescription(p.description);
        frame->setType(static_cast<ID3v2::AttachedPictureFrame::Type>(p.type));
        tag.addFrame(frame);
    }
    // timedFrames holds only frames that MovedTimedFrame made at speed 1. Each is moved here by
    // the real speed into a new frame, which release() gives to the tag; otherwise the pointer
    // would delete a frame that the tag still holds.
    for (const auto& timed : content.timedFrames)
        tag.addFrame(MovedTimedFrame(*timed, speed).release());
}

// FLAC keeps its pictures in blocks of their own, Ogg in the comment: `pictures` is either.
template <typename PictureHolder>
void WriteXiph(const SongTags::Content& content, Ogg::XiphComment& comment, PictureHolder& pictures,
               double tempo, double speed) {
    // Ogg files pass through here too and so get their texts as for kFlac.
    comment.setProperties(CopyTexts(content.texts, TagContainer::kFlac, tempo, speed));
    for (const Picture& p : content.pictures) {
        auto* picture = new FLAC::Picture;  // owned by the holder
        picture->setData(p.data);
        picture->setMimeType(p.mimeType);
        picture->setDescription(p.description);
        picture->setType(static_cast<FLAC::Picture::Type>(p.type));
        picture->setWidth(p.width);
        picture->setHeight(p.height);
        picture->setColorDepth(p.colorDepth);
        picture->setNumColors(p.colors);
        pictures.addPicture(picture);
    }
}

// MP4 holds covers as JPEG, PNG, GIF or BMP, without type or description; others are left out.
void WriteMp4(const SongTags::Content& content, MP4::File& file, double tempo, double speed) {
    // setProperties returns the texts it had no item for; these alone go on as freeform items, so
    // that no text is written twice.
    const PropertyMap withoutItems =
        file.setProperties(CopyTexts(content.texts, TagContainer::kMp4, tempo, speed));
    SetFreeformTexts(*file.tag(), withoutItems);
    MP4::CoverArtList covers;
    for (const Picture& p : content.pictures) {
        const MP4::CoverArt::Format format = p.mimeType == "image/jpeg" || p.mimeType == "image/jpg"
                                                 ? MP4::CoverArt::JPEG
                                             : p.mimeType == "image/png" ? MP4::CoverArt::PNG
                                             : p.mimeType == "image/gif" ? MP4::CoverArt::GIF
                                             : p.mimeType == "image/bmp" ? MP4::CoverArt::BMP
                                                                         : MP4::CoverArt::Unknown;
        if (format != MP4::CoverArt::Unknown) covers.append(MP4::CoverArt(format, p.data));
    }
    // An empty list would make a `covr` item without a cover.
    if (!covers.isEmpty()) file.tag()->setItem("covr", MP4::Item(covers));
}

// Markers the source had, on the copy's timeline; one that does not hold together is left out.
bool WriteMarkers(const SongTags::Content& content, ChunkedFile<RIFF::WAV::File>& file,
                  double speed) {
    // `move` is one of the three functions named below, called with the source's bytes and the
    // speed; when it gives none, that chunk is dropped and the others are still written.
    const auto put = [&](const std::optional<ByteVector>& chunk, const char* name, auto move) {
        if (!chunk) return;
        // The last argument of setChunkData adds a chunk even where one of the name exists: save()
        // may just have written a `LIST` with the INFO texts, and replacing it would lose them.
        if (const std::optional<ByteVector> moved = move(*chunk, speed))
            file.setChunkData(name, *moved, std::string(name) == "LIST");
    };
    put(content.cuePoints, "cue ", MovedCuePoints);
    put(content.sampleLoops, "smpl", MovedSampleLoops);
    put(content.labels, "LIST", MovedLabels);
    return file.isValid();
}

bool Write(const SongTags::Content& content, IOStream* stream, TagContainer container,
           double targetTempo, double speed) {
    switch (container) {
        case TagContainer::kNone:
            return true;
        case TagContainer::kMpeg: {
            MPEG::File file(stream, ID3v2::FrameFactory::instance(), false);
            if (!file.isValid()) return false;
            WriteId3(content, *file.ID3v2Tag(true), targetTempo, speed);
            // StripNone leaves other tags in the file, and DoNotDuplicate keeps ID3v1 and ID3v2
            // from being filled from each other.
            return file.save(MPEG::File::ID3v2, File::StripNone, ID3v2::v4, File::DoNotDuplicate);
        }
        case TagContainer::kWave: {
            ChunkedFile<RIFF::WAV::File> file(stream, false);
            if (!file.isValid()) return false;
            WriteId3(content, *file.ID3v2Tag(), targetTempo, speed);
            file.InfoTag()->setProperties(
                CopyTexts(content.texts, TagContainer::kWave, targetTempo, speed));
            // setChunkData changes the file at once, so the markers go in only after save() has
            // succeeded and its chunks lie in place.
            return file.save(RIFF::WAV::File::AllTags, File::StripNone, ID3v2::v4) &&
                   WriteMarkers(content, file, speed);
        }
        case TagContainer::kAiff: {
            RIFF::AIFF::File file(stream, false);
            if (!file.isValid()) return false;
            WriteId3(content, *file.tag(), targetTempo, speed);
            return file.save(ID3v2::v4);
        }
        case TagContainer::kFlac: {
            FLAC::File file(stream, ID3v2::FrameFactory::instance(), false);
            if (!file.isValid()) return false;
            WriteXiph(content, *file.xiphComment(true), file, targetTempo, speed);
            return file.save();
        }
        case TagContainer::kVorbis: {
            Ogg::Vorbis::File file(stream, false);
            if (!file.isValid()) return false;
            WriteXiph(content, *file.tag(), *file.tag(), targetTempo, speed);
            return file.save();
        }
        case TagContainer::kOpus: {
            Ogg::Opus::File file(stream, false);
            if (!file.isValid()) return false;
            WriteXiph(content, *file.tag(), *file.tag(), targetTempo, speed);
            return file.save();
        }
        case TagContainer::kMp4: {
            MP4::File file(stream, false);
            if (!file.isValid()) return false;
            WriteMp4(content, file, targetTempo, speed);
            return file.save();
        }
    }
    return false;
}

}  // namespace

// Points at an empty Content, not at null, because the methods below dereference content_
// unchecked.
SongTags::SongTags() : content_(std::make_shared<Content>()) {}
SongTags::SongTags(std::shared_ptr<const Content> content) : content_(std::move(content)) {}

SongTags SongTags::Read(int descriptor, TagContainer container) {
    auto content = std::make_shared<Content>();
    // Real files have tens of chunks or blocks; far more are read from an image of the tagged ones.
    constexpr unsigned kMostPartsRead = 1024;
    // Stays unset for the other containers, and also where the image functions give none; then the
    // file is read through the descriptor.
    std::optional<TagImage> image;
    if (container == TagContainer::kWave || container == TagContainer::kAiff)
        image = TagChunkImage(descriptor, container == TagContainer::kAiff, kMostPartsRead);
    else if (container == TagContainer::kFlac)
        image = FlacBlockImage(descriptor, kMostPartsRead);
    if (image) {
        ByteVectorStream stream(image->image);
        content->Read(&stream, container);
        if (image->cut) content->broken = true;
        return SongTags(std::move(content));
    }
    if (container != TagContainer::kNone) {
        DescriptorStream stream(descriptor, false);
        content->Read(&stream, container);
        // TagLib sees a failed read as no more than a short block, so the stream's own record of
        // it is asked as well.
        if (stream.failed()) content->broken = true;
    }
    return SongTags(std::move(content));
}

bool SongTags::empty() const {
    return content_->texts.isEmpty() && content_->pictures.empty() &&
           content_->timedFrames.empty() && !content_->cuePoints && !content_->sampleLoops &&
           !content_->labels;
}

bool SongTags::broken() const { return content_->broken; }

std::optional<double> SongTags::tempo() const {
    const auto found = content_->texts.find("BPM");
    if (found == content_->texts.end() || found->second.isEmpty()) return std::nullopt;
    // from_chars takes only a point, so a comma becomes one first: "128,5" gives 128.5. The number
    // must fill the whole text, so "120 bpm" gives none, as does "1,234.5", which turns into
    // "1.234.5" and is read only up to the second point.
    std::string text = found->second.front().stripWhiteSpace().to8Bit(true);
    for (char& c : text)
        if (c == ',') c = '.';
    double tempo = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), tempo);
    // `!(tempo > 0)` also turns away a NaN, which `tempo <= 0` would let through; from_chars
    // accepts "inf" as well, hence isfinite.
    if (error != std::errc() || end != text.data() + text.size() || !(tempo > 0) ||
        !std::isfinite(tempo))
        return std::nullopt;
    return tempo;
}

bool SongTags::WriteInto(int descriptor, TagContainer container, double targetTempo, double speed,
                         int* writeFailure) const {
    DescriptorStream stream(descriptor, true);
    const bool written = Write(*content_, &stream, container, targetTempo, speed);
    if (writeFailure) *writeFailure = stream.writeFailure();
    // TagLib's writeBlock returns nothing, so save() can report success although a write
    // underneath failed; both answers count. writeFailure is filled in either way, unless it is
    // null.
    return written && !stream.failed();
}
