#pragma once

#include "core/unrar_library.h"

namespace brisvane {

// The functions of the UnRAR module beside the program.
struct UnrarLibrary {
    RAROpenArchiveFunction openArchive;
    RARCloseArchiveFunction closeArchive;
    RARReadHeaderExFunction readHeaderEx;
    RARProcessFileFunction processFile;
    RARSetCallbackFunction setCallback;
};

// Null, after a message, when the module cannot be loaded; the next call tries again. It stays loaded until the
// plug-in is unloaded.
const UnrarLibrary* loadRarLibraries();

}  // namespace brisvane
