#pragma once
// KELDCT:INIT and KELDCT:KILL: start-up and shut-down of the dictionary library.
//
// INIT(errors, settings), either may be null, acts once until KILL and answers whether this call
// did the start-up:
//   - the error object, when given, is the one the library reports through (Errors());
//   - with a settings object: GLO:SystemINI := its file's path, and the settings of globals.h
//     are read from it (LoadSettings); a setting that does not read is a kel::Error and the
//     library stays not started;
//   - when a connection text is then set, the system record is read (LoadSystemRecord).
// KILL: empties the working tag sets, forgets this thread's managers and files, and puts the
// globals back to their starting values; answers whether this call did the shut-down.
#include "platform/dict/errorclass.h"

namespace kel::dict::KELDCT {

bool INIT(ErrorClass* errors, IniClass* settings);
bool KILL();
bool Started();
// The error object given to INIT, or the library's own one.
ErrorClass& Errors();

}  // namespace kel::dict::KELDCT
