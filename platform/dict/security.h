#pragma once
// The rights object $Security: which forms of which filers and departments a user may see.
//
// Rights are rows of UserRights (user, form type, filer, department, allowed); 0 in form type or
// filer, or a blank department, stands for all of them. A department is the form's FilerDept
// text, compared without its surrounding blanks. For one question the most specific matching row
// decides (the one that names the most of form type, filer and department); between two rows of
// the same specificity a denial wins. A user without a matching row has no right: rights are
// granted, never assumed. User names compare without regard to letter case.
//
// The test applies only where the installation switches per-user filer security on
// (SYSTEMID:RECORD UserSecurity = 1); Applies() answers that, and the reports ask it first.
// Database failures throw DictError: a failed look-up never grants a right.
#include <string>
#include <string_view>

#include "platform/runtime/values.h"

namespace kel::dict {

class SecurityClass {
public:
    // The user whose rights are asked; blank means UserName_ at the time of the question.
    void SetUser(std::string_view user) { user_ = std::string(user); }
    const std::string& User() const { return user_; }
    // Nonzero when per-user security is on for the installation.
    kel::rt::BYTE Applies() const;
    // 1 when the user may see forms of `formType` of the filer and department, 0 when not.
    kel::rt::BYTE CheckRights(kel::rt::BYTE formType, kel::rt::LONG filerID, std::string_view filerDept) const;
    // A department is a text: a number here would be read as a null text pointer.
    kel::rt::BYTE CheckRights(kel::rt::BYTE, kel::rt::LONG, long) const = delete;

    // Grants (allowed 1) or denies (0) a right, replacing a row with the same user, form type,
    // filer and department. For the host's rights maintenance and for fixtures.
    static void SetRight(std::string_view user, kel::rt::BYTE formType, kel::rt::LONG filerID,
                         std::string_view filerDept, kel::rt::BYTE allowed);
    static void SetRight(std::string_view, kel::rt::BYTE, kel::rt::LONG, long, kel::rt::BYTE) = delete;

private:
    std::string user_;
};

// $Security: the process's rights object.
inline SecurityClass Security;

}  // namespace kel::dict
