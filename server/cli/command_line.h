#pragma once
// jorvo_server serve --port N --data DIR [--listen ADDR] [...]
// jorvo_server admin --data DIR <command> [...]

namespace jorvo::server {

// The process's exit status.
int run_command_line(int argc, char** argv);

}  // namespace jorvo::server
