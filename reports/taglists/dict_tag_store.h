#pragma once
// DictTagStore: a tagged list's tag set as one of the dictionary's numbered working sets
// (75 filers, 78 form types, 82 e-file sessions), through the :PTRM procedures.
#include "platform/runtime/values.h"
#include "platform/ui/tagged_list.h"

namespace kel::reports {

class DictTagStore : public kel::ui::TagStore {
public:
    explicit DictTagStore(kel::rt::LONG set) : set_(set) {}
    kel::rt::LONG set() const { return set_; }
    bool isTagged(std::int64_t id) override;
    void tag(std::int64_t id) override;
    void untag(std::int64_t id) override;
    void flip(std::int64_t id) override;
    void clear() override;
    std::int64_t count() override;

private:
    kel::rt::LONG set_;
};

}  // namespace kel::reports
