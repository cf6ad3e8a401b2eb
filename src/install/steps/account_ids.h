#pragma once
// The one user's fixed account numbers, used for the account files and the home's owner.
namespace qv {

inline constexpr const char* kUserId = "1000";
inline constexpr const char* kGroupId = "1000";

}  // namespace qv
