// Chapter times in Vorbis comments at 1.25 times the speed; what cannot be moved is left out.
#include <gtest/gtest.h>

#include "tags/VorbisChapters.h"

namespace {

TEST(VorbisChapters, MoveStartsKeepNamesAndLeaveOutWhatCannotBeMoved) {
    TagLib::PropertyMap texts;
    texts.insert("TITLE", TagLib::StringList("Lied"));
    texts.insert("CHAPTER001", TagLib::StringList("00:00:00.000"));
    texts.insert("CHAPTER001NAME", TagLib::StringList("Anfang"));
    // The decimals are a fraction, so .5 is 500 milliseconds: 3600 + 120 + 30.5 seconds.
    texts.insert("CHAPTER002", TagLib::StringList("01:02:30.5"));
    texts.insert("CHAPTER003", TagLib::StringList("bald"));
    texts.insert("CHAPTER004", TagLib::StringList("00:61:00.000"));
    texts.insert("CHAPTER005", TagLib::StringList("00:01:00."));
    // One digit for the hour and no decimals are accepted on input; the result is written out in
    // full, with two digits and three decimals.
    texts.insert("CHAPTER006", TagLib::StringList("2:00:05"));
    // The key starts like a chapter's but has no number. Its value reads as a time on purpose: if
    // it were moved, it would come out as 09:36:00.
    texts.insert("CHAPTERS", TagLib::StringList("12:00:00"));
    // The times sit inside the sheet's text and would be wrong at the new speed, so the whole
    // entry has to go.
    texts.insert("CUESHEET", TagLib::StringList("TRACK 01 AUDIO\nINDEX 01 00:00:00"));

    const TagLib::PropertyMap moved = WithMovedChapters(texts, 1.25);

    EXPECT_EQ(moved["TITLE"], TagLib::StringList("Lied"));
    EXPECT_EQ(moved["CHAPTER001"], TagLib::StringList("00:00:00.000"));
    EXPECT_EQ(moved["CHAPTER001NAME"], TagLib::StringList("Anfang"));
    EXPECT_EQ(moved["CHAPTER002"], TagLib::StringList("00:50:00.400"));  // 3750.5 s / 1.25
    EXPECT_FALSE(moved.contains("CHAPTER003"));
    EXPECT_FALSE(moved.contains("CHAPTER004"));  // 61 minutes
    EXPECT_FALSE(moved.contains("CHAPTER005"));  // a point without decimals
    EXPECT_EQ(moved["CHAPTER006"], TagLib::StringList("01:36:04.000"));  // 7205 s / 1.25
    EXPECT_EQ(moved["CHAPTERS"], TagLib::StringList("12:00:00"));  // not a chapter's start
    EXPECT_FALSE(moved.contains("CUESHEET"));
}

}  // namespace
