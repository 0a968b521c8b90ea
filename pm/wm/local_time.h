// The local time of a moment of the wall clock, as the C library gives it.
#pragma once

#include <ctime>

namespace pm {

// localtime_r's answer for t. A clock asks once a second: the answer is kept
// for the rest of its minute, in which a later second only moves the seconds
// (a zone's offset changes on a minute, and a leap second ends one), so most
// readings cost no look-up in the zone's tables.
void LocalTime(std::time_t t, std::tm& local);

} // namespace pm
