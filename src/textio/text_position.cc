/*
 * Keeps the throw out of line, apart from the inline charsAt.
 */
#include "textio/text_position.h"

#include "textio/run_error.h"

namespace venkalo {

void failForNegativeCount() { throw RunError(kIllegalFunctionCall); }

}  // namespace venkalo
