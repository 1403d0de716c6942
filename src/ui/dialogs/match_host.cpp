#include "ui/dialogs/match_host.h"

namespace jorvo {

MatchHost::~MatchHost() = default;

}  // namespace jorvo
