/*
 * Binds the templated detection rules to the real processor's registers.
 */
#include "hosted/detect/arch/x86.hpp"

namespace quon::detect::arch {

u64 detect_features() {
    Processor processor;
    return detect_features_from(processor);
}

}  // namespace quon::detect::arch
