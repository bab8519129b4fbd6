#include "base/stop.h"

namespace net {

void fail(int status, Site site) { throw Stop{status, StopKind::CHECK, site}; }

// A break stop has no place: it prints no message.
void break_now() { throw Stop{STATUS_BREAK, StopKind::BREAK, Site{}}; }

void end_of_budget() { throw Stop{0, StopKind::BUDGET, Site{}}; }

void write_stop_message(Platform& os, int status, Site site) {
    char msg[] = "Runtime error 000 at 0000:0000.\r\n";
    constexpr int STATUS_AT = 14;  // the three digits of the status
    constexpr int PLACE_AT = 26;   // the four hexadecimal digits of the place
    const unsigned code = unsigned(status) & 0xFFu;
    msg[STATUS_AT] = char('0' + code / 100);
    msg[STATUS_AT + 1] = char('0' + code / 10 % 10);
    msg[STATUS_AT + 2] = char('0' + code % 10);
    static const char hex[] = "0123456789ABCDEF";
    const unsigned offset = unsigned(site);
    for (int i = 0; i < 4; ++i) msg[PLACE_AT + i] = hex[(offset >> (12 - 4 * i)) & 0xFu];
    for (const char* p = msg; *p; ++p) os.console_put(*p);
}

}  // namespace net
