#pragma once
// DynamicFileClass: one file whose structure is decided while the program runs. The structure is
// held in four queues (fields, keys with their components, memo and blob fields) and built into
// a run-time file of runtime_file.h; it can also be read from another file or from the columns of
// an SQL result. The copying operations move records between such a file and other files; the
// declaration text writes the structure in the runtime's declaration form.
//
// What a caller may rely on beyond the operations' own lines below:
// - A copy between a file and itself is refused: FillTo, CloneFile and CopyStructureFrom throw
//   DynamicFileError, before anything is emptied, when the dynamic file and the other file name
//   the same stored rows (the same driver on the same file on disk with the same owner, or one
//   object). So LoadFromFile/SaveToFile with f's own driver, name and owner throw instead of
//   emptying f. CacheInMemory is never such a copy: it reads f's file into f held in memory.
// - The stop prompts (prompt id "runtime.stop", buttons "&End program" and "&Go on") end the
//   program (kel::rt::Halted, level 1) or go on, as the user answers.
// - GetDeclaration answers exactly 4096 characters: the text, cut there, padded with blanks.
// An object is used by the thread that made it; nothing is locked.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entry/runtime_file.h"
#include "platform/runtime/error.h"

namespace kel::entry {

class DynamicFileError : public kel::Error {
public:
    using kel::Error::Error;
};

struct DynFieldRow {
    LONG FIELDNBR = 0;
    std::string LABEL, NAME, TYPE, PICTURE;  // STRING(255), (255), (50), (50)
    LONG OVER = 0, DIM = 0;
    ULONG SIZE = 0, PLACES = 0;
    LONG FIELDS = 0;
};
struct DynKeyFieldRow {
    std::string FIELDLABEL;
    LONG FIELDNBR = 0;
    BYTE ASCENDING = 1;
    BYTE RANK = 0;
};
// The key group AddKey takes: the key row's first eight fields.
struct DynKeyGroup {
    LONG KEYNBR = 0;
    std::string LABEL, NAME, TYPE;  // TYPE STRING(1): "K" a key, anything else an index
    BYTE DUP = 0, PRIMARY = 0, NOCASE = 0, OPT = 0;
};
struct DynKeyRow : DynKeyGroup {
    std::vector<DynKeyFieldRow> FIELDQ;  // owned by the row
};
struct DynMemoRow {
    LONG MEMONBR = 0;
    std::string LABEL, NAME, TYPE;  // TYPE "M" a memo, anything else a blob
    BYTE BINARY = 0;
    ULONG SIZE = 0;
};

class DynamicFileClass {
public:
    DynamicFileClass();
    virtual ~DynamicFileClass();
    DynamicFileClass(const DynamicFileClass&) = delete;
    DynamicFileClass& operator=(const DynamicFileClass&) = delete;

    // ---- the queues and fields, as the object's user sets them ----
    std::vector<DynFieldRow> FIELDQ;
    std::vector<DynKeyRow> KEYQ;
    std::vector<DynMemoRow> MEMOQ;
    std::vector<DynKeyFieldRow> KEYFIELDQ;  // made and released with the object; never filled
    BYTE CREATEDFROMSQL = 0;
    BYTE BCREATE = 0, BRECLAIM = 0, BENCRYPT = 0, BOEM = 0;
    LONG ULOCALE = -1, UCODEPAGE = -1;
    std::string SDRIVERSTRING, SPREFIX;
    RtFile* SFILEDRIVER = nullptr;  // not owned
    BYTE STRUCTCREATED = 0;
    const std::string& SNAME() const { return sName_; }
    const std::string& SDRIVER() const { return sDriver_; }
    const std::string& SOWNER() const { return sOwner_; }

    // ---- virtual operations, in slot order ----
    virtual void AddField(const DynFieldRow& row);
    virtual void AddKeyField(std::string_view keyLabel, std::string_view field, BYTE ascending, BYTE rank);
    virtual void AddKey(const DynKeyGroup& key);
    virtual void AddMemo(const DynMemoRow& memo);
    virtual LONG CreateFromSQL(std::string_view sql);
    virtual void SetKeyFields(RtKey& key, const std::vector<DynKeyFieldRow>& keyFields);
    virtual void BuildFile();
    virtual void ReadStructure(RtFile& source);
    virtual LONG CopyStructureFrom(DynamicFileClass& other);
    virtual LONG CloneFile(RtFile& source, BYTE copyRaw);
    virtual LONG FillTo(RtFile& target, BYTE copyRaw);
    virtual LONG Open();
    virtual void GetField(std::string_view name, std::string& value);
    virtual void LoadFromFile(RtFile& f, BYTE useFileName, BYTE useFileOwner, std::string_view driver,
                              std::string_view name, std::string_view owner);
    virtual void SaveToFile(RtFile& f, BYTE useFileName, BYTE useFileOwner, std::string_view driver,
                            std::string_view name, std::string_view owner);
    virtual void CacheInMemory(RtFile& f, BYTE useFileDriver, std::string_view driver, std::string_view name,
                               std::string_view owner);
    virtual void FreeQueues();
    virtual std::string GetDeclaration();

    // ---- other operations ----
    void SetDriver(std::string_view driver);
    void SetName(std::string_view name);
    void SetOwner(std::string_view owner);
    void CloseFile();
    LONG FixFormat();
    int FindField(std::string_view name);  // 0-based field of the record, -1 none
    void SetField(std::string_view name, std::string_view value);
    void GetField(std::string_view name, LONG& value);
    // The run-time file (null after a detach until the next BuildFile). DetachFile hands it over.
    RtFile* GetFile() { return rdynf_.get(); }
    std::unique_ptr<RtFile> DetachFile() { return std::move(rdynf_); }
    void DebugTrace(std::string_view text);

private:
    void applyKeyFields(RtKey& key, const std::vector<DynKeyFieldRow>& keyFields);
    void refuseSelfCopy(const RtFile& other, const char* operation);
    std::unique_ptr<RtFile> rdynf_;
    std::string sName_, sDriver_, sOwner_;
    bool hasOwner_ = false;
};

}  // namespace kel::entry
