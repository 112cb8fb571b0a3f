/*
 * Runs the stub's core once on a machine, and leaves it whether start_up returns or jumps to
 * exit_point().
 */
#include <csetjmp>

#include "host/host.h"
#include "host/string_history_pages.h"
#include "run/start_up.h"

namespace host {

int run_stub(Machine& m)
{
    enter_machine(m);
    load_program();
    use_string_history(m);
    if (setjmp(exit_point()) == 0)
        start_up();
    leave_machine();
    return m.exit_status;
}

} // namespace host
