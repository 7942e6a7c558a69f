/*
 * Describes a data file at run time as queues of field, key and memo rows, turns them into an
 * RtFile and copies records between that file and others. BuildFile converts the rows into rdynf_,
 * and ReadStructure fills the rows from an existing RtFile and then builds. STRUCTCREATED records
 * that the build has happened and changes how the setters and copy methods behave. CloneFile
 * copies records into the dynamic file and FillTo copies them out of it; SaveToFile and
 * LoadFromFile wrap these two with a choice of driver, name and owner. Failures mostly come back
 * as codes, but copying a file onto itself throws.
 */
#include "entry/dynamic_file.h"

#include <algorithm>
#include <cctype>

#include "platform/os/os.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/text.h"
#include "platform/ui/ui.h"

namespace kel::entry {
namespace {

std::string clip(std::string_view s) { return std::string(kel::rt::clipText(s)); }
std::string cut(std::string_view s, std::size_t n) { return std::string(kel::rt::utf8Cut(s, n)); }
bool isNumberText(std::string_view s) {
    std::string c = clip(s);
    // The unsigned char parameter matters: isdigit is undefined for negative values, which bytes
    // above 127 can be. "12 " counts as a number, "-1" and blank text do not.
    return !c.empty() && std::all_of(c.begin(), c.end(), [](unsigned char ch) { return std::isdigit(ch); });
}

void message(std::string caption, std::string text) {
    kel::ui::Message m;
    m.id = "dynfile.error";
    m.caption = std::move(caption);
    m.text = std::move(text);
    kel::ui::current().message(m);
}

// The runtime's stop prompt: the user ends the program or goes on.
void stopPrompt(const std::string& text) {
    kel::ui::Message m;
    m.id = "runtime.stop";
    m.caption = "Stop";
    m.text = text;
    m.icon = kel::ui::Hand;
    m.buttonTexts = "&End program|&Go on";
    m.defaultButton = 2;
    // Button 1 is End program. After any other answer this returns, and the caller carries on with
    // its own error handling.
    if (kel::ui::current().message(m) == 1) kel::rt::Halt(1, text);
}

// Key-field rows are kept in the order of RANK; equal ranks keep their order of arrival.
void insertByRank(std::vector<DynKeyFieldRow>& q, const DynKeyFieldRow& row) {
    // upper_bound finds the place behind equal ranks: a new rank 2 put into 1, 2, 2, 3 lands just
    // before the 3.
    auto at = std::upper_bound(q.begin(), q.end(), row, [](const DynKeyFieldRow& a, const DynKeyFieldRow& b) { return a.RANK < b.RANK; });
    q.insert(at, row);
}

DynFieldRow fieldRowOf(const RtField& f, LONG number) {
    DynFieldRow r;
    r.LABEL = cut(f.label, 255);
    r.NAME = cut(f.name, 255);
    r.TYPE = cut(f.type, 50);
    // Places are kept for any type containing DECIMAL, a field count only for exactly GROUP; other
    // types get 0 whatever the source held.
    r.PLACES = kel::rt::upperAscii(kel::rt::clipText(f.type)).find("DECIMAL") != std::string::npos ? f.places : 0;
    r.FIELDS = kel::rt::upperAscii(kel::rt::clipText(f.type)) == "GROUP" ? f.fields : 0;
    r.SIZE = f.size;
    r.DIM = f.dim;
    r.OVER = f.over;
    r.PICTURE = cut(f.picture, 50);
    r.FIELDNBR = number;
    return r;
}

}  // namespace

DynamicFileClass::DynamicFileClass() : rdynf_(std::make_unique<RtFile>()) {}

DynamicFileClass::~DynamicFileClass() {
    if (rdynf_) rdynf_->close();
}

// The order of calls does not fix the order of fields; BuildFile sorts by FIELDNBR.
void DynamicFileClass::AddField(const DynFieldRow& row) { FIELDQ.push_back(row); }

// The key must already be in KEYQ. The field is given by number or by label, and an unknown key or
// field is ignored without a message. Text made only of digits is taken as a FIELDNBR, so such a
// label cannot be reached by name.
void DynamicFileClass::AddKeyField(std::string_view keyLabel, std::string_view field, BYTE ascending, BYTE rank) {
    auto key = std::find_if(KEYQ.begin(), KEYQ.end(), [&](const DynKeyRow& k) { return clip(k.LABEL) == clip(keyLabel); });
    if (key == KEYQ.end()) return;
    const DynFieldRow* row = nullptr;
    if (isNumberText(field)) {
        const LONG n = std::stol(clip(field));
        for (const auto& r : FIELDQ)
            if (r.FIELDNBR == n) {
                row = &r;
                break;
            }
    } else {
        for (const auto& r : FIELDQ)
            if (clip(r.LABEL) == clip(field)) {
                row = &r;
                break;
            }
    }
    if (row == nullptr) return;
    insertByRank(key->FIELDQ, {row->LABEL, row->FIELDNBR, ascending, rank});
}

void DynamicFileClass::AddKey(const DynKeyGroup& key) {
    DynKeyRow row;
    // Only the group part is copied, so the new row starts without components; AddKeyField
    // supplies them.
    static_cast<DynKeyGroup&>(row) = key;
    KEYQ.push_back(std::move(row));
}

void DynamicFileClass::AddMemo(const DynMemoRow& memo) { MEMOQ.push_back(memo); }

// Answers 75 without a driver, 2 without an owner, or the statement's own code when it fails; 0
// means the field rows now describe the result.
LONG DynamicFileClass::CreateFromSQL(std::string_view sql) {
    if (clip(sDriver_).empty() && SFILEDRIVER == nullptr) return 75;
    if (!hasOwner_) return 2;
    if (!rdynf_) rdynf_ = std::make_unique<RtFile>();
    RtFile& f = *rdynf_;
    f.driver = SFILEDRIVER ? SFILEDRIVER->driver : clip(sDriver_);
    f.owner = clip(sOwner_);
    f.driverOptions = clip(SDRIVERSTRING);
    if (int rc = f.sql(clip(sql))) {
        // A driver the statement cannot run on is the answer as well as a failing statement.
        return rc;
    }
    // Old rows go only after the statement succeeded, so a failure leaves them untouched. The new
    // rows are numbered from 1.
    FreeQueues();
    for (std::size_t i = 0; i < f.fields.size(); ++i) FIELDQ.push_back(fieldRowOf(f.fields[i], static_cast<LONG>(i + 1)));
    // CopyStructureFrom looks at this flag and reads such a source without calling setStart.
    CREATEDFROMSQL = 1;
    return 0;
}

void DynamicFileClass::SetKeyFields(RtKey& key, const std::vector<DynKeyFieldRow>& keyFields) {
    // Once the structure is built this does nothing; BuildFile itself calls applyKeyFields to get
    // past this check.
    if (STRUCTCREATED) return;
    applyKeyFields(key, keyFields);
}

void DynamicFileClass::applyKeyFields(RtKey& key, const std::vector<DynKeyFieldRow>& keyFields) {
    for (const auto& kf : keyFields) {
        // Ranks count from 1, and rank 0 shares the first place with rank 1. Rank 3 on an empty
        // key makes three components, the first two default ones until their ranks arrive; a
        // repeated rank overwrites.
        std::size_t at = kf.RANK > 0 ? kf.RANK - 1u : 0u;
        if (key.components.size() <= at) key.components.resize(at + 1);
        key.components[at] = {kf.FIELDNBR, kf.ASCENDING};
    }
}

// Starts over with a fresh RtFile each time, so settings made directly on the old one are lost and
// only the rows and members count.
void DynamicFileClass::BuildFile() {
    if (rdynf_) rdynf_->close();
    rdynf_ = std::make_unique<RtFile>();
    RtFile& f = *rdynf_;
    bool memory;
    if (SFILEDRIVER == nullptr) {
        f.driver = clip(sDriver_);
        memory = kel::rt::upperAscii(kel::rt::clipText(f.driver)) == "MEMORY";
    } else {
        f.driver = SFILEDRIVER->driver;
        memory = clip(SFILEDRIVER->driver) == "MEMORY";
    }
    // A memory file gets the create flag whatever BCREATE says.
    f.create = memory ? 1 : BCREATE;
    f.reclaim = BRECLAIM;
    f.oem = BOEM;
    f.locale = ULOCALE;
    f.codepage = UCODEPAGE;
    f.owner = hasOwner_ ? clip(sOwner_) : std::string();
    // Encryption is passed on only together with an owner.
    f.encrypt = hasOwner_ ? BENCRYPT : 0;
    f.driverOptions = clip(SDRIVERSTRING);
    if (!clip(sName_).empty()) f.name = clip(sName_);
    f.prefix = SPREFIX;

    // Field numbers may have gaps or repeats; the stable sort keeps ties in order of arrival. Rows
    // numbered 10, 20, 30 become 1, 2, 3, and a key component naming 20 then names 2.
    std::stable_sort(FIELDQ.begin(), FIELDQ.end(), [](const DynFieldRow& a, const DynFieldRow& b) { return a.FIELDNBR < b.FIELDNBR; });
    // Key components name fields by number: they follow the renumbering.
    std::vector<std::pair<LONG, LONG>> renumbered;
    for (std::size_t i = 0; i < FIELDQ.size(); ++i) {
        DynFieldRow& r = FIELDQ[i];
        RtField fd;
        fd.label = clip(r.LABEL);
        if (!clip(r.NAME).empty()) fd.name = r.NAME;
        fd.type = clip(r.TYPE);
        fd.size = r.SIZE;
        if (kel::rt::upperAscii(kel::rt::clipText(r.TYPE)).find("DECIMAL") != std::string::npos) fd.places = r.PLACES;
        if (kel::rt::upperAscii(kel::rt::clipText(r.TYPE)) == "GROUP") fd.fields = r.FIELDS;
        fd.dim = r.DIM;
        fd.over = r.OVER;
        if (!clip(r.PICTURE).empty()) fd.picture = r.PICTURE;
        f.fields.push_back(fd);
        renumbered.emplace_back(r.FIELDNBR, static_cast<LONG>(i + 1));
        r.FIELDNBR = static_cast<LONG>(i + 1);
    }
    std::stable_sort(KEYQ.begin(), KEYQ.end(), [](const DynKeyRow& a, const DynKeyRow& b) { return a.KEYNBR < b.KEYNBR; });
    for (DynKeyRow& k : KEYQ) {
        for (auto& kf : k.FIELDQ)
            for (auto [from, to] : renumbered)
                if (kf.FIELDNBR == from) {
                    kf.FIELDNBR = to;
                    // Stops after one replacement. With fields numbered 0 and 1, component 0
                    // becomes 1, and going on would match the next pair and turn it into 2.
                    break;
                }
        RtKey key;
        // Only K makes a key; any other type text makes an index.
        key.type = kel::rt::upperAscii(kel::rt::clipText(k.TYPE)) == "K" ? "KEY" : "INDEX";
        key.label = clip(k.LABEL);
        key.name = clip(k.NAME);
        key.nocase = k.NOCASE;
        key.opt = k.OPT;
        key.primary = k.PRIMARY;
        key.dup = k.DUP;
        // A rebuild (STRUCTCREATED already 1) takes the components from the rows too.
        applyKeyFields(key, k.FIELDQ);
        f.keys.push_back(key);
    }
    for (const DynMemoRow& m : MEMOQ) {
        RtMemo memo;
        memo.label = clip(m.LABEL);
        memo.type = kel::rt::upperAscii(kel::rt::clipText(m.TYPE)) == "M" ? "MEMO" : "BLOB";
        memo.binary = m.BINARY;
        if (memo.type == "MEMO") memo.size = m.SIZE;
        f.memos.push_back(memo);
    }
    // From here on SetDriver, SetName and SetOwner also write into rdynf_.
    STRUCTCREATED = 1;
}

void DynamicFileClass::ReadStructure(RtFile& source) {
    FreeQueues();
    // Cleared before the setters run, so they only store the values and do not alter the RtFile of
    // the previous structure.
    STRUCTCREATED = 0;
    SetDriver(source.driver);
    BCREATE = source.create;
    BRECLAIM = source.reclaim;
    BENCRYPT = source.encrypt;
    BOEM = source.oem;
    ULOCALE = source.locale;
    UCODEPAGE = source.codepage;
    // A blank owner or name in the source leaves the one set earlier in place.
    if (!clip(source.owner).empty()) SetOwner(source.owner);
    if (!clip(source.name).empty()) SetName(source.name);
    for (std::size_t i = 0; i < source.fields.size(); ++i) FIELDQ.push_back(fieldRowOf(source.fields[i], static_cast<LONG>(i + 1)));
    for (const RtMemo& m : source.memos) {
        DynMemoRow r;
        r.TYPE = m.type.substr(0, 1);
        if (kel::rt::upperAscii(kel::rt::clipText(r.TYPE)) == "M") r.SIZE = m.size;
        r.LABEL = m.label;
        r.NAME = m.name;
        r.BINARY = m.binary;
        MEMOQ.push_back(r);
    }
    for (std::size_t i = 0; i < source.keys.size(); ++i) {
        const RtKey& k = source.keys[i];
        DynKeyGroup g;
        // The first letter is the form the rows use: KEY becomes K and INDEX becomes I, which
        // BuildFile turns back into the full word.
        g.TYPE = k.type.substr(0, 1);
        g.LABEL = k.label;
        g.NAME = k.name;
        g.NOCASE = k.nocase;
        g.OPT = k.opt;
        g.PRIMARY = k.primary;
        g.DUP = k.dup;
        g.KEYNBR = static_cast<LONG>(i + 1);
        // The key row has to exist before its components, since AddKeyField looks it up by label.
        // A first component on field 4 is passed as "4" with rank 1.
        AddKey(g);
        for (std::size_t r = 0; r < k.components.size(); ++r)
            AddKeyField(k.label, std::to_string(k.components[r].field), k.components[r].ascending, static_cast<BYTE>(r + 1));
    }
    BuildFile();
}

void DynamicFileClass::refuseSelfCopy(const RtFile& other, const char* operation) {
    // Callers check this before they create or empty the receiving file, while the records still
    // exist.
    if (rdynf_ && rdynf_->sameStorageAs(other))
        throw DynamicFileError(std::string(operation) + ": the file " + clip(other.name) + " (driver " + clip(other.driver) +
                               ") would be copied onto itself, which empties it; give another name, driver or owner");
}

// Adds the other object's rows to those already here instead of replacing them, then builds and
// creates the file and copies the records.
LONG DynamicFileClass::CopyStructureFrom(DynamicFileClass& other) {
    for (const auto& r : other.FIELDQ) FIELDQ.push_back(r);
    for (const auto& k : other.KEYQ) {
        DynKeyRow copy = k;
        copy.FIELDQ.clear();
        // Inserting one by one puts the components in rank order even if the other queue was not.
        for (const auto& kf : k.FIELDQ) insertByRank(copy.FIELDQ, kf);
        KEYQ.push_back(std::move(copy));
    }
    for (const auto& m : other.MEMOQ) MEMOQ.push_back(m);
    BuildFile();
    FixFormat();
    RtFile& f = *rdynf_;
    if (other.rdynf_) refuseSelfCopy(*other.rdynf_, "CopyStructureFrom");
    if (int rc = f.createFile()) return rc;
    if (int rc = f.open(0x22)) return rc;
    if (!other.rdynf_) return 0;
    RtFile& src = *other.rdynf_;
    if (other.CREATEDFROMSQL != 1) src.setStart();
    while (src.next() == 0) {
        for (const auto& row : other.FIELDQ) {
            // Fields are paired by label, so one that the source file lacks is skipped.
            int at = src.findField(row.LABEL);
            if (at >= 0) SetField(row.LABEL, src.getField(static_cast<std::size_t>(at)));
        }
        if (int rc = f.add()) return rc;
    }
    return 0;
}

LONG DynamicFileClass::CloneFile(RtFile& source, BYTE copyRaw) {
    // A structure that is already built is kept, even if it differs from the source's.
    if (!STRUCTCREATED) ReadStructure(source);
    FixFormat();
    RtFile& f = *rdynf_;
    refuseSelfCopy(source, "CloneFile");
    int rc = f.isOpen() ? 0 : f.open(0x22);
    if (rc == RtError::FileNotFound) {
        // If creating fails, rc still holds FileNotFound and is returned below.
        if (f.createFile() == 0) rc = f.open(0x22);
    }
    if (rc) return rc;
    if (int e = f.emptyFile()) return e;
    // Remembers who opened the source, so that a file the caller had open stays open.
    const bool opened = !source.isOpen();
    if (opened) source.open(0x22);
    LONG answer = 0;
    if (source.isOpen() && source.setStart() == 0) {
        while (source.next() == 0) {
            // Memos pair up by position, as far as the shorter list goes, and are set before add
            // writes the record.
            for (std::size_t m = 0; m < source.memo().size() && m < f.memo().size(); ++m) f.memo()[m] = source.memo()[m];
            if (copyRaw) {
                f.setRawRecord(source.rawRecord());
            } else {
                for (std::size_t i = 0; i < source.fields.size(); ++i) SetField(source.fields[i].label, source.getField(i));
            }
            if (int e = f.add()) {
                // Leaves the loop instead of returning, so the source is still closed when it was
                // opened here.
                answer = e;
                break;
            }
        }
    }
    if (opened) source.close();
    return answer;
}

// Replaces the target's records with those of the dynamic file. Without a built structure it
// answers 0 and touches nothing.
LONG DynamicFileClass::FillTo(RtFile& target, BYTE copyRaw) {
    if (!STRUCTCREATED) return 0;
    FixFormat();
    RtFile& f = *rdynf_;
    refuseSelfCopy(target, "FillTo");
    int rc = f.isOpen() ? 0 : f.open(0x22);
    if (rc == RtError::FileNotFound) {
        if (int c = f.createFile()) {
            // If the user goes on, the open below is still tried and its code decides the result.
            stopPrompt("Error Creating " + std::to_string(c) + " " + f.lastErrorText() + " " + clip(f.name));
        }
        rc = f.open(0x22);
    }
    if (rc) {
        stopPrompt("FillTo : Error Opening " + std::to_string(rc) + " " + f.lastErrorText() + " " + std::to_string(f.lastError()) +
                   " " + f.lastErrorText());
        return rc;
    }
    int trc = target.open(0x12);
    if (trc == RtError::FileNotFound) {
        int c = target.createFile();
        if (c) {
            stopPrompt("FillTo : Error Creating Source File|" + std::to_string(c) + " " + target.lastErrorText() + " " +
                       std::to_string(target.lastError()) + " " + target.lastErrorText());
            return c;
        }
        trc = target.open(0x12);
    }
    if (trc) return trc;
    if (int e = target.emptyFile()) {
        target.close();
        return e;
    }
    target.setStream(true);
    f.clearRecord();
    LONG answer = 0;
    f.setStart();
    for (;;) {
        int r = f.next();
        // NoRecord is the normal end; any other code stops the copy and becomes the answer.
        if (r == RtError::NoRecord) break;
        if (r) {
            answer = r;
            break;
        }
        for (std::size_t m = 0; m < target.memo().size() && m < f.memo().size(); ++m) target.memo()[m] = f.memo()[m];
        if (copyRaw) {
            target.setRawRecord(f.rawRecord());
        } else {
            // Without raw copying, fields pair by position up to the shorter list. The text starts
            // empty on each round, so a field that is not found cannot pass on the previous value.
            for (std::size_t k = 0; k < target.fields.size() && k < f.fields.size(); ++k) {
                std::string v;
                GetField(f.fields[k].label, v);
                target.setField(k, v);
            }
        }
        if (int a = target.append()) {
            stopPrompt("Error Appending " + std::to_string(a) + " " + target.lastErrorText());
            answer = a;
            break;
        }
    }
    // Keys are built once, after a complete copy, and not at all when the target has no records.
    if (answer == 0 && target.records() > 0) {
        if (int b = target.buildKeys()) {
            stopPrompt("Error Building " + clip(target.name) + " : " + std::to_string(b) + " " + target.lastErrorText());
            answer = b;
        }
    }
    int w = target.flush();
    target.close();
    // Flush and close also run after a failed copy, and the earlier error wins over the flush
    // code.
    if (answer == 0 && w) answer = w;
    return answer;
}

LONG DynamicFileClass::Open() {
    if (!STRUCTCREATED) return 0;
    FixFormat();
    int rc = rdynf_->open(0x22);
    if (rc) {
        stopPrompt("Error Opening " + std::to_string(rc) + " " + rdynf_->lastErrorText());
        return rc;
    }
    return 0;
}

void DynamicFileClass::GetField(std::string_view name, std::string& value) {
    int at = FindField(name);
    // An unknown field leaves the caller's value unchanged.
    if (at >= 0) value = rdynf_->getField(static_cast<std::size_t>(at));
}

void DynamicFileClass::GetField(std::string_view name, LONG& value) {
    int at = FindField(name);
    // The leading 0 lets an empty field read as 0 where stoll would throw. "42" becomes "042",
    // still 42 in base ten, and "12.50" gives 12.
    if (at >= 0) value = static_cast<LONG>(std::stoll("0" + rdynf_->getField(static_cast<std::size_t>(at))));
}

void DynamicFileClass::LoadFromFile(RtFile& f, BYTE useFileName, BYTE useFileOwner, std::string_view driver,
                                    std::string_view name, std::string_view owner) {
    const bool wasOpen = f.isOpen();
    // The mode is taken before the close so the file can be reopened the same way at the end.
    const int mode = f.openMode();
    if (wasOpen) f.close();
    ReadStructure(f);
    // Has to follow ReadStructure, which sets the driver of f itself. The structure comes from f,
    // while driver, name and owner point at the storage the records are read from.
    SetDriver(driver);
    if (useFileName == 0 && !clip(name).empty()) SetName(name);
    else SetName(f.name);
    if (useFileOwner == 0 && !clip(owner).empty()) SetOwner(owner);
    FillTo(f, 1);
    CloseFile();
    if (wasOpen) f.open(mode);
}

void DynamicFileClass::SaveToFile(RtFile& f, BYTE useFileName, BYTE useFileOwner, std::string_view driver,
                                  std::string_view name, std::string_view owner) {
    // Opened here when needed, so CloneFile finds the file open and leaves the closing to this
    // method.
    const bool opened = !f.isOpen();
    if (opened) f.open(0x22);
    ReadStructure(f);
    SetDriver(driver);
    if (useFileName == 0 && !clip(name).empty()) SetName(name);
    else SetName(f.name);
    if (useFileOwner == 0 && !clip(owner).empty()) SetOwner(owner);
    CloneFile(f, 1);
    CloseFile();
    if (opened) f.close();
}

void DynamicFileClass::CacheInMemory(RtFile& f, BYTE useFileDriver, std::string_view driver, std::string_view name,
                                     std::string_view owner) {
    if (clip(f.driver) == "MEMORY") return;
    // The original driver is saved before f.driver is overwritten below, because the records still
    // have to be read through it. A given driver counts only if useFileDriver is 0 and the text is
    // not blank.
    const std::string source = (useFileDriver == 0 && !clip(driver).empty()) ? clip(driver) : clip(f.driver);
    if (f.isOpen()) f.close();
    f.driver = "MEMORY";
    DebugTrace("Caching " + clip(f.name));
    // With both flags 0, a given name and owner are used, and blank ones fall back to those of f.
    LoadFromFile(f, 0, 0, source, name, owner);
}

void DynamicFileClass::FreeQueues() {
    FIELDQ.clear();
    MEMOQ.clear();
    for (auto& k : KEYQ) k.FIELDQ.clear();
    KEYQ.clear();
}

void DynamicFileClass::SetDriver(std::string_view driver) {
    sDriver_ = clip(driver);
    if (STRUCTCREATED && rdynf_) rdynf_->driver = sDriver_;
}
void DynamicFileClass::SetName(std::string_view name) {
    sName_ = clip(name);
    if (STRUCTCREATED && rdynf_) rdynf_->name = sName_;
}
void DynamicFileClass::SetOwner(std::string_view owner) {
    sOwner_ = clip(owner);
    // A blank owner counts as none: CreateFromSQL then answers 2 and BuildFile leaves encryption
    // off.
    hasOwner_ = !sOwner_.empty();
    if (STRUCTCREATED && rdynf_) rdynf_->owner = sOwner_;
}

void DynamicFileClass::CloseFile() {
    if (!rdynf_) return;
    rdynf_->close();
    // Releasing the format makes the next FixFormat fix it again; the built structure stays.
    rdynf_->releaseFormat();
}

LONG DynamicFileClass::FixFormat() {
    if (!STRUCTCREATED) BuildFile();
    if (!rdynf_) BuildFile();
    // A format that is already fixed is left alone, so methods can call this before each use.
    int rc = rdynf_->formatFixed() ? 0 : rdynf_->fixFormat();
    if (rc) message("FixFormat - FIXFORMAT", "FileError() = " + rdynf_->lastErrorText() + "|FileERRORCODE() = " + std::to_string(rc));
    return rc;
}

int DynamicFileClass::FindField(std::string_view name) { return rdynf_ ? rdynf_->findField(name) : -1; }

void DynamicFileClass::SetField(std::string_view name, std::string_view value) {
    int at = FindField(name);
    if (at >= 0) rdynf_->setField(static_cast<std::size_t>(at), value);
}

void DynamicFileClass::DebugTrace(std::string_view text) { kel::os::debugOutput(kel::rt::utf8Cut(text, 254)); }

std::string DynamicFileClass::GetDeclaration() {
    std::string t;
    auto piece = [&t](std::string_view s) {
        // Trailing blanks are trimmed before each addition, so padding survives only if the text
        // after it comes in the same piece; that is why column(...) is joined to its keyword
        // first.
        t.resize(kel::rt::clipText(t).size());
        t += s;
    };
    auto column = [](std::string_view label) {
        std::string c(label.substr(0, std::min<std::size_t>(label.size(), 25)));
        c.resize(std::max<std::size_t>(c.size(), 25), ' ');
        return c;
    };
    const std::string eol = "\r\n";

    piece(std::string(25, ' ') + "FILE");
    piece(",DRIVER('");
    piece(clip(sDriver_));
    if (!clip(SDRIVERSTRING).empty()) {
        piece("'");
        piece(", '");
        piece(clip(SDRIVERSTRING));
    }
    piece("')");
    piece(",PRE(");
    piece(clip(SPREFIX));
    piece(")");
    if (BCREATE) piece(",CREATE");
    if (BRECLAIM) piece(",RECLAIM");
    if (BENCRYPT) piece(",ENCRYPT");
    if (BOEM) piece(",OEM");
    // Either half may be missing but the comma stays: a locale of 5 alone gives ",LOCALE(5,)".
    if (ULOCALE != 0 || UCODEPAGE != 0) {
        piece(",LOCALE(");
        if (ULOCALE != 0) piece(std::to_string(ULOCALE));
        piece(",");
        if (UCODEPAGE != 0) piece(std::to_string(UCODEPAGE));
        piece(")");
    }
    if (!clip(sName_).empty()) piece(",NAME('" + clip(sName_) + "')");
    if (!clip(sOwner_).empty()) piece(",OWNER('" + clip(sOwner_) + "')");
    piece(eol);

    for (const DynKeyRow& k : KEYQ) {
        piece(column(k.LABEL) + (k.TYPE == "K" ? "KEY(" : "INDEX("));
        for (std::size_t i = 0; i < k.FIELDQ.size(); ++i) {
            if (i) piece(",");
            // Each component carries its direction, as in KEY(+Name,-Day).
            piece(k.FIELDQ[i].ASCENDING ? "+" : "-");
            piece(clip(k.FIELDQ[i].FIELDLABEL));
        }
        piece(")");
        if (k.DUP) piece(",DUP");
        if (k.NOCASE) piece(",NOCASE");
        if (k.OPT) piece(",OPT");
        if (k.PRIMARY) piece(",PRIMARY");
        if (!clip(k.NAME).empty()) piece(",NAME(" + clip(k.NAME) + ")");
        piece(eol);
    }
    for (const DynMemoRow& m : MEMOQ) {
        if (m.TYPE == "M") {
            piece(column(m.LABEL) + "MEMO(");
            piece(std::to_string(m.SIZE));
            piece(")");
        } else {
            piece(column(m.LABEL) + "BLOB");
        }
        if (m.BINARY) piece(" ,BINARY");
        if (!clip(m.NAME).empty()) piece(" ,NAME(" + clip(m.NAME) + ")");
        piece(eol);
    }
    piece(column("Record") + "RECORD,PRE()");
    piece(eol);
    for (const DynFieldRow& r : FIELDQ) {
        piece(column(r.LABEL) + clip(r.TYPE));
        const std::string type = clip(r.TYPE);
        if (type.find("DECIMAL") != std::string::npos || type.find("STRING") != std::string::npos) {
            piece("(");
            // A picture takes the place of the size. A DECIMAL of size 7 with 2 places gives
            // "(7,2)".
            piece(clip(r.PICTURE).empty() ? std::to_string(r.SIZE) : clip(r.PICTURE));
            if (r.PLACES != 0) {
                piece(",");
                piece(std::to_string(r.PLACES));
            }
            piece(")");
        }
        if (!clip(r.NAME).empty()) piece(",NAME(" + clip(r.NAME) + ")");
        if (r.OVER != 0) {
            // The field this one lies over: the row numbered OVER.
            std::string over;
            for (const DynFieldRow& o : FIELDQ)
                if (o.FIELDNBR == r.OVER) {
                    over = clip(o.LABEL);
                    break;
                }
            piece(",OVER(" + over + ")");
        }
        if (r.DIM != 0) piece(",DIM(" + std::to_string(r.DIM) + ")");
        piece(eol);
    }
    piece("    END");
    piece(eol);
    // The answer always has 4096 bytes: shorter text is padded with blanks and longer text is cut.
    t.resize(4096, ' ');
    return t;
}

}  // namespace kel::entry
