/*
 * Offers every page in either edition, whatever destination is asked for.
 */
#include "Edition.h"

namespace Edition {

bool isAvailable(Destination) { return true; }

} // namespace Edition
