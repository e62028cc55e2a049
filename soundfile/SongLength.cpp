/*
 * Opens the song through SoundFile, FFmpeg's fallback included, and returns the frame count and
 * rate found by the open, reading no samples itself.
 */
#include "soundfile/SongLength.h"

#include "platform/RecordFile.h"
#include "platform/Refused.h"
#include "soundfile/SoundFile.h"
#include "soundfile/SoundFileMessages.h"

SongLength ReadSongLength(const std::string& path) {
    const RecordFile file = RecordFile::OpenForReading(path);
    std::string why;
    const SoundFile song = SoundFile::OpenForReading(file.descriptor(), why);
    if (!song.IsOpen()) throw Refused(soundfile_messages::kNotAudio, why);
    return {song.info().frames, song.info().samplerate};
}
