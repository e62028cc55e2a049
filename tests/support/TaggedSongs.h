// Songs with tags for tests: a short tone in any container the converter writes, tagged with
// TagLib as other programs tag them, and the tags and pictures of a file read back the same way.
#pragma once

#include <sndfile.h>
#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/Id3Bytes.h"
#include "tests/support/TemporaryFolder.h"

// Makes tagged audio files for tests and reads their tags back into the same structures. WriteTone
// creates the audio, then WriteTags opens that existing file with the TagLib class for its
// extension, sets the texts, adds the pictures and saves; ReadTags returns a TestTags to compare
// with the one written. Pictures take one of two ways: ID3 frames for MP3, WAV and AIFF, FLAC
// pictures for FLAC, Vorbis and Opus. WriteMp3WithHeadTag goes round TagLib and puts raw bytes
// before the audio.
struct TestPicture {
    std::string data;
    std::string mimeType;
    std::string description;
    int type;  // the ID3 and FLAC picture types agree
    bool operator==(const TestPicture&) const = default;
};

// A key maps to a list, since a field may hold several values. There is no comparison for the
// whole, so texts and pictures are compared separately.
struct TestTags {
    std::map<std::string, std::vector<std::string>> texts;  // TagLib's common names
    std::vector<TestPicture> pictures;
};

// What a DJ's tagger writes: the common fields, a front and a back cover.
inline TestTags FullTags() {
    TestTags tags;
    // The umlauts are taken as UTF-8 by Properties, so this source has to stay saved as UTF-8.
    tags.texts = {{"TITLE", {"Nachtzug"}},      {"ARTIST", {"Die Weichensteller"}},
                  {"ALBUM", {"Gleis 7"}},       {"ALBUMARTIST", {"Verschiedene"}},
                  {"TRACKNUMBER", {"3/12"}},    {"DISCNUMBER", {"1/2"}},
                  {"DATE", {"2021"}},           {"GENRE", {"Tango"}},
                  {"COMPOSER", {"Ana Müller"}}, {"COMMENT", {"für den Ball"}},
                  {"ISRC", {"DEA102100123"}},   {"LYRICS", {"Erste Zeile\nZweite Zeile"}}};
    // The signature and 3000 filler bytes make 3008 bytes: data to compare, not an image that can
    // be decoded.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    png += std::string(3000, '\x42');
    tags.pictures = {
        {png, "image/png", "Vorderseite", 3},
        {std::string("\xff\xd8\xff\xe0") + std::string(500, '\x17'), "image/jpeg", "Rückseite", 4}};
    return tags;
}

