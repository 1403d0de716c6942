#include "app/boot_warmup.h"

#include <fontconfig/fontconfig.h>

#include <thread>

namespace jorvo::boot {

void warm_font_configuration_in_background() {
    // FcInit is safe to call from any thread and only once does the work; the toolkit's own call
    // waits for this one if it comes first.
    std::thread([] { FcInit(); }).detach();
}

}  // namespace jorvo::boot
