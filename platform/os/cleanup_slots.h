#pragma once
// Inside kel_os: the table of paths that exit and the ending signals remove (scratch_folder.cpp).
// A path is entered before it exists: the caller reserves a slot holding the name pattern and
// lets mkdtemp/mkstemp fill in the name in the slot itself, so a signal that comes at any moment,
// to any thread, finds the new folder or file already listed.
#include <string>
#include <vector>

namespace kel::os::internal {

enum class SlotKind { Folder = 1, File = 2 };
// A slot holding `pattern` (with its NUL), listed as `kind`; -1 when the table is full or the
// pattern too long (the caller then makes the name in a buffer of its own, unlisted).
int reserveSlot(SlotKind kind, const std::string& pattern);
char* slotBuffer(int slot);
void releaseSlot(int slot);  // off the list (the name was not made, or its owner took it back)

// The buffer mkdtemp/mkstemp fill the name in: a reserved slot when one is free, else a buffer of
// its own (unlisted). slot() is -1 in the second case.
class ReservedName {
public:
    ReservedName(SlotKind kind, const std::string& pattern) : slot_(reserveSlot(kind, pattern)) {
        if (slot_ >= 0) {
            name_ = slotBuffer(slot_);
        } else {
            own_.assign(pattern.begin(), pattern.end());
            own_.push_back('\0');
            name_ = own_.data();
        }
    }
    ReservedName(const ReservedName&) = delete;
    ReservedName& operator=(const ReservedName&) = delete;
    int slot() const { return slot_; }
    char* name() { return name_; }

private:
    int slot_;
    std::vector<char> own_;
    char* name_ = nullptr;
};

}  // namespace kel::os::internal
