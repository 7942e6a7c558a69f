#pragma once
// ErrorClass, ErrorStatusClass and IniClass: the error object the file managers and reports
// report through, the per-thread error status, and the settings object around the runtime's INI
// file.
//
// - ErrorStatusClass::ThisThread() is the calling thread's status: the procedure name the thread
//   runs and the last error the thread's file managers reported. Each thread has its own.
// - ErrorClass is one object shared by the threads; SetProcedureName and GetProcedureName act on
//   the calling thread's status, so two reports on two threads keep their own names.
// - IniClass reads and writes one settings file through kel::rt::IniFile; a file that is not an
//   INI text is the IniFile's error, never an empty settings object.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime/ini.h"

namespace kel::dict {

class ErrorStatusClass {
public:
    static ErrorStatusClass& ThisThread();

    std::string ProcedureName;
    int ErrorCode = 0;
    std::string ErrorText;
    std::string FileName;  // the file of the last error

    void SetError(int code, std::string_view text, std::string_view fileName = {});
    void Clear();
};

class ErrorClass {
public:
    // Binds the object to an error status (the loading thread's); optional.
    void Init(ErrorStatusClass* status = nullptr) { status_ = status; }
    void Kill() { status_ = nullptr; }
    // The procedure the calling thread runs, for the texts of the messages.
    void SetProcedureName(std::string_view name);
    std::string GetProcedureName() const;
    // Records an error of a file manager on the calling thread's status.
    void SetError(int code, std::string_view text, std::string_view fileName = {});
    ErrorStatusClass* InitStatus() const { return status_; }

private:
    ErrorStatusClass* status_ = nullptr;
};

class IniClass {
public:
    // Loads the settings file (a missing file reads as empty; a bad one throws IniError).
    void Init(const std::filesystem::path& path);
    // A settings object over INI text (tests, defaults).
    void InitText(std::string_view text, const std::string& name = "settings");
    // The value, or `fallback` when the section or key is absent.
    std::string Fetch(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
    // Sets the value and writes the file (atomically, by the IniFile); kel::Error when it has no path.
    void Update(std::string_view section, std::string_view key, std::string_view value);
    const std::filesystem::path& Path() const { return ini_.path(); }
    kel::rt::IniFile& File() { return ini_; }

private:
    kel::rt::IniFile ini_;
};

}  // namespace kel::dict