// Writes a stereo tone of `seconds` at 48 kHz (Opus takes no other rate) in the container that
// the extension names.
inline void WriteTone(const std::string& path, double seconds = 1) {
    // The extension keeps its dot and is matched with its case, so ".MP3" is not found below.
    const std::string ext = std::filesystem::path(path).extension().string();
    const std::map<std::string, int> formats = {
        {".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {".opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
        {".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}};
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    // An extension missing from the map throws std::out_of_range here, before a file is created.
    info.format = formats.at(ext);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("test file not made: " + path);
    const auto frames = static_cast<sf_count_t>(seconds * info.samplerate);
    std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
    // 0.0576 radians per frame at 48000 frames a second is a tone of about 440 Hz; both channels
    // get the same value, at most 0.3 of full scale.
    for (sf_count_t i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = static_cast<float>(0.3 * std::sin(i * 0.0576));
    sf_writef_float(file, samples.data(), frames);
    // Closing completes the file, which must happen before TagLib opens it to tag it.
    sf_close(file);
}

namespace tagged_songs {

inline TagLib::PropertyMap Properties(const TestTags& tags) {
    TagLib::PropertyMap map;
    for (const auto& [key, values] : tags.texts) {
        TagLib::StringList list;
        // UTF-8 has to be named: TagLib takes a plain std::string as Latin-1, and an "ü" would
        // become two characters.
        for (const std::string& v : values) list.append(TagLib::String(v, TagLib::String::UTF8));
        map.insert(TagLib::String(key, TagLib::String::UTF8), list);
    }
    return map;
}

inline void AddPictures(TagLib::ID3v2::Tag& tag, const TestTags& tags) {
    for (const TestPicture& p : tags.pictures) {
        // Allocated without a delete, because addFrame hands the frame to the tag, which frees it.
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setTextEncoding(TagLib::String::UTF8);
        frame->setPicture(TagLib::ByteVector(p.data.data(), static_cast<unsigned>(p.data.size())));
        frame->setMimeType(p.mimeType);
        frame->setDescription(TagLib::String(p.description, TagLib::String::UTF8));
        frame->setType(static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(p.type));
        tag.addFrame(frame);
    }
}

// A template because two unrelated classes take FLAC pictures: the FLAC file itself and the Xiph
// comment of the Ogg formats. Either one owns the picture once it is added, so it is not deleted
// here.
template <typename Holder>
void AddFlacPictures(Holder& holder, const TestTags& tags) {
    for (const TestPicture& p : tags.pictures) {
        auto* picture = new TagLib::FLAC::Picture;
        picture->setData(TagLib::ByteVector(p.data.data(), static_cast<unsigned>(p.data.size())));
        picture->setMimeType(p.mimeType);
        picture->setDescription(TagLib::String(p.description, TagLib::String::UTF8));
        picture->setType(static_cast<TagLib::FLAC::Picture::Type>(p.type));
        holder.addPicture(picture);
    }
}

inline TestPicture FromId3(const TagLib::ID3v2::AttachedPictureFrame& f) {
    // The data is copied by pointer and size, since picture bytes may contain zeros; to8Bit(true)
    // gives the texts back as UTF-8, as AddPictures took them.
    return {std::string(f.picture().data(), f.picture().size()), f.mimeType().to8Bit(true),
            f.description().to8Bit(true), static_cast<int>(f.type())};
}

// Fills the same fields as FromId3, so pictures from either kind of container compare equal if
// their contents do. The bytes are copied, so the result outlives the TagLib file.
inline TestPicture FromFlac(const TagLib::FLAC::Picture& p) {
    return {std::string(p.data().data(), p.data().size()), p.mimeType().to8Bit(true),
            p.description().to8Bit(true), static_cast<int>(p.type())};
}

inline std::vector<TestPicture> Id3Pictures(TagLib::ID3v2::Tag* tag) {
    std::vector<TestPicture> pictures;
    // An MP3 without an ID3v2 tag gives null here, which counts as no pictures.
    if (!tag) return pictures;
    for (const auto* frame : tag->frameListMap()["APIC"])
        pictures.push_back(
            FromId3(*dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame)));
    return pictures;
}

inline std::vector<TestPicture> FlacPictures(const TagLib::List<TagLib::FLAC::Picture*>& list) {
    std::vector<TestPicture> pictures;
    for (const TagLib::FLAC::Picture* p : list) pictures.push_back(FromFlac(*p));
    return pictures;
}

}  // namespace tagged_songs

// Tags the file in its container's own way; WAV files get an ID3 chunk and RIFF INFO.
inline void WriteTags(const std::string& path, const TestTags& tags) {
    using namespace tagged_songs;
    const std::string ext = std::filesystem::path(path).extension().string();
    const TagLib::PropertyMap map = Properties(tags);
    // Stays false when no branch matches, so an unknown extension ends in the same exception as a
    // failed save.
    bool saved = false;
    if (ext == ".mp3") {
        TagLib::MPEG::File f(path.c_str());
        // The argument true creates the tag if the file has none, which is why the next line may
        // dereference it.
        f.ID3v2Tag(true)->setProperties(map);
        AddPictures(*f.ID3v2Tag(), tags);
        // Saves the ID3v2 tag alone, as version 2.3, and strips the other kinds of tag from the
        // file.
        saved = f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3);
    } else if (ext == ".wav") {
        TagLib::RIFF::WAV::File f(path.c_str());
        f.ID3v2Tag()->setProperties(map);
        // The texts go into both tags, the pictures only into the ID3 chunk, as RIFF INFO holds
        // text alone.
        f.InfoTag()->setProperties(map);
        AddPictures(*f.ID3v2Tag(), tags);
        saved = f.save();
    } else if (ext == ".aiff") {
        TagLib::RIFF::AIFF::File f(path.c_str());
        f.tag()->setProperties(map);
        AddPictures(*f.tag(), tags);
        saved = f.save();
    } else if (ext == ".flac") {
        TagLib::FLAC::File f(path.c_str());
        f.xiphComment(true)->setProperties(map);
        // Here the pictures go to the file, as FLAC has picture blocks of its own; the Ogg
        // branches below add them to the comment instead.
        AddFlacPictures(f, tags);
        saved = f.save();
    } else if (ext == ".ogg") {
        TagLib::Ogg::Vorbis::File f(path.c_str());
        f.tag()->setProperties(map);
        AddFlacPictures(*f.tag(), tags);
        saved = f.save();
    } else if (ext == ".opus") {
        TagLib::Ogg::Opus::File f(path.c_str());
        f.tag()->setProperties(map);
        AddFlacPictures(*f.tag(), tags);
        saved = f.save();
    }
    if (!saved) throw std::runtime_error("test file not tagged: " + path);
}

// The tags and pictures of the file as TagLib reads them.
inline TestTags ReadTags(const std::string& path) {
    using namespace tagged_songs;
    TestTags tags;
    // The argument false skips the audio properties, since only tags are read here.
    const TagLib::FileRef ref(path.c_str(), false);
    if (ref.isNull()) throw std::runtime_error("TagLib cannot read " + path);
    for (const auto& [key, values] : ref.file()->properties())
        for (const TagLib::String& v : values)
            tags.texts[key.to8Bit(true)].push_back(v.to8Bit(true));
    // The property map carries texts only, so the pictures are fetched by the kind of file TagLib
    // has opened. A kind not listed here returns its texts and an empty picture list.
    if (auto* f = dynamic_cast<TagLib::MPEG::File*>(ref.file()))
        tags.pictures = Id3Pictures(f->ID3v2Tag());
    else if (auto* w = dynamic_cast<TagLib::RIFF::WAV::File*>(ref.file()))
        tags.pictures = Id3Pictures(w->ID3v2Tag());
    else if (auto* a = dynamic_cast<TagLib::RIFF::AIFF::File*>(ref.file()))
        tags.pictures = Id3Pictures(a->tag());
    else if (auto* l = dynamic_cast<TagLib::FLAC::File*>(ref.file()))
        tags.pictures = FlacPictures(l->pictureList());
    else if (auto* v = dynamic_cast<TagLib::Ogg::Vorbis::File*>(ref.file()))
        tags.pictures = FlacPictures(v->tag()->pictureList());
    else if (auto* o = dynamic_cast<TagLib::Ogg::Opus::File*>(ref.file()))
        tags.pictures = FlacPictures(o->tag()->pictureList());
    return tags;
}

// A one-second MP3 with `tag` (bytes as stored, sound or not) put before its audio.
inline void WriteMp3WithHeadTag(const std::string& path, const std::vector<unsigned char>& tag) {
    // The path must end in .mp3, as WriteTone chooses the format by the extension.
    WriteTone(path);
    std::vector<unsigned char> bytes = tag;
    // The audio is read completely before WriteBytes empties the same file. With a tag of 10 bytes
    // the audio then starts at offset 10.
    const std::vector<unsigned char> audio = ReadBytes(path);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    WriteBytes(path, bytes);
}
