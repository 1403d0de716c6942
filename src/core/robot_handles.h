#pragma once
// The handles of the robot accounts that a client plays by itself once logged in. The server
// gives them out only through its administrator, so that nobody else gets such a client.

namespace jorvo {

inline constexpr const char* LOGIN_BOT_HANDLES[] = {"kata", "gnu", "leela", "カタゴロボ",
                                                    "ジョルボロボ"};

}  // namespace jorvo
