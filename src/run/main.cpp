// network: reads "network.inp", searches a route of high value between two
// nodes and writes "network.out".  Arguments and environment are ignored.
#include "run/posix_platform.h"
#include "run/run.h"

int main() {
    net::PosixPlatform::install_signals();
    int status;
    {
        net::PosixPlatform os;
        status = net::run_network(os);
    }
    net::PosixPlatform::restore_signals();
    return status;
}
