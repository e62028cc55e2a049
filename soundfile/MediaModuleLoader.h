// FFmpeg's module (media/MediaModule.h), loaded the first time a file needs it and never for
// what libsndfile reads and writes. It is found where TEMPOLOT_MEDIA_MODULE names it, else beside
// the module this code lives in (the window program's audio module), else from the program's own
// folder as installed.
#pragma once

// The address of the module's exported `name`; none where the module is missing.
void* MediaModuleSymbol(const char* name);
