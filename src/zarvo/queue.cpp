#include "zarvo/queue.hpp"

#include <utility>

#include "zarvo/num.hpp"

namespace zarvo {

// The flow search's queue, compiled once here.
template class HeapQueue<Num, std::pair<int, int>>;

} // namespace zarvo
