#pragma once
// The self-check of kelrpt selfcheck (kelrpt_selfcheck, include/kelrpt.h): each platform layer
// once on known values, one line per check on `out` ("ok    <check>: <what it did>" or
// "FAIL  <check>: <what went wrong>"), then "selfcheck: N of M checks passed".
#include <memory>
#include <ostream>
#include <string>

namespace kel::ui {
class Transcript;
}

namespace kel::entry {

// `settings`: the run's settings file ("" none), which the settings check reads instead of
// writing one of its own; `transcript`: the run's transcript (null: the checks keep their
// prompts in memory). Answers whether every check passed; a halt ends the checks (kel::rt::Halted).
bool RunSelfcheck(const std::string& settings, const std::shared_ptr<kel::ui::Transcript>& transcript, std::ostream& out);

}  // namespace kel::entry
