#pragma once
// The file managers (Access:<table>) of this thread, and the start-up order in which they receive
// the error object.
//
// - Access(table) answers this thread's file manager of the table (by name or record prefix,
//   any letter case), made on first use; DictError when the table is not in the dictionary.
// - SetErrors(name, errors) gives one manager its error object by name. It needs no database:
//   the object is remembered for the name and handed to the manager when it is made (start-up
//   runs before a database is connected).
// - SetErrorsInOrder(errors) does that for the 95 managers of FileManagerOrder(), first to last,
//   on the calling thread (file managers are per-thread: other threads keep theirs).
// - ErrorsOf(name) answers the error object a manager of this thread has (nullptr: none).
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kel::dict {

class FileManager;
class ErrorClass;

const std::array<std::string_view, 95>& FileManagerOrder();
FileManager& Access(std::string_view table);
void SetErrors(std::string_view name, ErrorClass* errors);
void SetErrorsInOrder(ErrorClass* errors);
ErrorClass* ErrorsOf(std::string_view name);
// The names SetErrors reached on this thread, in call order (for the start-up checks and tests).
const std::vector<std::string>& SetErrorsLog();
// Forgets this thread's managers and remembered error objects (KELDCT::KILL, tests).
void ResetManagers();

}  // namespace kel::dict
