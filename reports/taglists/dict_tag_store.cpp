/*
 * Forwards every tag operation to the dictionary's tag procedures for the set number given at
 * construction, so no tags are held here.
 */
#include "reports/taglists/dict_tag_store.h"

#include "platform/dict/tags.h"

namespace kel::reports {

namespace dict = kel::dict;
using kel::rt::LONG;

// An id must fit LONG, because each call narrows it.
bool DictTagStore::isTagged(std::int64_t id) { return dict::GETTAG::PTRM(set_, static_cast<LONG>(id)) != 0; }
void DictTagStore::tag(std::int64_t id) { dict::SETTAG::PTRM(set_, static_cast<LONG>(id), ""); }
void DictTagStore::untag(std::int64_t id) { dict::CLRTAG::PTRM(set_, static_cast<LONG>(id)); }
void DictTagStore::flip(std::int64_t id) { dict::RVSTAG::PTRM(set_, static_cast<LONG>(id), ""); }
void DictTagStore::clear() { dict::NEWTAG::PTRM(set_); }
std::int64_t DictTagStore::count() { return dict::CNTTAG::PTRM(set_); }

}  // namespace kel::reports
