// The files --tag-bpm works on: each file named, and with -r every file in each folder named and
// below (symbolic links to folders not followed), in name order. A folder without -r stays in
// the list, for its error to name it; what a folder's files are is the tagging's to find out.
#pragma once

#include <string>
#include <vector>

struct TaggedFile {
    std::string path;
    bool found = false;   // in a folder walked, not named: skipped quietly where it is no audio
    bool folder = false;  // named, but a folder, and -r not given
};

std::vector<TaggedFile> TaggedFiles(const std::vector<std::string>& operands, bool recursive);

// Whether the name says audio: a file so named that cannot be read is reported even when found
// in a folder; another is skipped quietly.
bool AudioName(const std::string& path);
