/*
 * Keeps the last error and the running procedure name separately for each thread, and wraps an INI
 * file as a settings object. ErrorClass stores neither of the two itself: its calls go through
 * ThisThread(), so threads sharing one object do not overwrite each other's values.
 */
#include "platform/dict/errorclass.h"

namespace kel::dict {

ErrorStatusClass& ErrorStatusClass::ThisThread() {
    thread_local ErrorStatusClass status;
    return status;
}

void ErrorStatusClass::SetError(int code, std::string_view text, std::string_view fileName) {
    ErrorCode = code;
    ErrorText = std::string(text);
    FileName = std::string(fileName);
}

// ProcedureName stays, because it tells what the thread runs and is not part of the last error.
void ErrorStatusClass::Clear() {
    ErrorCode = 0;
    ErrorText.clear();
    FileName.clear();
}

void ErrorClass::SetProcedureName(std::string_view name) { ErrorStatusClass::ThisThread().ProcedureName = std::string(name); }

std::string ErrorClass::GetProcedureName() const { return ErrorStatusClass::ThisThread().ProcedureName; }

void ErrorClass::SetError(int code, std::string_view text, std::string_view fileName) {
    ErrorStatusClass::ThisThread().SetError(code, text, fileName);
}

void IniClass::Init(const std::filesystem::path& path) { ini_ = kel::rt::IniFile::load(path); }

void IniClass::InitText(std::string_view text, const std::string& name) { ini_ = kel::rt::IniFile::fromText(text, name); }

std::string IniClass::Fetch(std::string_view section, std::string_view key, std::string_view fallback) const {
    return ini_.get(section, key, fallback);
}

void IniClass::Update(std::string_view section, std::string_view key, std::string_view value) {
    // The value is put before the save, so when save() throws, ini_ has already been given it.
    ini_.put(section, key, value);
    ini_.save();
}

}  // namespace kel::dict
