// network: reads "network.inp", searches a route of high value between two
// nodes and writes "network.out".  Arguments and environment are ignored.
#include "platform/posix.h"
#include "run/run.h"

int main() {
    net::PosixPlatform::install_signals();
    int status;
    {
        net::PosixPlatform os;
        status = net::run_program(os).status;
    }
    net::PosixPlatform::restore_signals();
    return status;
}
