// The new files that a writer killed on its way left beside the profile.
#pragma once

#include <string>

namespace pm::profile {

// Left behind by a writer that was killed before it could rename or remove
// its file. Only the lock's holder writes one, so while we hold the lock no
// other writer's file can be among them.
void RemoveStaleTemporaries(const std::string& target);

} // namespace pm::profile
