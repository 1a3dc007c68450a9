// An allocation hook for out-of-memory tests: the process's operator new fails the k-th
// allocation after it is armed, as exhausted memory would, and otherwise counts.
#pragma once

#include <cstddef>

namespace velmo_test {

// From now on, count allocations; the k-th one (k >= 1) fails once. k = 0 only counts.
void armAllocationFault(std::size_t k);
// Allocations made since the hook was armed.
std::size_t allocationsSinceArmed();

}  // namespace velmo_test
