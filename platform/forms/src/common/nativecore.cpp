// The one shared file that sees the backend's NativeControl (native.h of the backend's folder,
// found through the include path): every backend's NativeControl is a ControlCore, made and
// destroyed by the backend alone.
#include "backend.h"
#include "native.h"

#include <type_traits>

static_assert(std::is_base_of_v<forms_detail::ControlCore, NativeControl>,
              "a backend's NativeControl carries the shared members' state");

namespace forms_backend {

ControlCore& Core(NativeControl& native) {
    return native;
}

const ControlCore& Core(const NativeControl& native) {
    return native;
}

void Destroy(NativeControl* native) {
    delete native;
}

} // namespace forms_backend
