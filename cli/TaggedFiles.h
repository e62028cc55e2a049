// The files --tag-bpm works on: each file named, and with -r every file in each folder named and
// below (symbolic links to folders not followed), in name order. Each file comes once, however
// often it is named, directly, through symbolic links or by another of its names: what is one
// file is told by its device and inode. This program's hidden temporaries (".NAME.tempolot-
// XXXXXX", as ReplacementFile names them: left by a run that was killed, or being written by
// another run) are no songs: a folder's are left out. A temporary or a folder (without -r) named
// stays in the list, marked, for its error to name it; what a folder's other files are is the
// tagging's to find out (FolderNonAudio.h).
#pragma once

#include <string>
#include <vector>

struct TaggedFile {
    std::string path;
    bool found = false;      // in a folder walked, not named: skipped quietly where it is no audio
    bool folder = false;     // named, but a folder, and -r not given
    bool temporary = false;  // named, but one of this program's temporaries
};

std::vector<TaggedFile> TaggedFiles(const std::vector<std::string>& operands, bool recursive);
