#include "tags/Id3Timeline.h"

#include <taglib/chapterframe.h>
#include <taglib/eventtimingcodesframe.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>

#include "tags/Timeline.h"

namespace {

using namespace TagLib::ID3v2;

constexpr unsigned int kNoByteOffset = 0xFFFFFFFF;  // the copy's bytes are others

// The copies' texts, here and in CopyTexts, are written as UTF-8, which holds any of them; the
// source's encoding byte may name none of ID3's four.
std::unique_ptr<Frame> MovedLyrics(const SynchronizedLyricsFrame& from, double speed) {
    auto to = std::make_unique<SynchronizedLyricsFrame>(TagLib::String::UTF8);
    to->setLanguage(from.language());
    to->setTimestampFormat(from.timestampFormat());
    to->setType(from.type());
    to->setDescription(from.description());
    SynchronizedLyricsFrame::SynchedTextList lines;
    for (const auto& line : from.synchedText())
        lines.append({MovedPosition(line.time, speed), line.text});
    to->setSynchedText(lines);
    return to;
}

std::unique_ptr<Frame> MovedEvents(const EventTimingCodesFrame& from, double speed) {
    auto to = std::make_unique<EventTimingCodesFrame>();
    to->setTimestampFormat(from.timestampFormat());
    EventTimingCodesFrame::SynchedEventList events;
    // Copied whole: the event's type byte may name no type, and is not looked at here.
    for (EventTimingCodesFrame::SynchedEvent event : from.synchedEvents()) {
        event.time = MovedPosition(event.time, speed);
        events.append(event);
    }
    to->setSynchedEvents(events);
    return to;
}

// The titles a chapter or a table holds; other frames in them are left out.
template <typename Holder>
void CopyTexts(const Holder& from, Holder& to) {
    for (const Frame* frame : from.embeddedFrameList()) {
        const auto* text = dynamic_cast<const TextIdentificationFrame*>(frame);
        if (!text || dynamic_cast<const UserTextIdentificationFrame*>(frame)) continue;
        auto* copy = new TextIdentificationFrame(text->frameID(), TagLib::String::UTF8);
        copy->setText(text->fieldList());
        to.addEmbeddedFrame(copy);  // owned by `to`
    }
}

// An element without its ID is no chapter, and TagLib's setter reads out of bounds on an empty one.
std::unique_ptr<Frame> MovedChapter(const ChapterFrame& from, double speed) {
    if (from.elementID().isEmpty()) return nullptr;
    auto to = std::make_unique<ChapterFrame>(
        from.elementID(), MovedPosition(from.startTime(), speed),
        MovedPosition(from.endTime(), speed), kNoByteOffset, kNoByteOffset);
    CopyTexts(from, *to);
    return to;
}

std::unique_ptr<Frame> CopiedTable(const TableOfContentsFrame& from) {
    if (from.elementID().isEmpty()) return nullptr;
    TagLib::ByteVectorList children;
    for (const TagLib::ByteVector& child : from.childElements())
        if (!child.isEmpty()) children.append(child);
    auto to = std::make_unique<TableOfContentsFrame>(from.elementID(), children);
    to->setIsTopLevel(from.isTopLevel());
    to->setIsOrdered(from.isOrdered());
    CopyTexts(from, *to);
    return to;
}

}  // namespace

std::unique_ptr<Frame> MovedTimedFrame(const Frame& frame, double speed) {
    if (const auto* lyrics = dynamic_cast<const SynchronizedLyricsFrame*>(&frame))
        return MovedLyrics(*lyrics, speed);
    if (const auto* events = dynamic_cast<const EventTimingCodesFrame*>(&frame))
        return MovedEvents(*events, speed);
    if (const auto* chapter = dynamic_cast<const ChapterFrame*>(&frame))
        return MovedChapter(*chapter, speed);
    if (const auto* table = dynamic_cast<const TableOfContentsFrame*>(&frame))
        return CopiedTable(*table);
    return nullptr;
}
